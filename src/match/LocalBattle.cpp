/*
 * Runs a battle by passing both sides' placements and actions through one clock and engine. Each
 * accepted change is followed by Publish, which refreshes the snapshot and shows the bot the new
 * events. Plan then asks the bot for a move if the turn is its own.
 */
#include "match/LocalBattle.h"

#include "ai/BotProfile.h"

namespace keelwright {

LocalBattle::LocalBattle(const BattleConfig& config, const MatchTicket& ticket)
    : _engine(std::make_unique<BattleEngine>(config)), _clock(*_engine) {
    _bot = std::make_unique<BotOpponent>(ticket.bot ? *ticket.bot : BotProfile{}, ticket.seed);
    _bot->BeginPlacement(config, _botSlot);
    if (_bot->FleetReady()) _clock.Place(_botSlot, _bot->Fleet(), _bot->Deck());
    Publish();
}

void LocalBattle::Publish() {
    _state = MatchSnapshot::Capture(*_engine, PlayerSlot::One, _clock.Remaining(), _cursor);
    // Set after Capture, because that assignment replaces the whole snapshot.
    _state.missedTurns = _clock.TimeoutsOf(PlayerSlot::One);
    const auto& history = _engine->History();
    for (size_t i = _cursor; i < history.size(); ++i) _bot->Observe(history[i], _botSlot);
    // Advanced only after Capture and the bot have used the old position, so the bot observes each
    // event once.
    _cursor = history.size();
    Changed();
}

void LocalBattle::Plan() {
    if (BattleRunning() && _engine->Current() == _botSlot) _bot->RequestTurn(*_engine, _botSlot);
}

void LocalBattle::Tick(float dt) {
    const int32_t turn = _engine->Turn();
    _bot->Tick(dt);
    if (_clock.Tick(dt)) {
        Publish();
        // Planning only on a new turn number keeps a pending bot move, and its countdown, from
        // being replaced midway.
        if (_engine->Turn() != turn) Plan();
    }
    BattleAction action;
    if (!BattleRunning() || !_bot->TryTakeAction(action)) return;
    action.slot = _botSlot;
    // An emote may come during either side's turn, and it leaves the pending turn action in place,
    // so no new plan is needed.
    if (action.type == ActionType::Emote) {
        if (_clock.Apply(action, false).ok) Publish();
        return;
    }
    if (_engine->Current() != _botSlot) return;
    if (_clock.Apply(action, false).ok) Publish();
    // TryTakeAction has already emptied the pending move. Planning again, even after a refusal,
    // gives the bot another one while it is still its turn.
    Plan();
}

void LocalBattle::Place(const FleetLayout& fleet, const std::vector<CardId>& deck) {
    if (_clock.Place(PlayerSlot::One, fleet, deck)) {
        Publish();
        Plan();
    } else {
        Error(PlacementRefused);
    }
}

void LocalBattle::Act(const BattleAction& action) {
    const int32_t turn = _engine->Turn();
    BattleAction own = action;
    own.slot = PlayerSlot::One;  // the player never acts for the bot
    const ActionResult result = _clock.Apply(own, false);
    if (!result.ok) {
        Error(result.error);
        return;
    }
    Publish();
    if (_engine->Turn() != turn) Plan();
}

void LocalBattle::Leave() {
    // A battle already over keeps its result; leaving it only publishes again.
    if (_engine->Phase() != MatchPhase::Over) _engine->Forfeit(PlayerSlot::One);
    Publish();
}

}  // namespace keelwright
