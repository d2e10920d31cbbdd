#pragma once

#include "match/MatchContext.h"

namespace keelwright {

// The game's current match for callers that were not handed a MatchContext (a menu preparing a
// battle, the battle screen opened directly): the installed services' match. The app's services
// object points it at its own context; until then the services make one on first use.
class GameSession {
public:
    static MatchContext& Current();
    // Points the session at `context` (nullptr: a fresh one on next use). The caller keeps it alive.
    static void Use(MatchContext* context);

    static bool HasMatch() { return Current().HasMatch(); }
    static void Clear() { Current().Clear(); }
};

}  // namespace keelwright
