#pragma once

#include <functional>
#include <memory>
#include <string>

#include "match/MatchTicket.h"
#include "network/MatchMessages.h"

namespace keelwright {

using TicketCallback = std::function<void(MatchTicket)>;
using StatusCallback = std::function<void(const std::string&)>;

// One way of finding an opponent. Main thread only; `IsSearching` is cleared exactly once, before
// the final callback, and every late event after that is ignored. Either callback may be empty.
class IMatchmaker : public std::enable_shared_from_this<IMatchmaker> {
public:
    virtual ~IMatchmaker() = default;
    virtual void Find(MatchRequest request, TicketCallback onFound, StatusCallback onStatus) = 0;
    virtual void Cancel() = 0;
    virtual void Tick(float dt) = 0;
    virtual bool IsSearching() const = 0;
};

// Makes a matchmaker the active one of whoever runs the search (the service in the game): what a
// search that falls back to the computer does to replace itself.
using AdoptMatchmaker = std::function<void(std::shared_ptr<IMatchmaker>)>;

// The player-visible texts of matchmaking.
struct MatchmakingText {
    static constexpr const char* RankedUnavailable = "Ranked server unavailable. Please try again.";
    static constexpr const char* SignInFailed = "Ranked sign-in failed. Please try again.";
    static constexpr const char* SigningIn = "Signing in for Ranked…";
    static constexpr const char* Connecting = "Connecting...";
    static constexpr const char* SearchingRanked = "Searching your rank and trophy range…";
    static constexpr const char* Searching = "Searching for an opponent...";
    static constexpr const char* NoRankedPlayers = "No players in your trophy range. Try again soon.";
    static constexpr const char* NoPlayersNearby = "No players nearby - matching a bot";
    static constexpr const char* ServerUnavailable = "Server unavailable. Matching a bot…";
    static constexpr const char* QueueRejected = "Ranked queue rejected the request.";
    static constexpr const char* Found = "Opponent found!";
    static constexpr const char* LookingOnline = "Looking for online players...";
};

}  // namespace keelwright
