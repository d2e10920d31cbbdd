#pragma once

#include "core/Geometry.h"
#include "ui/ScreenUI.h"

namespace keelwright {

struct CampaignNodeDef;
struct IslandDef;
struct MatchContext;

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

    // The match a deployed battle is prepared in (the game session's unless set).
    void Use(MatchContext& match) { _match = &match; }
    const IslandDef* Selected() const { return _selected; }

private:
    // Prepares the node's battle in the match context and opens it; the battle returns to this map.
    void Deploy(const CampaignNodeDef& node);

    const IslandDef* _selected = nullptr;
    MatchContext* _match = nullptr;
};

}  // namespace keelwright
