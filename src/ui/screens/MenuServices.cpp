/*
 * Gives the menu one rooms lobby and one match search, both kept in a state object that hangs on
 * the current service registry. An accessor that finds its slot empty fills it with the
 * cloud-backed default, so a replacement installed earlier is what the menu gets. The search is
 * also driven by the network pump, through a subscription that is renewed whenever a search is put
 * into the slot. The two adapter classes hold no state and forward to FirebaseRooms,
 * ShareRoomInvite and MatchmakingService.
 */
#include "ui/screens/MenuServices.h"

#include "ai/BotProfile.h"
#include "ai/BotRoster.h"
#include "content/ContentDatabase.h"
#include "core/Clock.h"
#include "core/NetworkSettings.h"
#include "core/Rng.h"
#include "core/ServiceRegistry.h"
#include "core/Log.h"
#include "network/FirebaseRooms.h"
#include "network/MatchmakingService.h"
#include "network/NetworkRunner.h"
#include "network/ShareRoomInvite.h"
#include "profile/CaptainName.h"
#include "profile/SaveService.h"
#include "ui/Locale.h"

namespace keelwright {

// The menu's rooms and search, owned by the installed services.
struct MenuServicesState {
    std::unique_ptr<IRoomsLobby> rooms;
    std::unique_ptr<IMatchSearch> search;
    std::string visitedInvite;
};

namespace {
MenuServicesState& Menu() { return ServiceRegistry::Ensure(ServiceRegistry::Current().menu); }

// The search advances on the network pump: one subscription, whichever search is installed.
void TickOnThePump() {
    // The key is the address of the slot, not of the search in it, so it stays the same when the
    // search is replaced. That lets the Unsubscribe below drop the earlier subscription; without
    // it a replacement would be ticked twice per pump.
    const void* key = &Menu().search;
    NetworkRunner::Ticked().Unsubscribe(key);
    NetworkRunner::Ticked().Subscribe(key, [](float dt) {
        // Reads the slot at tick time instead of capturing a search, so a replaced search is never
        // reached through a stale pointer and an empty slot is skipped.
        if (const auto& search = Menu().search) search->Tick(dt);
    });
}
}  // namespace

IRoomsLobby& MenuServices::Rooms() {
    std::unique_ptr<IRoomsLobby>& rooms = Menu().rooms;
    if (!rooms) rooms = std::make_unique<CloudRoomsLobby>();
    return *rooms;
}

IMatchSearch& MenuServices::Search() {
    std::unique_ptr<IMatchSearch>& search = Menu().search;
    if (!search) {
        search = std::make_unique<MatchmakingSearch>();
        TickOnThePump();
    }
    return *search;
}

void MenuServices::SetRooms(std::unique_ptr<IRoomsLobby> rooms) { Menu().rooms = std::move(rooms); }

void MenuServices::SetSearch(std::unique_ptr<IMatchSearch> search) {
    std::unique_ptr<IMatchSearch>& current = Menu().search;
    // Must come before the move, which destroys the old search: a MatchmakingSearch runs inside
    // MatchmakingService, and its destructor alone would not stop it. Installing null empties the
    // slot, and the next Search() creates the default again.
    if (current) current->Cancel();
    current = std::move(search);
    TickOnThePump();
}

// The match is exact, so "Training Fleet" is translated while "training fleet" comes back
// unchanged.
std::string MenuServices::ShownName(const std::string& name) {
    bool own = name == CaptainName::Default || name == "Training Fleet" || name == "Training Captain";
    for (std::string_view bot : BotRoster::Names) own = own || name == bot;
    for (const auto& island : ContentDatabase::Islands())
        for (const auto& node : island->nodes) own = own || name == node.captainName;
    return own ? Locale::Translate(name) : name;
}

std::string& MenuServices::VisitedInvite() { return Menu().visitedInvite; }

std::string MenuServices::Clean(const std::string& text, size_t limit, const std::string& fallback) {
    return CaptainName::Clean(text, limit, fallback);
}

bool CloudRoomsLobby::Configured() const { return FirebaseRooms::Configured(); }
std::optional<std::string> CloudRoomsLobby::Invitation() const { return FirebaseRooms::Invitation(); }
std::optional<std::string> CloudRoomsLobby::NormalizeCode(const std::string& input) const {
    return FirebaseRooms::NormalizeCode(input);
}

std::string CloudRoomsLobby::User() const {
    const FirebaseConnection* connection = FirebaseRooms::Connection();
    // Without a connection there is no account to ask, so the answer is the same empty text as
    // before sign-in.
    return connection ? connection->User() : std::string();
}

void CloudRoomsLobby::Public(std::function<void(std::optional<std::vector<RoomListing>>)> result) {
    FirebaseRooms::Public(std::move(result));
}

std::shared_ptr<RoomOperation> CloudRoomsLobby::Host(int32_t mode, TextCallback ready, TicketCallback play,
                                                     TextCallback status, const std::string& password, bool allCards) {
    return FirebaseRooms::Host(mode, true, false, std::move(ready), std::move(play), std::move(status), password,
                               allCards);
}

std::shared_ptr<RoomOperation> CloudRoomsLobby::Join(const std::string& input, TicketCallback play, TextCallback error,
                                                     const std::string& password) {
    return FirebaseRooms::Join(input, std::move(play), std::move(error), password);
}

void CloudRoomsLobby::Share(const std::string& code) {
    if (!ShareRoomInvite::Send(code)) Log::Warning("[Menu] the invitation could not be shared");
}

void MatchmakingSearch::Find(GameMode mode, MatchType type, TicketCallback found, TextCallback status) {
    MatchmakingService::Find(static_cast<int32_t>(mode), static_cast<int32_t>(type), std::move(found), std::move(status));
}

void MatchmakingSearch::Cancel() { MatchmakingService::Cancel(); }

bool MatchmakingSearch::IsSearching() const { return MatchmakingService::IsSearching(); }

}  // namespace keelwright
