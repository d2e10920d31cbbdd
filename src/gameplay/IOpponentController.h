#pragma once

#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "gameplay/BattleAction.h"
#include "gameplay/FleetLayout.h"

namespace keelwright {

class BattleEngine;
struct BattleConfig;
struct BattleEvent;

// The other side of a battle run on this device: a computer opponent, or a remote player.
class IOpponentController {
public:
    virtual ~IOpponentController() = default;

    virtual std::string DisplayName() const = 0;
    virtual bool IsRemote() const = 0;
    virtual bool FleetReady() const = 0;
    virtual const FleetLayout& Fleet() const = 0;
    virtual const std::vector<CardId>& Deck() const = 0;
    virtual bool Disconnected() const = 0;

    virtual void BeginPlacement(const BattleConfig& cfg, PlayerSlot slot) = 0;
    virtual void Tick(float dt) = 0;
    virtual void RequestTurn(BattleEngine& engine, PlayerSlot slot) = 0;
    // Hands over an action when one is due.
    virtual bool TryTakeAction(BattleAction& action) = 0;
    virtual void SendLocalFleet(const FleetLayout& layout, const std::vector<CardId>& deck) = 0;
    virtual void SendLocalAction(const BattleAction& action) = 0;
    // One battle event; opponentSlot is the controller's own slot.
    virtual void Observe(const BattleEvent& e, PlayerSlot opponentSlot) = 0;
    virtual void Dispose() {}
};

}  // namespace keelwright
