#pragma once

#include <string>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "gameplay/BattleConfig.h"
#include "match/MatchTicket.h"

namespace keelwright {

struct CampaignNodeDef;
struct MatchContext;

// Turns a match ticket (and the campaign node, when one is played) into the battle's exact rules.
class BattleFactory {
public:
    // What the configuration takes from the local player's profile.
    struct LocalPlayer {
        std::string name = "You";
        std::vector<CardId> deck;
        std::vector<Coord> practiceRocks;  // of the equipped arena
    };

    // Reads the local player's name, deck and arena from the profile.
    static BattleConfig Build(const MatchTicket& ticket, const CampaignNodeDef* node);
    static BattleConfig Build(const MatchTicket& ticket, const CampaignNodeDef* node, const LocalPlayer& player,
                              int32_t roomVersion);
    // Build, then hands ticket, configuration, node and arena to the match context (the game
    // session's current one when none is named).
    static void Prepare(MatchContext& match, const MatchTicket& ticket, const CampaignNodeDef* node);
    static void Prepare(const MatchTicket& ticket, const CampaignNodeDef* node);

    static LocalPlayer FromProfile();
};

}  // namespace keelwright
