/*
 * Decides from UTC day numbers whether a reward is due, and pays it into the loaded profile. Claim
 * runs CanClaim, NextDay and Preview, then stamps the profile, pays coins, gems and chest, and
 * saves once. NextDay reads the old streak and claim time, so it has to run before Claim
 * overwrites them.
 */
#include "profile/DailyRewardService.h"

#include "content/ContentDatabase.h"
#include "core/Clock.h"
#include "profile/EconomyService.h"
#include "profile/SaveService.h"

namespace keelwright {

namespace {

int64_t Today() { return UtcDate::DayNumber(Clock::UtcNowTicks()); }

}  // namespace

int64_t DailyRewardService::LastClaimDay() {
    const int64_t ticks = SaveService::Data().lastDailyClaimUtcTicks;
    return ticks <= 0 ? 0 : UtcDate::DayNumber(ticks);
}

UtcDate DailyRewardService::LastClaimDate() {
    const int64_t ticks = SaveService::Data().lastDailyClaimUtcTicks;
    return UtcDate::FromTicks(ticks <= 0 ? 0 : ticks);
}

// Day numbers are compared, not elapsed hours: a claim at 23:59 UTC allows the next one a minute
// later.
bool DailyRewardService::CanClaim() { return Today() > LastClaimDay(); }

int32_t DailyRewardService::NextDay() {
    const SaveData& d = SaveService::Data();
    if (d.lastDailyClaimUtcTicks == 0) return 1;
    // A gap of one day, or none, carries the streak on, and day 7 wraps: streak 3 gives 3 % 7 + 1
    // = 4, streak 7 gives 1.
    if (Today() - LastClaimDay() < 2) return d.dailyStreak % 7 + 1;
    return 1;
}

DailyReward DailyRewardService::Preview(int32_t day) {
    switch (day) {
        case 1: return {1, 50, 0, "", std::nullopt};
        case 2: return {2, 75, 0, "", std::nullopt};
        case 3: return {3, 100, 0, "wooden", std::nullopt};
        case 4: return {4, 150, 0, "", std::nullopt};
        case 5: return {5, 200, 0, "", std::nullopt};
        case 6: return {6, 250, 20, "", std::nullopt};
        default: return {7, 400, 30, "golden", std::nullopt};
    }
}

bool DailyRewardService::Claim(DailyReward& reward) {
    if (!CanClaim()) return false;
    SaveData& d = SaveService::Data();
    const int32_t day = NextDay();
    reward = Preview(day);
    // The streak stores the cycle day just paid, 1 to 7, not a running total.
    d.dailyStreak = day;
    d.lastDailyClaimUtcTicks = Clock::UtcNowTicks();
    if (reward.coins > 0) EconomyService::Add(CurrencyType::Coins, reward.coins, false);
    if (reward.gems > 0) EconomyService::Add(CurrencyType::Gems, reward.gems, false);
    // The day's coins, gems and chest are stored by the one write below.
    if (!reward.chestId.empty() && !ChestService::Add(reward.chestId, false)) {
        // Every slot is full: the chest is opened on the spot rather than lost.
        const auto& chests = ContentDatabase::Chests();
        for (const auto& chest : chests)
            if (chest && chest->id == reward.chestId)
                reward.chestOpened = ChestService::OpenNow(*chest, Clock::TickCount() ^ day);
    }
    SaveService::Save();
    return true;
}

}  // namespace keelwright
