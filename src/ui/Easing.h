#pragma once

#include <cstdint>

namespace keelwright {

enum class Ease : int32_t { Linear = 0, OutCubic = 1, InCubic = 2, InOutCubic = 3, OutBack = 4, OutBounce = 5, OutElastic = 6 };

// The eased value of progress t (clamped to 0..1 first); unknown curves are linear.
float EaseValue(Ease e, float t);

// Rounds halves to the even neighbour (2.5 → 2, 3.5 → 4).
int RoundHalfEven(double v);

}  // namespace keelwright
