#pragma once

#include <string>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"

namespace keelwright {

// One campaign battle against a named captain.
struct CampaignNodeDef {
    std::string id;
    std::string captainName;
    std::string title;  // boss titles begin with "Boss: "
    std::string briefing;
    std::string taunt;
    std::string defeatLine;
    bool isBoss = false;
    BotDifficulty difficulty = BotDifficulty::Rookie;
    GameMode mode = GameMode::Classic;
    std::string colorHex = "#E85D5D";
    std::string botSkinId = "classic_navy";
    // Rock map, one string per board row, top row first; '#' marks a rock. Empty = no layout.
    std::vector<std::string> layout;
    bool extendedFleet = false;
    int32_t enemyBonusEnergy = 0;
    int32_t playerEnergyPenalty = 0;
    int32_t enemyMines = 0;
    float turnSeconds = 0.0f;        // 0 = the mode's default
    int32_t playerStartEnergy = 0;   // 0 = the default
    CardId specialCard = CardId::Radar;  // matters only for an expansion card
    int32_t rewardCoins = 60;
    int32_t rewardGems = 0;
    int32_t rewardXp = 50;
    bool hasUnlock = false;
    CosmeticKind unlockKind = CosmeticKind::Skin;
    std::string unlockId;  // for a card, the CardId member name

    // The rock cells of the layout: row index = y, character index = x.
    std::vector<Coord> Rocks() const;
    // The one-line description of the node's rules shown on the campaign map.
    std::string ModifierSummary() const;
};

}  // namespace keelwright
