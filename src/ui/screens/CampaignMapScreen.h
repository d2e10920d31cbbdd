#pragma once

#include "core/Geometry.h"
#include "ui/ScreenUI.h"

namespace keelwright {

struct CampaignNodeDef;
struct IslandDef;

// The island campaign: a nautical chart with one picture and button per island, the selected
// island's battles, and the briefing from which a battle is deployed. After the battle the map
// opens again on the island of the next playable node.
class CampaignMapScreen : public ScreenUI {
public:
    bool ScrollOnLandscape() const override { return true; }
    void Start() override;
    void Draw();
    void Brief(const CampaignNodeDef& node);

    // Top-left corner of island i's picture on the chart (the islands zigzag down in pairs).
    static Vec2 IslandPosition(int index, int islandCount);

    const IslandDef* Selected() const { return _selected; }

private:
    // Prepares the node's battle and opens it; the battle returns to this map.
    static void Deploy(const CampaignNodeDef& node);

    const IslandDef* _selected = nullptr;
};

}  // namespace keelwright
