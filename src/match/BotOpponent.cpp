/*
 * Plays the computer's side by keeping at most one pending turn action and one pending emote, each
 * with its own countdown. RequestTurn and Observe fill them, Tick runs the countdowns down, and
 * TryTakeAction hands out whatever is due. BeginPlacement prepares the fleet beforehand on a board
 * of its own.
 */
#include "match/BotOpponent.h"

#include "gameplay/BattleConfig.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/Board.h"

namespace keelwright {

BotOpponent::BotOpponent(BotProfile profile, int32_t ticketSeed)
    : _profile(std::move(profile)), _rng(ticketSeed ^ SeedSalt), _brain(_profile.difficulty, _rng) {}

// The scratch board has the battle's size and rocks, so ships are laid around the real obstacles
// without touching the engine. _fleetReady keeps whether the layout succeeded, and callers must
// check it before using the fleet.
void BotOpponent::BeginPlacement(const BattleConfig& cfg, PlayerSlot slot) {
    Board scratch(cfg.boardSize);
    scratch.SetRocks(cfg.rocks);
    const bool spread = _profile.difficulty != BotDifficulty::Rookie;
    _fleetReady = scratch.RandomizeFleet(cfg.FleetFor(slot), _rng, spread);
    _fleet = scratch.ExportLayout();
}

void BotOpponent::Tick(float dt) {
    if (_pending) _timer -= dt;
    if (_pendingEmote) _emoteTimer -= dt;
}

void BotOpponent::RequestTurn(BattleEngine& engine, PlayerSlot slot) {
    const PlayerView view = engine.BuildView(slot);
    BattleAction action = _brain.Decide(view);
    action.slot = slot;
    _pending = action;

    const int32_t r = _rng.Range(0, 1000);
    // With thinkMin 1, thinkMax 3 and r 500 this gives 2.0. A first decision makes it 2.4, and
    // playing a card shortens that to 1.68.
    float think = _profile.thinkMin + static_cast<float>(r) / 1000.0f * (_profile.thinkMax - _profile.thinkMin);
    if (_first) think += FirstDecisionDelay;
    _first = false;
    _timer = action.type == ActionType::PlayCard ? think * CardThinkFactor : think;
}

bool BotOpponent::TryTakeAction(BattleAction& action) {
    // A due emote goes first and ends the call, so a turn action due at the same moment waits for
    // the next call.
    if (_pendingEmote && _emoteTimer <= 0.0f) {
        action = *_pendingEmote;
        _pendingEmote.reset();
        return true;
    }
    if (_pending && _timer <= 0.0f) {
        action = *_pending;
        _pending.reset();
        return true;
    }
    return false;
}

void BotOpponent::Observe(const BattleEvent& e, PlayerSlot me) {
    if (_pendingEmote) return;
    // The chance is drawn before the event type is looked at, so even events without an emote use
    // up a random number. Moving the draw would change later decisions for the same seed.
    if (!(_rng.Sample() < static_cast<double>(_profile.emoteChance))) return;
    std::optional<int32_t> index;
    switch (e.type) {
        case BattleEventType::GameOver: index = 0; break;
        case BattleEventType::MineTriggered:
            if (e.slot != me) index = 3;
            break;
        case BattleEventType::ShipSunk: {
            const double sample = _rng.Sample();
            if (e.slot == me && sample < 0.5)
                index = 1;
            else if (e.slot != me && sample < 0.6)
                index = 2;
            else
                index = 3;
            break;
        }
        default: break;
    }
    if (!index) return;
    _pendingEmote = BattleAction::Emote(me, *index);
    _emoteTimer = static_cast<float>(_rng.Range(7, 16)) / 10.0f;
}

}  // namespace keelwright
