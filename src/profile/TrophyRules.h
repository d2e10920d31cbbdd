#pragma once

#include <cstdint>

namespace keelwright {

// The trophy change of a ranked match.
class TrophyRules {
public:
    // Win: (theirs - mine) / 20 + 25 within 15..35; loss: -((theirs - mine) / -25 + 18) within
    // -25..-10; never below 0 trophies in total. Divisions truncate toward zero.
    static int32_t Delta(int32_t mine, int32_t theirs, bool won);
};

}  // namespace keelwright
