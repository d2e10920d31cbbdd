#pragma once

#include <cstdint>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"

namespace keelwright {

// The cells hit by the area-strike cards, in firing order; cells off the grid are left out.
class StrikePattern {
public:
    // Empty for a card without a pattern and for a target outside the grid.
    static std::vector<Coord> Cells(CardId card, Coord target, int32_t boardSize);
    // Strikes shown with the cinematic fly-over.
    static bool IsCinematic(CardId card);
};

}  // namespace keelwright
