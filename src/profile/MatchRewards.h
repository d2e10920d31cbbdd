#pragma once

#include <string>
#include <vector>

#include "core/GameTypes.h"

namespace keelwright {

// What a finished match paid, for the result dialog.
struct MatchRewards {
    int32_t coins = 0;
    int32_t gems = 0;
    int32_t xp = 0;
    int32_t trophyDelta = 0;  // rating change reported by the server (ranked matches)
    int32_t newTrophies = 0;  // trophy figure shown after the match
    int32_t stars = 0;        // campaign stars earned
    bool firstClear = false;  // first win of a campaign node
    bool leveledUp = false;
    int32_t newLevel = 0;
    bool tierChanged = false;
    std::string tierName;
    std::string chestId;  // a chest added to the slots, or empty
    bool chestLost = false;  // a chest was earned but every slot was full
    CosmeticKind unlockKind = CosmeticKind::Skin;
    std::string unlockId;  // an item unlocked by the match, or empty
    std::vector<std::string> notes;
};

}  // namespace keelwright
