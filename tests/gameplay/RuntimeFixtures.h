#pragma once

#include <vector>

#include "gameplay/BattleConfig.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/FleetLayout.h"
#include "gameplay/FleetRules.h"

namespace keelwright::testing {

// The standard fleet laid out one ship per row from the top-left, all horizontal.
inline FleetLayout RowsLayout(const std::vector<ShipDef>& fleet = FleetRules::Standard(), int32_t firstRow = 0) {
    FleetLayout layout;
    int32_t y = firstRow;
    for (const ShipDef& def : fleet) layout.ships.push_back(ShipPlacement{def.id, 0, y++, true});
    return layout;
}

inline BattleConfig ExtremeConfig(int32_t seed = 7) {
    BattleConfig cfg;
    cfg.mode = GameMode::Extreme;
    cfg.seed = seed;
    cfg.turnSeconds = 25.0f;
    return cfg;
}

// An engine whose battle has begun with both fleets in rows.
inline void BeginRows(BattleEngine& engine) {
    engine.SubmitFleet(PlayerSlot::One, RowsLayout());
    engine.SubmitFleet(PlayerSlot::Two, RowsLayout());
    engine.Begin(PlayerSlot::One);
}

}  // namespace keelwright::testing
