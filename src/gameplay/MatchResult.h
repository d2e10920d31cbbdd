#pragma once

#include <string>

#include "core/GameTypes.h"
#include "core/Json.h"

namespace keelwright {

// What a finished match meant for the local player; built by the battle screen and applied by
// ProgressionService::ApplyMatch.
struct MatchResult {
    bool won = false;
    bool forfeit = false;
    bool vsBot = true;
    int32_t rating = -1;  // rating reported by the ranked server, -1 when none
    int32_t ratingDelta = 0;
    GameMode mode = GameMode::Classic;
    MatchType type = MatchType::Casual;
    int32_t shotsFired = 0;
    int32_t hitsLanded = 0;
    int32_t shipsLost = 0;
    int32_t shipsSunk = 0;
    int32_t turns = 0;
    int32_t opponentTrophies = 0;
    std::string campaignNodeId;  // empty when no campaign node was played
    std::string opponentName;
};

KW_JSON_RECORD(MatchResult, won, forfeit, vsBot, rating, ratingDelta, mode, type, shotsFired, hitsLanded, shipsLost,
               shipsSunk, turns, opponentTrophies, campaignNodeId, opponentName)

}  // namespace keelwright
