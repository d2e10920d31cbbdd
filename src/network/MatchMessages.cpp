/*
 * Turns the queue request, the match result and the error text into JSON and back. Each writer
 * starts from a fresh object; each reader passes all its fields through one StrictJson and returns
 * that reader's single verdict, so a key has to be spelled the same on both sides.
 */
#include "network/MatchMessages.h"

#include "network/StrictJson.h"

namespace keelwright {

void to_json(Json& j, const MatchRequest& r) {
    j = Json::object();
    j["playerName"] = r.playerName;
    j["profileKey"] = r.profileKey;
    if (!r.idToken.empty()) j["idToken"] = r.idToken;
    j["trophies"] = r.trophies;
    j["mode"] = r.mode;
    j["type"] = r.type;
    j["protocol"] = r.protocol;
}

void to_json(Json& j, const MatchFoundPayload& p) {
    j = Json::object();
    j["sessionId"] = p.sessionId;
    j["opponentName"] = p.opponentName;
    j["opponentTrophies"] = p.opponentTrophies;
    j["seed"] = p.seed;
    j["slot"] = p.slot;
    j["opponentColorHex"] = p.opponentColorHex;
}

void to_json(Json& j, const ErrorPayload& p) {
    j = Json::object();
    j["message"] = p.message;
}

bool ReadPayload(const Json& j, MatchRequest& out) {
    StrictJson r(j);
    // Fields go into `out` one after another, so after a false result it may be partly filled.
    // NetMessage::Read reads into a local for this reason and hands it on only after true.
    r.Str("playerName", out.playerName)
        .Str("profileKey", out.profileKey)
        .Str("idToken", out.idToken)
        .Int("trophies", out.trophies)
        .Int("mode", out.mode)
        .Int("type", out.type)
        .Int("protocol", out.protocol);
    return r.Ok();
}

bool ReadPayload(const Json& j, MatchFoundPayload& out) {
    StrictJson r(j);
    r.Str("sessionId", out.sessionId)
        .Str("opponentName", out.opponentName)
        .Int("opponentTrophies", out.opponentTrophies)
        .Int("seed", out.seed)
        .Int("slot", out.slot)
        .Str("opponentColorHex", out.opponentColorHex);
    return r.Ok();
}

bool ReadPayload(const Json& j, ErrorPayload& out) {
    StrictJson r(j);
    r.Str("message", out.message);
    return r.Ok();
}

}  // namespace keelwright
