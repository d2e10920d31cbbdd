/*
 * Chooses how an opponent is looked for and keeps that one search in the shared state. Find ends
 * the previous search, builds a request from the player's save and passes it with both callbacks
 * to the chosen matchmaker. Tick then drives that matchmaker, and AdoptFallback lets it put
 * another in its place.
 */
#include "network/MatchmakingService.h"

#include "core/EnumNames.h"
#include "core/NetworkSettings.h"
#include "core/ServiceRegistry.h"
#include "network/FirebaseMatchmaker.h"
#include "network/FirebaseRooms.h"
#include "network/NetworkRunner.h"
#include "network/OfflineMatchmaker.h"
#include "network/WebSocketMatchmaker.h"
#include "profile/SaveService.h"

namespace keelwright {

namespace {

// True for an empty string as well as for one of whitespace only, since the search finds no other
// character in either.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

MatchmakingState& State() { return ServiceRegistry::Ensure(ServiceRegistry::Current().matchmaking); }

}  // namespace

void MatchmakingService::Find(int32_t mode, int32_t type, TicketCallback onFound, StatusCallback onStatus) {
    Cancel();
    // Checked after Cancel, so a refused ranked request still ends the earlier search. It leaves
    // nothing active and reports through onStatus only.
    if (type == static_cast<int32_t>(MatchType::Ranked) && Blank(NetworkSettings::Current().ServerUrl)) {
        if (onStatus) onStatus(MatchmakingText::RankedUnavailable);
        return;
    }
    const SaveData& save = SaveService::Data();
    MatchRequest request;
    request.playerName = save.playerName;
    request.profileKey = save.onlineKey;
    request.trophies = save.trophies;
    request.mode = EnumIsDefined<GameMode>(mode) ? mode : static_cast<int32_t>(GameMode::Classic);
    request.type = EnumIsDefined<MatchType>(type) ? type : static_cast<int32_t>(MatchType::Casual);
    request.protocol = MatchProtocol::Version;

    std::shared_ptr<IMatchmaker> chosen;
    // The branches test the raw `type`, not request.type. A number outside MatchType is therefore
    // sent as Casual but still goes to the offline matchmaker, not to a quick room.
    if (type == static_cast<int32_t>(MatchType::Ranked)) {
        WebSocketMatchmaker::Links links;
        links.newTransport = State().newTransport;
        links.cloud = FirebaseRooms::Configured() ? FirebaseRooms::Connection() : nullptr;
        links.serverUrl = NetworkSettings::Current().ServerUrl;
        links.adopt = &AdoptFallback;
        chosen = std::make_shared<WebSocketMatchmaker>(std::move(links));
    } else if (type == static_cast<int32_t>(MatchType::Casual) && FirebaseRooms::Configured() &&
               FirebaseRooms::Client()) {
        chosen = std::make_shared<FirebaseMatchmaker>(*FirebaseRooms::Client(), &AdoptFallback);
    } else {
        chosen = std::make_shared<OfflineMatchmaker>(false);
    }
    // Stored before Find runs: if the matchmaker adopts a fallback from inside Find, a later store
    // would overwrite it. The local `chosen` keeps the matchmaker alive through the call even
    // then.
    State().active = chosen;
    chosen->Find(std::move(request), std::move(onFound), std::move(onStatus));
}

void MatchmakingService::Cancel() {
    std::shared_ptr<IMatchmaker>& active = State().active;
    if (active && active->IsSearching()) active->Cancel();
    active.reset();
}

void MatchmakingService::Tick(float dt) {
    // Held for the call: the search may replace itself with a fallback.
    if (auto active = State().active) active->Tick(dt);
}

bool MatchmakingService::IsSearching() {
    const std::shared_ptr<IMatchmaker>& active = State().active;
    return active && active->IsSearching();
}

// A borrowed pointer, null when there is no search; it may dangle once the active search is
// replaced or cancelled.
IMatchmaker* MatchmakingService::Active() { return State().active.get(); }

std::function<std::shared_ptr<INetTransport>()>& MatchmakingService::NewTransport() { return State().newTransport; }

void MatchmakingService::AdoptFallback(std::shared_ptr<IMatchmaker> m) { State().active = std::move(m); }

void MatchmakingService::HookTicks() {
    // Only the address matters: it identifies this subscription, so the Unsubscribe below removes
    // an earlier one and repeated calls do not tick twice per frame.
    static const char key = 0;
    NetworkRunner::Ticked().Unsubscribe(&key);
    NetworkRunner::Ticked().Subscribe(&key, [](float dt) { Tick(dt); });
}

}  // namespace keelwright
