#pragma once

#include <memory>
#include <optional>
#include <string>

#include "content/CampaignNodeDef.h"
#include "core/GameConstants.h"
#include "gameplay/BattleConfig.h"
#include "gameplay/MatchResult.h"
#include "match/MatchTicket.h"

namespace keelwright {

struct MatchRewards;

// Carries the match about to be played from a menu to the battle screen, and the result of the
// finished match back to the screen that follows. The ticket says who plays whom and which runtime
// runs it (bot, training lesson, online opponent, room version); the configuration is the exact
// rules BattleFactory built from it. Main thread only.
struct MatchContext {
    std::optional<MatchTicket> ticket;
    std::optional<BattleConfig> config;
    std::optional<CampaignNodeDef> node;  // the campaign node played, if any
    std::string arenaId;                  // the arena the battle is drawn in
    std::string returnScene{SceneNames::MainMenu};
    std::optional<MatchResult> lastResult;
    std::shared_ptr<MatchRewards> lastRewards;
    std::optional<MatchType> foundBy;      // the FIND MATCH queue that found this match, if a search did
    std::optional<MatchType> searchAgain;  // PLAY AGAIN after a matchmade battle: the menu searches this queue

    bool HasMatch() const { return ticket.has_value() && config.has_value(); }
    // Forgets the match; the last result, rewards, arena and return scene stay readable.
    void Clear() {
        ticket.reset();
        config.reset();
        node.reset();
        foundBy.reset();
    }
    // The scene to open when the battle is left: the return scene, or the main menu when none.
    std::string ReturnTo() const { return returnScene.empty() ? std::string(SceneNames::MainMenu) : returnScene; }
};

}  // namespace keelwright
