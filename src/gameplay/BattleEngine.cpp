/*
 * Plays one battle from placement to victory, checking each action, resolving it on the players'
 * boards and recording the results as events. Apply leads to ApplyFire or ApplyCard, shots meet in
 * ResolveShot, and EndTurn hands over to StartTurn, which pays energy and settles skips and smoke.
 * A shot can move _phase to Over midway, so callers look at it again before ending the turn. Draws
 * from _rng happen in a fixed order, and adding or reordering one changes how a seed replays.
 */
#include "gameplay/BattleEngine.h"

#include <algorithm>
#include <utility>

#include "cards/CardEffects.h"
#include "cards/CardRules.h"
#include "core/GameConstants.h"
#include "gameplay/FleetRules.h"

namespace keelwright {

namespace {
constexpr int kMaxSkipsInARow = 2;
constexpr int32_t kSmokeSquare = 4;
}  // namespace

// The parameter is moved from first, so the other members read _config. This relies on _config
// being declared before _rng and _players in the class, since members are initialised in
// declaration order.
BattleEngine::BattleEngine(BattleConfig config)
    : _config(std::move(config)),
      _rng(_config.seed),
      _players{PlayerState(PlayerSlot::One, _config.nameOne, _config.boardSize),
               PlayerState(PlayerSlot::Two, _config.nameTwo, _config.boardSize)} {
    for (PlayerState& p : _players) p.Board.SetRocks(_config.rocks);
    const int32_t size = _players[0].Board.Size();
    _allCells.reserve(static_cast<size_t>(size * size));
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) _allCells.push_back({x, y});
}

bool BattleEngine::SubmitFleet(PlayerSlot slot, const FleetLayout& layout) {
    if (_phase != MatchPhase::Placement) return false;
    PlayerState& p = Get(slot);
    // Readiness follows the latest attempt: a refused layout also takes back the readiness of an
    // earlier accepted one.
    p.FleetReady = p.Board.ImportLayout(layout, &_config.FleetFor(slot));
    return p.FleetReady;
}

void BattleEngine::SetDeck(PlayerSlot slot, std::vector<CardId> deck) {
    if (_phase != MatchPhase::Placement) return;
    (slot == PlayerSlot::One ? _config.deckOne : _config.deckTwo) = std::move(deck);
}

bool BattleEngine::SubmitRandomFleet(PlayerSlot slot, keelwright::Rng* rng) {
    if (_phase != MatchPhase::Placement) return false;
    PlayerState& p = Get(slot);
    // Without a caller's generator the fleet draws from _rng, which shifts the random results of
    // the battle that follows.
    p.FleetReady = p.Board.RandomizeFleet(_config.FleetFor(slot), rng ? *rng : _rng, true);
    return p.FleetReady;
}

void BattleEngine::Begin(PlayerSlot first) {
    if (_phase != MatchPhase::Placement || !BothReady()) return;
    _phase = MatchPhase::Battle;
    for (PlayerState& p : _players) {
        p.Cycle.emplace(&_config.DeckFor(p.Slot), _rng, _config.expandedCards, _config.AllCardsFor(p.Slot));
        // One turn's income is held back because StartTurn pays it at the player's first turn,
        // which then opens with startEnergy. A start below that income is clamped to 0 here, not
        // negative.
        p.Energy = IsExtreme() ? std::clamp(_config.startEnergy - GameConstants::EnergyPerTurn, 0, MaxEnergy()) : 0;
    }
    if (IsExtreme()) {
        PlayerState& one = Get(PlayerSlot::One);
        PlayerState& two = Get(PlayerSlot::Two);
        one.Energy = std::clamp(one.Energy - _config.penaltyEnergyOne, 0, MaxEnergy());
        two.Energy = std::clamp(two.Energy + _config.bonusEnergyTwo, 0, MaxEnergy());
    }
    Board& minedBoard = Get(PlayerSlot::Two).Board;
    // The open cells are gathered again for each mine, since the previous one may have changed
    // them. The kinds alternate, so preMinesTwo = 3 plants Stun, Counter, Stun; when no cell is
    // left, the rest are dropped.
    for (int32_t i = 0; i < _config.preMinesTwo; ++i) {
        std::vector<Coord> open;
        for (Coord c : _allCells)
            if (minedBoard.CanPlantMine(c)) open.push_back(c);
        if (open.empty()) break;
        minedBoard.PlantMine(_rng.Pick(open), i % 2 == 0 ? MineKind::Stun : MineKind::Counter);
    }
    BattleEvent started;
    started.type = BattleEventType::BattleStarted;
    started.slot = first;
    Raise(started);
    _current = first;
    StartTurn(first);
}

void BattleEngine::StartTurn(PlayerSlot slot) {
    // Each pass opens one player's turn. A skipped turn still raises _turn and pays energy, then
    // the loop goes on with the other player. Its smoke is left alone, so a skip uses up none of
    // the SmokeTurns.
    for (int depth = 0;; ++depth) {
        PlayerState& p = Get(slot);
        ++_turn;
        p.CardsPlayedThisTurn = 0;
        if (IsExtreme()) {
            const int32_t bonus = std::min(GameConstants::ComebackEnergyCap,
                                           p.HitsTakenSinceTurn * GameConstants::ComebackEnergyPerHit);
            const int32_t gain = GameConstants::EnergyPerTurn + bonus;
            p.Energy = std::min(MaxEnergy(), p.Energy + gain);
            BattleEvent energy;
            energy.type = BattleEventType::EnergyChanged;
            energy.slot = slot;
            energy.value = p.Energy;
            // The gain is reported before the cap. With 19 of 20 energy and a gain of 3, value is
            // 20 while value2 is 3.
            energy.value2 = gain;
            energy.flag = bonus > 0;
            Raise(energy);
        }
        // The flag is cleared whether or not the skip is honoured, so a dropped skip does not come
        // back later. The hits are cleared too, as their energy bonus has been paid above.
        const bool skip = p.SkipNextTurn;
        p.SkipNextTurn = false;
        p.HitsTakenSinceTurn = 0;
        // A pending skip past the second in a row is dropped, so nobody loses three turns running.
        if (skip && depth < kMaxSkipsInARow) {
            BattleEvent skipped;
            skipped.type = BattleEventType::TurnSkipped;
            skipped.slot = slot;
            Raise(skipped);
            slot = Other(slot);
            _current = slot;
            continue;
        }
        if (p.SmokeTurns <= 0) {
            p.SmokeActive = false;
            p.SmokeCorner = Coord::Invalid;
        } else {
            // Counted down at the start of the owner's turn: SmokeTurns = 2 covers this turn and
            // the owner's next, and the turn after that clears the smoke.
            --p.SmokeTurns;
            p.SmokeActive = true;
            // Keeps the whole square on the board: a size of 10 gives m = 7, and a square of 4
            // starting at 6 ends on cell 9. Boards smaller than the square still get a range of 1.
            const int32_t m = std::max(1, _config.boardSize - (kSmokeSquare - 1));
            const int32_t x = _rng.Next(m);
            const int32_t y = _rng.Next(m);
            p.SmokeCorner = {x, y};
        }
        _current = slot;
        BattleEvent started;
        started.type = BattleEventType::TurnStarted;
        started.slot = slot;
        started.value = _turn;
        started.flag = p.SmokeActive;
        started.coord = p.SmokeCorner;
        Raise(started);
        return;
    }
}

void BattleEngine::EndTurn() {
    if (_phase != MatchPhase::Battle) return;
    // Smoke is active only during its owner's turn; the remaining SmokeTurns are kept for the
    // later ones.
    Get(_current).SmokeActive = false;
    _current = Other(_current);
    StartTurn(_current);
}

ActionResult BattleEngine::Apply(const BattleAction& action) {
    const int slotValue = static_cast<int>(action.slot);
    // The slot indexes _players, so any other value must be refused before Get or Opp is called.
    if (slotValue != 0 && slotValue != 1) return ActionResult::Fail("Invalid captain");
    if (_phase == MatchPhase::Over) return ActionResult::Fail("Match over");
    // Emotes come before the phase and turn checks, so they work during placement and for the
    // player who is waiting, but not after the match.
    if (action.type == ActionType::Emote) {
        BattleEvent emote;
        emote.type = BattleEventType::Emote;
        emote.slot = action.slot;
        emote.value = action.arg;
        Raise(emote);
        return ActionResult::Ok();
    }
    if (_phase != MatchPhase::Battle) return ActionResult::Fail("Battle not started");
    if (action.slot != _current) return ActionResult::Fail("Not your turn");
    switch (action.type) {
        case ActionType::PlayCard: return ApplyCard(action);
        case ActionType::Fire: return ApplyFire(action);
        default: return ActionResult::Fail("Unknown action");
    }
}

ActionResult BattleEngine::ApplyFire(const BattleAction& action) {
    // ResolveShot does not check the intended cell itself, so the check has to be made here.
    if (!Opp(action.slot).Board.CanFire(action.target)) return ActionResult::Fail("Invalid target");
    ResolveShot(action.slot, action.target, {.allowJam = true});
    // The match may be over by now, won by this shot or lost to the counter-shot it set off.
    if (_phase == MatchPhase::Battle) EndTurn();
    return ActionResult::Ok();
}

bool BattleEngine::CanPlayCard(PlayerSlot slot, CardId card, std::string& reason) const {
    if (!IsExtreme()) {
        reason = "Cards disabled in Classic";
        return false;
    }
    if (_phase != MatchPhase::Battle || slot != _current) {
        reason = "Not your turn";
        return false;
    }
    const PlayerState& p = Get(slot);
    const CardRule* rule = CardRules::Find(card);
    // Cycle stays empty until Begin deals the hands.
    if (!rule || !p.Cycle || !p.Cycle->InHand(card)) {
        reason = "Card not in hand";
        return false;
    }
    if (p.Energy < rule->cost) {
        reason = "Not enough energy";
        return false;
    }
    if (p.CardsPlayedThisTurn >= GameConstants::MaxCardsPerTurn) {
        reason = "Card limit reached this turn";
        return false;
    }
    reason.clear();
    return true;
}

ActionResult BattleEngine::ApplyCard(const BattleAction& action) {
    std::string reason;
    if (!CanPlayCard(action.slot, action.card, reason)) return ActionResult::Fail(std::move(reason));
    // A target far off the board (a peer may send any 32-bit pair) is refused before an effect adds
    // offsets to it; one just off the board gets the card's own refusal.
    const int64_t size = Opp(action.slot).Board.Size(), x = action.target.x, y = action.target.y;
    // With a size of 10, each coordinate may run from -10 to 19.
    if (x < -size || y < -size || x >= 2 * size || y >= 2 * size) return ActionResult::Fail("Invalid target");
    const CardEffect& effect = CardEffects::Get(action.card);
    PlayerState& me = Get(action.slot);
    // Validation comes before any payment, so a refused card costs neither energy nor its place in
    // the hand.
    if (!effect.Validate(*this, me, action, reason)) return ActionResult::Fail(std::move(reason));

    const CardRule& rule = CardRules::Get(action.card);
    // The cost is taken before the event and the effect, so both see the energy that is left.
    me.Energy -= rule.cost;
    ++me.CardsPlayedThisTurn;
    ++me.CardsPlayed;
    me.Cycle->Play(action.card);

    BattleEvent played;
    played.type = BattleEventType::CardPlayed;
    played.slot = action.slot;
    played.card = action.card;
    // A card that takes no cell may have been sent any: the record names a cell or none.
    played.coord = Opp(action.slot).Board.InBounds(action.target) || me.Board.InBounds(action.target) ? action.target
                                                                                                       : Coord::Invalid;
    played.value = rule.cost;
    played.value2 = me.Energy;
    Raise(played);

    // Executed after CardPlayed is raised, so the history shows the card ahead of the shots it
    // causes.
    effect.Execute(*this, me, action);
    if (_phase == MatchPhase::Battle && rule.endsTurn) EndTurn();
    return ActionResult::Ok();
}

ShotOutcome BattleEngine::ResolveShot(PlayerSlot attacker, Coord intended, const ShotOptions& options) {
    PlayerState& me = Get(attacker);
    PlayerState& enemy = Opp(attacker);
    Coord target = intended;
    // The jam is used up by the first shot that allows it; a shot without allowJam leaves it
    // waiting.
    if (options.allowJam && me.JamNextShot) {
        me.JamNextShot = false;
        std::vector<Coord> drift;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                // The offset (0, 0) is included, so a jammed shot may still land where it was
                // aimed, and the event's flag is then false. If none of the nine cells can be
                // fired at, the target stays and nothing is drawn.
                const Coord c = intended + Coord{dx, dy};
                if (enemy.Board.CanFire(c)) drift.push_back(c);
            }
        if (!drift.empty()) target = _rng.Pick(drift);
        BattleEvent jammed;
        jammed.type = BattleEventType::ShotJammed;
        jammed.slot = attacker;
        jammed.coord = intended;
        jammed.coord2 = target;
        jammed.flag = target != intended;
        Raise(jammed);
    }

    const ShotOutcome outcome = enemy.Board.Fire(target, options.pierceArmor);
    ++me.ShotsFired;

    BattleEvent fired;
    fired.type = BattleEventType::ShotFired;
    fired.slot = attacker;
    fired.coord = target;
    fired.coord2 = intended;
    fired.kind = outcome.kind;
    fired.outcome = outcome;
    fired.ship = outcome.ship;
    fired.flag = options.isCounter;
    fired.flag2 = options.isBarrage;
    Raise(fired);

    if (outcome.kind == ShotKind::Hit || outcome.kind == ShotKind::Sunk) {
        // Turned into extra energy at the enemy's next StartTurn in Extreme mode. Counter-shots
        // count as well, for the player who stepped on the mine.
        ++enemy.HitsTakenSinceTurn;
        ++me.HitsLanded;
        if (outcome.kind == ShotKind::Sunk) {
            BattleEvent sunk;
            sunk.type = BattleEventType::ShipSunk;
            sunk.slot = attacker;
            sunk.coord = target;
            sunk.ship = outcome.ship;
            Raise(sunk);
        }
    }

    // Tested before the mine, so a shot that sinks the last ship wins even if it also triggered
    // one.
    if (enemy.Board.AllSunk()) {
        Finish(attacker, 0);
        return outcome;
    }

    if (outcome.mineTriggered) {
        BattleEvent triggered;
        triggered.type = BattleEventType::MineTriggered;
        triggered.slot = attacker;
        triggered.coord = target;
        triggered.value = static_cast<int32_t>(outcome.mine);
        Raise(triggered);
        if (outcome.mine == MineKind::Counter) {
            // A counter mine fires back once; a counter-shot that finds another one does not.
            if (!options.isCounter) {
                const std::vector<Coord> open = me.Board.FireableCells();
                // The roles swap: the mine's owner fires at a random open cell of the shooter's
                // board. isCounter stops the recursion after this one reply, which can itself win
                // the match.
                if (!open.empty()) ResolveShot(enemy.Slot, _rng.Pick(open), {.isCounter = true});
            }
        } else if (outcome.mine == MineKind::Stun) {
            // The current turn still ends normally; StartTurn uses the flag when this player is
            // next due.
            me.SkipNextTurn = true;
        }
    }
    return outcome;
}

void BattleEngine::Raise(const BattleEvent& event) {
    _history.push_back(event);
    // Handlers get a reference into _history, which a later Raise may invalidate by growing the
    // vector. A handler that keeps the event has to copy it.
    EventRaised(_history.back());
}

void BattleEngine::Finish(PlayerSlot winner, int32_t reason) {
    // Only the first result counts. Phase and winner are set before GameOver is raised, so its
    // handlers read the final state.
    if (_phase == MatchPhase::Over) return;
    _phase = MatchPhase::Over;
    _winner = winner;
    BattleEvent over;
    over.type = BattleEventType::GameOver;
    over.slot = winner;
    over.value = reason;
    Raise(over);
}

void BattleEngine::Forfeit(PlayerSlot loser) {
    if (_phase == MatchPhase::Over) return;
    // Set before Finish, so that GameOver handlers can already tell a forfeit from a win by fire.
    _endedByForfeit = true;
    Finish(Other(loser), 1);
}

PlayerView BattleEngine::BuildView(PlayerSlot slot) const {
    const PlayerState& me = Get(slot);
    const PlayerState& enemy = Opp(slot);
    PlayerView view;
    view.Slot = slot;
    view.Mode = _config.mode;
    view.BoardSize = _config.boardSize;
    view.Turn = _turn;
    // Own and Scans point into the engine: the view must not outlive it, and later changes show
    // through them, while the plain values stay as they were at this call.
    view.Own = &me.Board;
    view.Enemy = enemy.Board.CopyMarks();
    view.Scans = &me.Scans;

    view.EnemyRemaining = _config.FleetFor(Other(slot));
    // The pirate is not in the configured fleet; adding it gives the loop below an entry to remove
    // once it is sunk.
    if (enemy.PirateDeployed) view.EnemyRemaining.push_back(FleetRules::Pirate);
    for (const auto& ship : enemy.Board.Ships()) {
        if (!ship->IsSunk()) continue;
        const auto it = std::find_if(view.EnemyRemaining.begin(), view.EnemyRemaining.end(),
                                     [&](const ShipDef& def) { return def.id == ship->Def.id; });
        // One entry goes for each sunk ship, so with two ships of the same id, sinking one leaves
        // the other listed.
        if (it != view.EnemyRemaining.end()) view.EnemyRemaining.erase(it);
    }

    view.Energy = me.Energy;
    view.CardsPlayedThisTurn = me.CardsPlayedThisTurn;
    if (me.Cycle) view.Hand = me.Cycle->Hand();
    view.EnemyJammed = enemy.JamNextShot;
    view.EnemySmoked = enemy.SmokeTurns > 0;
    view.IsJammed = me.JamNextShot;
    view.SmokeActive = me.SmokeActive;
    view.SmokeCorner = me.SmokeCorner;
    view.PirateDeployed = me.PirateDeployed;
    view.OwnShipsAlive = static_cast<int32_t>(me.Board.Ships().size()) - me.Board.ShipsSunkCount();
    view.EnemyShipsAlive = static_cast<int32_t>(view.EnemyRemaining.size());
    view.MaxEnergy = MaxEnergy();
    return view;
}

}  // namespace keelwright
