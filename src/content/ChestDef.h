#pragma once

#include <string>

#include "core/Color.h"
#include "core/GameTypes.h"

namespace keelwright {

// A timed reward chest.
struct ChestDef {
    std::string id;
    std::string displayName;
    Rarity rarity = Rarity::Common;
    int32_t unlockSeconds = 180;
    int32_t coinMin = 40;  // both ends included
    int32_t coinMax = 120;
    int32_t gemMin = 0;
    int32_t gemMax = 0;
    float cosmeticChance = 0.25f;
    float cardChance = 0.15f;  // carried by the record; opening a chest does not use it
    Color tint{0.8f, 0.55f, 0.25f, 1.0f};

    // One gem per started ten minutes of remaining unlock time, never less than one.
    static int32_t SkipCostGems(int64_t secondsRemaining) {
        if (secondsRemaining <= 600) return 1;
        const int64_t gems = (secondsRemaining + 599) / 600;
        return gems > INT32_MAX ? INT32_MAX : static_cast<int32_t>(gems);
    }
};

}  // namespace keelwright
