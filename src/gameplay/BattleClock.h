#pragma once

#include <array>
#include <vector>

#include "core/GameConstants.h"
#include "core/GameTypes.h"
#include "gameplay/BattleAction.h"
#include "gameplay/FleetLayout.h"

namespace keelwright {

class BattleEngine;

// The placement and turn time limits around an engine. A player whose turn runs out gets an
// automatic shot at the first open cell; the third time-out in a row forfeits the match. When
// placement runs out, a missing fleet is placed at random.
class BattleClock {
public:
    explicit BattleClock(BattleEngine& engine) : _engine(&engine) {}

    float Remaining() const { return _remaining; }
    int TimeoutsOf(PlayerSlot slot) const { return _timeouts[static_cast<size_t>(slot)]; }
    BattleEngine& Engine() const { return *_engine; }

    // Refused when the slot's fleet is already in or the engine refuses the layout. Starts the
    // battle once both fleets are in.
    bool Place(PlayerSlot slot, const FleetLayout& layout, const std::vector<CardId>& deck);
    ActionResult Apply(const BattleAction& action, bool automatic = false);
    // True when it acted on a time-out.
    bool Tick(float elapsed);

private:
    void StartBattle();

    BattleEngine* _engine;
    float _remaining = GameConstants::PlacementSeconds;
    std::array<int, 2> _timeouts{0, 0};
};

}  // namespace keelwright
