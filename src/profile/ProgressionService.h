#pragma once

#include <array>
#include <functional>
#include <string>

#include "gameplay/MatchResult.h"
#include "profile/MatchRewards.h"

namespace keelwright {

// A rank band by trophies.
struct RankTier {
    std::string name;
    int32_t minTrophies = 0;
    std::string colorHex;
};

// Experience, levels, rank tiers and the settlement of a finished match.
class ProgressionService {
public:
    static const std::array<RankTier, 6>& Tiers();

    // The experience that fills `level`: 40 × level + 60.
    static int32_t XpForNextLevel(int32_t level);
    static float LevelProgress01();
    // Adds experience, raising levels (100 coins each, 10 gems more on every fifth) and granting
    // the cards of the new level. Returns whether the level rose.
    static bool AddXp(int32_t xp, int32_t& newLevel);

    static int TierIndex(int32_t trophies);
    static const RankTier& Tier(int32_t trophies);
    static int32_t NextTierTrophies(int32_t trophies);

    // Records a finished match: statistics, pay, rating, chest, levels, mastery; saves and
    // publishes ProfileChangedEvent.
    static MatchRewards ApplyMatch(const MatchResult& result);

    // The uniform 0..1 draw that decides match chests; tests may install their own. An empty
    // function restores the default random source.
    static void SetChanceSource(std::function<double()> source);
};

}  // namespace keelwright
