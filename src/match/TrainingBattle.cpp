/*
 * Runs the scripted lesson as a small state machine around a real battle engine. Place moves from
 * Deploy to Fire or Scan, Act accepts only the move the step expects, and both lessons meet again
 * at Finish before Complete. Tick matters only in the Classic lesson's Reply step, where it plays
 * the opponent's shot. After each successful change Publish refreshes the snapshot the screen
 * reads, while refusals raise an error and leave the step as it was.
 */
#include "match/TrainingBattle.h"

#include "cards/CardCycle.h"
#include "cards/CardRules.h"
#include "gameplay/FleetRules.h"

namespace keelwright {

int32_t TrainingBattle::CardLessonSeed() {
    static const int32_t seed = [] {
        const std::vector<CardId> starter = CardRules::DefaultDeck();
        // The search has no upper bound: it ends only because some shuffle of the default deck
        // deals both cards, so that deck must contain Radar and Airstrike. The static keeps the
        // answer, so the search runs once.
        for (int32_t s = 1;; ++s) {
            Rng rng(s);
            const CardCycle cycle(&starter, rng, false, false);
            if (cycle.InHand(CardId::Radar) && cycle.InHand(CardId::Airstrike)) return s;
        }
    }();
    return seed;
}

void TrainingBattle::Configure(BattleConfig& config) {
    config.boardSize = BoardSize;
    config.fleet = {FleetRules::Patrol};
    config.enemyFleet.reset();
    config.rocks.clear();
    config.deckOne = CardRules::DefaultDeck();
    // The seed search used the default deck, so deckOne must be that same deck for the opening
    // hand to match.
    if (config.mode == GameMode::Extreme) config.seed = CardLessonSeed();
}

TrainingBattle::TrainingBattle(const BattleConfig& config)
    : _engine(std::make_unique<BattleEngine>(config)), _extreme(config.mode == GameMode::Extreme) {
    FleetLayout training;
    // The boat starts at the corner the lesson points to. In Classic it covers (0,0) and (1,0),
    // the two squares fired at; in the card lesson it stands in column 0, which Airstrike targets.
    training.ships.push_back(ShipPlacement{FleetRules::Patrol.id, 0, 0, !_extreme});
    _engine->SubmitFleet(PlayerSlot::Two, training);
    Publish();
}

void TrainingBattle::Publish() {
    _state = MatchSnapshot::Capture(*_engine, PlayerSlot::One, 0.0f, _cursor);
    // Moves on only after the capture, so the next snapshot starts from the events that follow
    // this one.
    _cursor = _engine->History().size();
    Changed();
}

void TrainingBattle::Place(const FleetLayout& fleet, const std::vector<CardId>& /*deck*/) {
    if (_step != TrainingStep::Deploy) return;
    // A refused fleet keeps the step at Deploy, so the player can place again. The deck argument
    // is ignored because Configure has already set the deck.
    if (!_engine->SubmitFleet(PlayerSlot::One, fleet)) {
        Error(PlacementRefused);
        return;
    }
    _engine->Begin(PlayerSlot::One);
    if (_extreme) _engine->Get(PlayerSlot::One).Energy = LessonEnergy;
    _step = _extreme ? TrainingStep::Scan : TrainingStep::Fire;
    Publish();
}

bool TrainingBattle::Expected(const BattleAction& a) const {
    if (a.slot != PlayerSlot::One) return false;
    switch (_step) {
        case TrainingStep::Scan:
            return _extreme && a.type == ActionType::PlayCard && a.card == CardId::Radar && a.target == Coord{0, 0};
        case TrainingStep::Fire:
            return !_extreme && a.type == ActionType::Fire && a.target == Coord{0, 0};
        case TrainingStep::Finish:
            // Any row of column 0 will do, from 0 to 5, since the whole column is highlighted.
            if (_extreme)
                return a.type == ActionType::PlayCard && a.card == CardId::Airstrike && a.target.x == 0 &&
                       a.target.y >= 0 && a.target.y < BoardSize;
            return a.type == ActionType::Fire && a.target == Coord{1, 0};
        default: return false;
    }
}

void TrainingBattle::Act(const BattleAction& action) {
    if (!Expected(action)) {
        Error(WrongAction);
        return;
    }
    const ActionResult result = _engine->Apply(action);
    // The engine can still refuse an expected action; the step then stays, and the same action can
    // be tried again.
    if (!result.ok) {
        Error(result.error);
        return;
    }
    switch (_step) {
        case TrainingStep::Scan: _step = TrainingStep::Finish; break;
        case TrainingStep::Fire:
            _step = TrainingStep::Reply;
            _replyDelay = ReplyDelay;
            break;
        // Only Finish gets here, because Expected turns down every action in Deploy, Reply and
        // Complete.
        default: _step = TrainingStep::Complete; break;
    }
    Publish();
}

void TrainingBattle::Tick(float dt) {
    if (_step != TrainingStep::Reply) return;
    // With ticks of 0.5 s the delay runs 1.25, 0.75, 0.25, -0.25, so the reply comes on the third
    // tick.
    _replyDelay -= dt;
    if (_replyDelay > 0.0f) return;
    const Board& board = _engine->Get(PlayerSlot::One).Board;
    // Takes the first open cell without a ship, so the reply is a certain miss, as the next
    // instruction tells the player.
    for (Coord c : _engine->AllCells())
        if (board.CanFire(c) && !board.ShipAt(c)) {
            _engine->Apply(BattleAction::Fire(PlayerSlot::Two, c));
            break;
        }
    _step = TrainingStep::Finish;
    Publish();
}

Coord TrainingBattle::Target() const {
    return !_extreme && _step == TrainingStep::Finish ? Coord{1, 0} : Coord{0, 0};
}

std::optional<CardId> TrainingBattle::RequiredCard() const {
    if (_step == TrainingStep::Scan) return CardId::Radar;
    if (_extreme && _step == TrainingStep::Finish) return CardId::Airstrike;
    return std::nullopt;
}

std::string_view TrainingBattle::Instruction(bool ready) const {
    switch (_step) {
        case TrainingStep::Deploy:
            return ready ? "Tap Deploy Fleet to begin." : "Drag the patrol boat onto your grid, or tap Auto-place.";
        case TrainingStep::Scan:
            return ready ? "Tap the highlighted square. Radar will count the ship sections nearby."
                         : "Tap Radar to select it. Tap its i to read what the card does.";
        case TrainingStep::Fire: return "Your turn. Tap the highlighted enemy square to fire.";
        case TrainingStep::Reply: return "That was a hit. Watch the training fleet take its turn.";
        case TrainingStep::Finish:
            if (!_extreme) return "The ring on your grid is a miss. Hit the next highlighted square to sink the ship.";
            return ready ? "Tap the highlighted column to launch Airstrike."
                         : "Radar found 2 ship sections. Tap Airstrike to target their column.";
        case TrainingStep::Complete: return "Tutorial complete.";
    }
    return {};
}

}  // namespace keelwright
