#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "network/IMatchmaker.h"

namespace keelwright {

class INetTransport;

// What the main menu's FIND MATCH asks for: an opponent in a mode and match type. Ranked goes
// through the match server (never a bot); casual through a quick room when private rooms are
// configured, else, like every other type, against the computer. Main thread; start-up ticks it
// on NetworkRunner::Ticked().
class MatchmakingService {
public:
    // Cancels any running search first. `mode` is a GameMode, `type` a MatchType.
    static void Find(int32_t mode, int32_t type, TicketCallback onFound, StatusCallback onStatus);
    static void Cancel();
    static void Tick(float dt);
    static bool IsSearching();
    static void AdoptFallback(std::shared_ptr<IMatchmaker> m);
    static IMatchmaker* Active();
    // Subscribes Tick to NetworkRunner::Ticked() exactly once.
    static void HookTicks();

    // Makes the server connection of a search (start-up installs the WebSocket transport).
    static std::function<std::shared_ptr<INetTransport>()>& NewTransport();
};

// The running search and the transport maker, owned by the installed services.
struct MatchmakingState {
    std::shared_ptr<IMatchmaker> active;
    std::function<std::shared_ptr<INetTransport>()> newTransport;
};

}  // namespace keelwright
