#pragma once

#include <string_view>
#include <vector>

#include "content/CampaignNodeDef.h"
#include "content/IslandDef.h"
#include "gameplay/MatchResult.h"
#include "profile/MatchRewards.h"

namespace keelwright {

// The campaign: one path through every node of every island in catalogue order.
class CampaignService {
public:
    static std::vector<const CampaignNodeDef*> OrderedNodes();
    static int32_t Stars(std::string_view nodeId);
    static bool IsCompleted(std::string_view nodeId);
    static bool IsUnlocked(std::string_view nodeId);
    static bool IsIslandUnlocked(const IslandDef& island);
    static const CampaignNodeDef* NextPlayable();
    static int32_t TotalStars();
    static int32_t MaxStars();
    // 0 for a loss; for a win 1, +1 with fewer than 4 ships lost, +1 more with fewer than 2.
    static int32_t StarsFor(const MatchResult& result);
    // Fills the rewards of a campaign match and records its stars (the caller pays and saves).
    static void ApplyResult(const MatchResult& result, MatchRewards& rewards);
};

}  // namespace keelwright
