#include "match/GameSession.h"

namespace keelwright {

namespace {
MatchContext& ProcessContext() {
    static MatchContext context;
    return context;
}
MatchContext* g_current = nullptr;
}  // namespace

MatchContext& GameSession::Current() { return g_current ? *g_current : ProcessContext(); }

void GameSession::Use(MatchContext* context) { g_current = context; }

}  // namespace keelwright
