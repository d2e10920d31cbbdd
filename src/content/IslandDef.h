#pragma once

#include <string>
#include <vector>

#include "content/CampaignNodeDef.h"
#include "content/ContentStyles.h"
#include "core/Color.h"

namespace keelwright {

// A position on the campaign map as fractions of the map's width and height.
struct MapPos {
    float x = 0.5f;
    float y = 0.5f;
};

// One island of the campaign map.
struct IslandDef {
    std::string id;
    std::string displayName;
    std::string description;
    ArenaTheme theme = ArenaTheme::Lagoon;
    std::string arenaId;  // arena in which this island's battles are fought
    MapPos mapPos;
    Color tint = Color::White();
    std::vector<CampaignNodeDef> nodes;  // in play order
};

}  // namespace keelwright
