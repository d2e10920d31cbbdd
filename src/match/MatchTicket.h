#pragma once

#include <memory>
#include <string>

#include "core/GameTypes.h"

namespace keelwright {

struct BotProfile;
struct CampaignNodeDef;
class INetTransport;
struct OnlineRoom;

// Who plays whom and how. Screens and matchmakers produce it; BattleFactory turns it into a
// BattleConfig.
struct MatchTicket {
    OpponentKind kind = OpponentKind::Bot;
    GameMode mode = GameMode::Classic;
    MatchType type = MatchType::Casual;
    std::string opponentName = "Opponent";
    int32_t opponentTrophies = 0;
    std::string opponentSkinId = "classic_navy";
    std::string opponentColorHex = "#E85D5D";
    std::shared_ptr<BotProfile> bot;  // the computer opponent, for bot matches
    int32_t seed = 0;
    PlayerSlot localSlot = PlayerSlot::One;
    std::string sessionId;  // match session or room code (online); empty when none
    std::shared_ptr<INetTransport> transport;  // server connection of a matchmade online match
    std::shared_ptr<OnlineRoom> cloudRoom;     // the room of a room battle
    int32_t roomVersion = 0;  // the version of the room battle's rules; 0 until room records carry one
    bool tutorial = false;
    bool trialCollection = false;

    // A match against a computer opponent; name, trophies, skin and colour come from the profile.
    static MatchTicket ForBot(GameMode mode, MatchType type, const BotProfile& bot, int32_t seed);
    // The node's captain, with the node's expansion card forced into its deck when it lacks it.
    static MatchTicket ForCampaign(const CampaignNodeDef& node, int32_t seed);
    // The main menu's practice match against "Training Captain" of the chosen strength.
    static MatchTicket ForPractice(GameMode mode, BotDifficulty difficulty, int32_t seed, bool trialCollection);
    // The training battle of the main menu (Classic or card lesson).
    static MatchTicket ForTraining(GameMode mode, int32_t seed);
};

}  // namespace keelwright
