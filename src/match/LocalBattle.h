/*
 * Declares a battle runtime that owns its engine, clock and bot and exposes their state as one
 * snapshot. Callers drive it with Tick and hand in the player's moves through Place and Act.
 */
#pragma once

#include <memory>

#include "gameplay/BattleClock.h"
#include "gameplay/BattleConfig.h"
#include "gameplay/BattleEngine.h"
#include "match/BotOpponent.h"
#include "gameplay/IBattleRuntime.h"
#include "match/MatchTicket.h"

namespace keelwright {

// A battle against the computer, run entirely on this device: the player in slot One, the bot in
// slot Two, both through the battle clock.
class LocalBattle final : public IBattleRuntime {
public:
    LocalBattle(const BattleConfig& config, const MatchTicket& ticket);
    LocalBattle(const LocalBattle&) = delete;
    LocalBattle& operator=(const LocalBattle&) = delete;

    // The reference stays valid for the object's life, but its contents change at each Publish.
    const MatchSnapshot& State() const override { return _state; }
    float Remaining() const override { return _clock.Remaining(); }
    void Tick(float dt) override;
    void Place(const FleetLayout& fleet, const std::vector<CardId>& deck) override;
    void Act(const BattleAction& action) override;
    void Leave() override;

    const BattleEngine& Engine() const { return *_engine; }
    const BotOpponent& Bot() const { return *_bot; }

    static constexpr const char* PlacementRefused = "The fleet layout is incomplete or obstructed.";

private:
    void Publish();
    void Plan();
    // False during placement and once the battle is over, which stops both planning and the taking
    // of bot actions.
    bool BattleRunning() const { return _engine->Phase() == MatchPhase::Battle; }

    // Must stay declared before _clock, which is constructed from *_engine; members are
    // initialised in declaration order.
    std::unique_ptr<BattleEngine> _engine;
    BattleClock _clock;
    std::unique_ptr<BotOpponent> _bot;
    PlayerSlot _botSlot = PlayerSlot::Two;
    // Index of the first history event the bot has not yet observed.
    size_t _cursor = 0;
    MatchSnapshot _state;
};

}  // namespace keelwright
