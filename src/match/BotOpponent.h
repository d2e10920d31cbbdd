#pragma once

#include <optional>

#include "ai/BotProfile.h"
#include "ai/SmartBot.h"
#include "core/Rng.h"
#include "gameplay/IOpponentController.h"

namespace keelwright {

// A computer opponent: places its fleet at random, decides with SmartBot when its turn comes,
// waits a human-looking thinking time, and now and then answers an event with an emote. All of
// its randomness comes from its own generator, seeded from the ticket's seed.
class BotOpponent final : public IOpponentController {
public:
    static constexpr int32_t SeedSalt = 0xB07;
    static constexpr float FirstDecisionDelay = 0.4f;
    static constexpr float CardThinkFactor = 0.7f;

    BotOpponent(BotProfile profile, int32_t ticketSeed);
    BotOpponent(const BotOpponent&) = delete;
    BotOpponent& operator=(const BotOpponent&) = delete;

    std::string DisplayName() const override { return _profile.name; }
    bool IsRemote() const override { return false; }
    bool FleetReady() const override { return _fleetReady; }
    const FleetLayout& Fleet() const override { return _fleet; }
    const std::vector<CardId>& Deck() const override { return _profile.deck; }
    bool Disconnected() const override { return false; }

    void BeginPlacement(const BattleConfig& cfg, PlayerSlot slot) override;
    void Tick(float dt) override;
    void RequestTurn(BattleEngine& engine, PlayerSlot slot) override;
    bool TryTakeAction(BattleAction& action) override;
    void SendLocalFleet(const FleetLayout&, const std::vector<CardId>&) override {}
    void SendLocalAction(const BattleAction&) override {}
    void Observe(const BattleEvent& e, PlayerSlot opponentSlot) override;

    const BotProfile& Profile() const { return _profile; }
    bool HasPending() const { return _pending.has_value(); }
    float PendingTimer() const { return _timer; }
    bool HasPendingEmote() const { return _pendingEmote.has_value(); }
    float EmoteTimer() const { return _emoteTimer; }

private:
    BotProfile _profile;
    Rng _rng;
    SmartBot _brain;
    std::optional<BattleAction> _pending;
    float _timer = 0.0f;
    bool _first = true;
    std::optional<BattleAction> _pendingEmote;
    float _emoteTimer = 0.0f;
    bool _fleetReady = false;
    FleetLayout _fleet;
};

}  // namespace keelwright
