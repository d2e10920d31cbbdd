/*
 * Converts a fleet message to and from JSON; the reader fills a local message and hands it over
 * only at the end, so a refused payload leaves the caller's untouched.
 */
#include "network/FleetMessage.h"

#include "gameplay/WireJson.h"
#include "network/StrictJson.h"

namespace keelwright {

void to_json(Json& j, const FleetMessage& m) {
    j = Json::object();
    j["layout"] = m.layout;
    j["deck"] = m.deck;
}

bool ReadPayload(const Json& j, FleetMessage& out) {
    StrictJson r(j);
    const Json* layout = r.Find("layout");
    FleetMessage m;
    std::string reason;
    if (!layout || !WireJson::Read(*layout, m.layout, reason)) return false;
    r.StrList("deck", m.deck, FleetMessage::MaxDeckNames);
    if (!r.Ok()) return false;
    out = std::move(m);
    return true;
}

}  // namespace keelwright
