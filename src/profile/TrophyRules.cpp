/*
 * Turns the gap between two trophy counts into a signed change.
 */
#include "profile/TrophyRules.h"

#include <algorithm>

namespace keelwright {

int32_t TrophyRules::Delta(int32_t mine, int32_t theirs, bool won) {
    const int64_t d = static_cast<int64_t>(theirs) - mine;
    int64_t change = won ? std::clamp<int64_t>(d / 20 + 25, 15, 35) : -std::clamp<int64_t>(d / -25 + 18, 10, 25);
    // A player with 5 trophies losing to an equal gets -5 instead of -18.
    if (static_cast<int64_t>(mine) + change < 0) change = -static_cast<int64_t>(mine);
    return static_cast<int32_t>(change);
}

}  // namespace keelwright
