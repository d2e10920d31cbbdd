/*
 * Treats the campaign as one flat list of nodes and derives progress from the star counts in the
 * save. A node opens when the one before it has a star, across island borders too. After a match
 * ApplyResult turns the result into stars, fills the rewards according to the earlier record, and
 * raises that record if it was beaten.
 */
#include "profile/CampaignService.h"

#include <algorithm>

#include "content/ContentDatabase.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"

namespace keelwright {

// The pointers refer to the catalogue's own nodes, so they hold only while its islands stay
// unchanged.
std::vector<const CampaignNodeDef*> CampaignService::OrderedNodes() {
    std::vector<const CampaignNodeDef*> nodes;
    for (const auto& island : ContentDatabase::Islands())
        if (island)
            for (const auto& node : island->nodes) nodes.push_back(&node);
    return nodes;
}

int32_t CampaignService::Stars(std::string_view nodeId) {
    for (const auto& entry : SaveService::Data().campaign)
        if (entry.nodeId == nodeId) return entry.stars;
    return 0;
}

bool CampaignService::IsCompleted(std::string_view nodeId) { return Stars(nodeId) > 0; }

bool CampaignService::IsUnlocked(std::string_view nodeId) {
    const auto nodes = OrderedNodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i]->id != nodeId) continue;
        return i == 0 || Stars(nodes[i - 1]->id) > 0;
    }
    return false;
}

bool CampaignService::IsIslandUnlocked(const IslandDef& island) {
    return !island.nodes.empty() && IsUnlocked(island.nodes.front().id);
}

// The first node without a star is also unlocked, since the one before it has one; null means no
// node is left.
const CampaignNodeDef* CampaignService::NextPlayable() {
    for (const CampaignNodeDef* node : OrderedNodes())
        if (Stars(node->id) <= 0) return node;
    return nullptr;
}

int32_t CampaignService::TotalStars() {
    int64_t total = 0;
    for (const auto& entry : SaveService::Data().campaign) total += entry.stars;
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t CampaignService::MaxStars() { return 3 * static_cast<int32_t>(OrderedNodes().size()); }

int32_t CampaignService::StarsFor(const MatchResult& result) {
    if (!result.won) return 0;
    // Losing 3 ships gives 1 + 1 + 0 = 2 stars, losing 1 gives 3, and losing 4 or more gives 1.
    return 1 + (result.shipsLost < 4 ? 1 : 0) + (result.shipsLost < 2 ? 1 : 0);
}

void CampaignService::ApplyResult(const MatchResult& result, MatchRewards& rewards) {
    const CampaignNodeDef* node = ContentDatabase::Node(result.campaignNodeId);
    if (!node) return;
    if (!result.won) {
        rewards.coins = 10;
        rewards.xp = 15;
        rewards.notes.push_back("Retry to earn the island's rewards");
        return;
    }
    const int32_t stars = StarsFor(result);
    // Read before the record changes below, since it decides between first-clear and repeat
    // rewards.
    const int32_t previous = Stars(node->id);
    rewards.stars = stars;
    rewards.firstClear = previous == 0;
    if (previous == 0) {
        rewards.coins = node->rewardCoins;
        rewards.gems = node->rewardGems;
        rewards.xp = node->rewardXp;
        if (node->hasUnlock && !node->unlockId.empty()) {
            rewards.unlockKind = node->unlockKind;
            rewards.unlockId = node->unlockId;
            ShopService::Grant(node->unlockKind, node->unlockId, false);
        }
    } else {
        // A repeat win pays a quarter, but at least 10 coins: 100 becomes 25, while 20 becomes 10.
        // Gems and unlocks are not given again.
        rewards.coins = std::max(10, node->rewardCoins / 4);
        rewards.xp = node->rewardXp / 2;
    }
    // A worse replay keeps the better count.
    if (stars > previous) {
        auto& campaign = SaveService::Data().campaign;
        const auto it = std::find_if(campaign.begin(), campaign.end(),
                                     [&](const CampaignNodeSave& e) { return e.nodeId == node->id; });
        if (it != campaign.end())
            it->stars = stars;
        else
            campaign.push_back({node->id, stars});
    }
}

}  // namespace keelwright
