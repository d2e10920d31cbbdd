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
// finished match back to the screen that follows. Main thread only.
class GameSession {
public:
    static inline std::optional<MatchTicket> Ticket;
    static inline std::optional<BattleConfig> Config;
    static inline std::optional<CampaignNodeDef> Node;
    static inline std::string ArenaId;
    static inline std::optional<MatchResult> LastResult;
    static inline std::shared_ptr<MatchRewards> LastRewards;
    static inline std::string ReturnScene{SceneNames::MainMenu};

    static bool HasMatch() { return Ticket.has_value() && Config.has_value(); }
    // Forgets the match; the last result, rewards, arena and return scene stay readable.
    static void Clear() {
        Ticket.reset();
        Config.reset();
        Node.reset();
    }
};

}  // namespace keelwright
