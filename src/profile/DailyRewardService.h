#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/UtcDate.h"
#include "profile/ChestService.h"

namespace keelwright {

// One day of the seven-day reward cycle.
struct DailyReward {
    int32_t day = 1;
    int32_t coins = 0;
    int32_t gems = 0;
    std::string chestId;  // empty when none
    // The day's chest found every slot full, so its contents were paid at once.
    std::optional<ChestResult> chestOpened;
};

// One reward per UTC calendar day; missing a day restarts the cycle at day 1.
class DailyRewardService {
public:
    // Day number (days since 0001-01-01) of the last claim; 0, the earliest date, when never claimed.
    static int64_t LastClaimDay();
    static UtcDate LastClaimDate();
    static bool CanClaim();
    static int32_t NextDay();
    static DailyReward Preview(int32_t day);
    static bool Claim(DailyReward& reward);
};

}  // namespace keelwright
