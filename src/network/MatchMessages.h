#pragma once

#include <cstdint>
#include <string>

#include "core/GameTypes.h"
#include "core/Json.h"
#include "network/NetMessage.h"

namespace keelwright {

// "queue_join": who wants a match, in which mode and type. `idToken` is sent for ranked requests only.
struct MatchRequest {
    std::string playerName;
    std::string profileKey;
    std::string idToken;
    int32_t trophies = 0;
    int32_t mode = static_cast<int32_t>(GameMode::Classic);
    int32_t type = static_cast<int32_t>(MatchType::Casual);
    int32_t protocol = MatchProtocol::Version;
};

// "match_found": the new match as the receiving player sees it.
struct MatchFoundPayload {
    std::string sessionId;
    std::string opponentName;
    int32_t opponentTrophies = 0;
    int32_t seed = 0;
    int32_t slot = 0;
    std::string opponentColorHex = "#FF816A";
};

// "error": a sentence for the player.
struct ErrorPayload {
    std::string message;
};

// An absent idToken is left out of the text rather than written empty.
void to_json(Json& j, const MatchRequest& r);
void to_json(Json& j, const MatchFoundPayload& p);
void to_json(Json& j, const ErrorPayload& p);

// Strict readers: the record only when every present field has its proper kind and range.
bool ReadPayload(const Json& j, MatchRequest& out);
bool ReadPayload(const Json& j, MatchFoundPayload& out);
bool ReadPayload(const Json& j, ErrorPayload& out);

}  // namespace keelwright
