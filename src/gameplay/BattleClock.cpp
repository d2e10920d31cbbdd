/*
 * Keeps one countdown for placement and then for turns, and acts on the engine when it reaches
 * zero. Place and Tick both lead to StartBattle once the two fleets are in. Player actions and
 * Tick's automatic shots share Apply, which refills the countdown when the engine's turn number
 * changes; only the `automatic` flag tells them apart, so that a time-out does not clear its own
 * count.
 */
#include "gameplay/BattleClock.h"

#include <algorithm>

#include "cards/CardRules.h"
#include "gameplay/BattleEngine.h"

namespace keelwright {

bool BattleClock::Place(PlayerSlot slot, const FleetLayout& layout, const std::vector<CardId>& deck) {
    if (slot != PlayerSlot::One && slot != PlayerSlot::Two) return false;
    if (_engine->Get(slot).FleetReady) return false;
    if (!_engine->SubmitFleet(slot, layout)) return false;
    // The engine deals from the configuration; the battle's own card set filters again then.
    _engine->SetDeck(slot, CardRules::SanitizeDeck(deck, true));
    // The deck has to be set before this: the engine deals the hands when the battle begins and
    // ignores SetDeck afterwards.
    if (_engine->BothReady()) StartBattle();
    return true;
}

void BattleClock::StartBattle() {
    if (_engine->Phase() != MatchPhase::Placement) return;
    _remaining = _engine->Config().turnSeconds;
    _engine->Begin(PlayerSlot::One);
}

ActionResult BattleClock::Apply(const BattleAction& action, bool automatic) {
    if (action.slot != PlayerSlot::One && action.slot != PlayerSlot::Two) return ActionResult::Fail("Invalid action");
    // The engine records an emote index unchecked, so the range 0 to 7 is enforced here.
    if (action.type == ActionType::Emote && (action.arg >= 8 || action.arg < 0))
        return ActionResult::Fail("Invalid emote");
    const int32_t turn = _engine->Turn();
    ActionResult result = _engine->Apply(action);
    if (result.ok && action.type != ActionType::Emote) {
        if (!automatic) _timeouts[static_cast<size_t>(action.slot)] = 0;
        // A card that leaves the turn open does not refill the countdown; the player goes on with
        // the time left.
        if (_engine->Turn() != turn) _remaining = _engine->Config().turnSeconds;
    }
    return result;
}

bool BattleClock::Tick(float elapsed) {
    if (_engine->Phase() == MatchPhase::Over) return false;
    // A negative step counts as zero, so time can never be added.
    _remaining = std::max(0.0f, _remaining - std::max(0.0f, elapsed));
    if (_remaining > 0.0f) return false;

    if (_engine->Phase() == MatchPhase::Battle) {
        const PlayerSlot current = _engine->Current();
        // Counted before the shot. Reaching the limit, having no open cell or a refused shot all
        // fall through to the forfeit.
        const int count = ++_timeouts[static_cast<size_t>(current)];
        if (count < GameConstants::MaxConsecutiveTimeouts) {
            const auto open = _engine->Opp(current).Board.FireableCells();
            if (!open.empty()) {
                const ActionResult shot = Apply(BattleAction::Fire(current, open.front()), true);
                if (shot.ok) return true;
            }
        }
        _engine->Forfeit(current);
        return true;
    }

    for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) {
        // A fleet already submitted stays as it is; only the missing ones are placed at random.
        if (_engine->Get(slot).FleetReady) continue;
        if (!_engine->SubmitRandomFleet(slot)) {
            _engine->Forfeit(slot);
            return true;
        }
    }
    if (_engine->BothReady()) StartBattle();
    return true;
}

}  // namespace keelwright
