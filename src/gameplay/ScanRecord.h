#pragma once

#include <cstdint>

#include "core/Coord.h"

namespace keelwright {

// One scan's report, as the scanning player saw it.
struct ScanRecord {
    Coord topLeft;          // the clamped corner
    int32_t size = 0;       // side of the square
    int32_t count = 0;      // reported intact segments
    bool scrambled = false; // blurred by smoke
};

}  // namespace keelwright
