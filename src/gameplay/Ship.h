#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Coord.h"
#include "gameplay/ShipDef.h"

namespace keelwright {

// One placed ship. Hits and shields are kept per segment, so they travel with the ship when it
// moves. Ships are owned by their Board and never move in memory while it holds them, so events
// and views may keep pointers to them.
struct Ship {
    int32_t Id = 0;
    ShipDef Def;
    Coord Origin;             // the top or left cell
    bool Horizontal = true;   // cells run right from Origin; otherwise downwards
    std::vector<bool> Hit;    // one per segment
    std::vector<bool> Shield; // one per segment

    Ship(int32_t id, ShipDef def, Coord origin, bool horizontal)
        : Id(id), Def(std::move(def)), Origin(origin), Horizontal(horizontal),
          Hit(static_cast<size_t>(Def.size), false), Shield(static_cast<size_t>(Def.size), false) {}

    int32_t Size() const { return Def.size; }
    int32_t HitCount() const { return static_cast<int32_t>(std::count(Hit.begin(), Hit.end(), true)); }
    bool IsSunk() const { return HitCount() == Size(); }
    bool HasDamage() const { return HitCount() > 0; }

    Coord CellAt(int32_t i) const { return Horizontal ? Origin + Coord{i, 0} : Origin + Coord{0, i}; }
    // The segment index whose cell is c, or -1.
    int32_t IndexOf(Coord c) const {
        const int32_t i = Horizontal ? c.x - Origin.x : c.y - Origin.y;
        const bool inLine = Horizontal ? c.y == Origin.y : c.x == Origin.x;
        return inLine && i >= 0 && i < Size() ? i : -1;
    }
    std::vector<Coord> Cells() const {
        std::vector<Coord> cells;
        cells.reserve(static_cast<size_t>(Size()));
        for (int32_t i = 0; i < Size(); ++i) cells.push_back(CellAt(i));
        return cells;
    }
};

}  // namespace keelwright
