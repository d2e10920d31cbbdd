#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "match/MatchTicket.h"
#include "network/FirebaseRooms.h"
#include "network/IMatchmaker.h"
#include "network/RoomRecords.h"

namespace keelwright {

using TextCallback = StatusCallback;

// What the menu asks of private rooms. Callbacks arrive on the main thread.
class IRoomsLobby {
public:
    virtual ~IRoomsLobby() = default;
    virtual bool Configured() const = 0;
    // The room code of the link that launched the game, if any.
    virtual std::optional<std::string> Invitation() const = 0;
    // A bare ten-digit hexadecimal code or an invitation link → the code.
    virtual std::optional<std::string> NormalizeCode(const std::string& input) const = 0;
    // The signed-in account's user id ("" before sign-in).
    virtual std::string User() const = 0;
    // One directory read: the listings, or none when not configured or the request failed.
    virtual void Public(std::function<void(std::optional<std::vector<RoomListing>>)> result) = 0;
    virtual std::shared_ptr<RoomOperation> Host(int32_t mode, TextCallback ready, TicketCallback play,
                                                TextCallback status, const std::string& password, bool allCards) = 0;
    virtual std::shared_ptr<RoomOperation> Join(const std::string& input, TicketCallback play, TextCallback error,
                                                const std::string& password) = 0;
    // Hands the room's invitation to the platform's share sheet.
    virtual void Share(const std::string& code) = 0;
};

// What the menu's FIND MATCH asks of matchmaking: one search at a time.
class IMatchSearch {
public:
    virtual ~IMatchSearch() = default;
    // Cancels any running search first; statuses and the ticket arrive on the main thread.
    virtual void Find(GameMode mode, MatchType type, TicketCallback found, TextCallback status) = 0;
    virtual void Cancel() = 0;
    virtual void Tick(float dt) = 0;
    virtual bool IsSearching() const = 0;
};

// The game's private rooms (FirebaseRooms): without online settings every operation answers
// with the unavailable texts at once.
class CloudRoomsLobby final : public IRoomsLobby {
public:
    bool Configured() const override;
    std::optional<std::string> Invitation() const override;
    std::optional<std::string> NormalizeCode(const std::string& input) const override;
    std::string User() const override;
    void Public(std::function<void(std::optional<std::vector<RoomListing>>)> result) override;
    std::shared_ptr<RoomOperation> Host(int32_t mode, TextCallback ready, TicketCallback play, TextCallback status,
                                        const std::string& password, bool allCards) override;
    std::shared_ptr<RoomOperation> Join(const std::string& input, TicketCallback play, TextCallback error,
                                        const std::string& password) override;
    void Share(const std::string& code) override;
};

// FIND MATCH through the game's matchmaking: ranked on the match server (never a bot), casual
// through a quick room when private rooms are configured, otherwise against the computer.
class MatchmakingSearch final : public IMatchSearch {
public:
    void Find(GameMode mode, MatchType type, TicketCallback found, TextCallback status) override;
    void Cancel() override;
    // Start-up already ticks the matchmaking on the network pump; ticking here too would run its
    // timers twice as fast.
    void Tick(float) override {}
    bool IsSearching() const override;
};

// The services the menu uses; start-up installs the real ones, tests their own.
class MenuServices {
public:
    static IRoomsLobby& Rooms();
    static IMatchSearch& Search();
    static void SetRooms(std::unique_ptr<IRoomsLobby> rooms);
    static void SetSearch(std::unique_ptr<IMatchSearch> search);
    // The last invitation code the menu acted on (a link opens its room once).
    static std::string& VisitedInvite();
    // Cleaned outside text for display: control characters dropped, trimmed, at most `limit` code
    // points; `fallback` when nothing is left.
    static std::string Clean(const std::string& text, size_t limit, const std::string& fallback);
    // A captain's name as shown: the game's own names (the default captain, the training fleet, the
    // campaign's captains and the bots) in the player's language, any other name as it was typed.
    static std::string ShownName(const std::string& name);
    // True for a search status that ends the search in failure (shown in the error colour).
    static bool SearchFailed(const std::string& status);
};

}  // namespace keelwright
