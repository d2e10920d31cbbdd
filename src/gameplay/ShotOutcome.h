#pragma once

#include "core/Coord.h"
#include "core/GameTypes.h"

namespace keelwright {

struct Ship;

// The result of one shot at a board.
struct ShotOutcome {
    Coord coord = Coord::Invalid;
    ShotKind kind = ShotKind::Miss;
    const Ship* ship = nullptr;  // the ship at the cell, if any
    bool mineTriggered = false;
    MineKind mine = MineKind::None;  // None unless a mine was triggered
};

}  // namespace keelwright
