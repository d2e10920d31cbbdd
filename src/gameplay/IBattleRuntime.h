#pragma once

#include <string>
#include <vector>

#include "core/Event.h"
#include "core/GameTypes.h"
#include "gameplay/BattleAction.h"
#include "gameplay/FleetLayout.h"
#include "gameplay/MatchSnapshot.h"

namespace keelwright {

// How the battle screen drives any running battle: local, training, hosted or cloud. The screen
// ticks it once per frame, submits the fleet and actions, and redraws from State after Changed.
class IBattleRuntime {
public:
    virtual ~IBattleRuntime() = default;

    // The local player's current snapshot; present from creation on.
    virtual const MatchSnapshot& State() const = 0;
    // Seconds left on the running clock (placement or turn).
    virtual float Remaining() const = 0;
    // Raised after State was replaced.
    Event<> Changed;
    // A message for the player: a refused action or placement, a lost connection.
    Event<const std::string&> Error;

    virtual void Tick(float dt) = 0;
    virtual void Place(const FleetLayout& fleet, const std::vector<CardId>& deck) = 0;
    virtual void Act(const BattleAction& action) = 0;
    virtual void Leave() = 0;
    virtual void Dispose() {}
    // True while a dropped connection is being taken back; the screen says so until the seat is back.
    virtual bool Reconnecting() const { return false; }
};

}  // namespace keelwright
