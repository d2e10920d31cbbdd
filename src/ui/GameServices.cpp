#include "ui/GameServices.h"

#include "core/NetworkSettings.h"
#include "match/GameSession.h"
#include "profile/SaveService.h"
#include "ui/KeelWrightApp.h"
#include "ui/Locale.h"

namespace keelwright {

GameServices::GameServices() : _owned(std::make_unique<ServiceInstances>()), _instances(_owned.get()) {
    _previous = ServiceRegistry::Install(_instances);
    GameSession::Use(&match);
    KeelWrightApp::Adopt(*this);
}

GameServices::GameServices(Over) : _instances(&ServiceRegistry::Current()) { GameSession::Use(&match); }

GameServices::~GameServices() {
    if (!_owned) {
        // Torn down with the set it was made over: only let go of the session it lent.
        if (_instances->match.get() == &match) _instances->match.reset();
        return;
    }
    // Released while installed, so a teardown that reaches an entry point finds these instances.
    _owned->Release();
    ServiceRegistry::Install(_previous);
}

NetworkSettings& GameServices::Network() { return ServiceRegistry::Ensure(_instances->network); }

void GameServices::UseSaveStorage(std::unique_ptr<ISaveStorage> storage) {
    SaveService::SetStorage(std::move(storage));
}

void GameServices::Reset() {
    SaveService::Unload();
    Locale::SetLanguage(false);
    match = MatchContext{};
}

}  // namespace keelwright
