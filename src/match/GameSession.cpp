#include "match/GameSession.h"

#include "core/ServiceRegistry.h"

namespace keelwright {

MatchContext& GameSession::Current() { return ServiceRegistry::Ensure(ServiceRegistry::Current().match); }

void GameSession::Use(MatchContext* context) {
    // Not owned: the caller keeps it alive (the app's services object points it at its own).
    ServiceRegistry::Current().match = context ? std::shared_ptr<MatchContext>(std::shared_ptr<void>(), context) : nullptr;
}

}  // namespace keelwright
