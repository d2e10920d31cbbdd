#pragma once

#include <cstdint>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"

namespace keelwright {

// A Size x Size grid of marks, as one player sees the other's waters (rocks appear as Rock).
struct MarkGrid {
    int32_t Size = 0;
    std::vector<Mark> Cells;  // row-major: index y * Size + x

    MarkGrid() = default;
    explicit MarkGrid(int32_t size)
        : Size(size), Cells(static_cast<size_t>(size > 0 ? size * size : 0), Mark::Unknown) {}

    bool InBounds(Coord c) const { return c.x >= 0 && c.y >= 0 && c.x < Size && c.y < Size; }
    // Unknown outside the grid.
    Mark At(Coord c) const { return InBounds(c) ? Cells[static_cast<size_t>(c.y * Size + c.x)] : Mark::Unknown; }
    Mark At(int32_t x, int32_t y) const { return At(Coord{x, y}); }
};

}  // namespace keelwright
