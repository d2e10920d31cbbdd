#pragma once

#include <memory>

#include "core/ServiceRegistry.h"
#include "match/MatchContext.h"

namespace keelwright {

struct NetworkSettings;
class ISaveStorage;

// The state a test swaps, in one object: the profile's save and storage, the content catalogue,
// the preferences, the event bus, the language, the clock, the network settings, matchmaking, the
// current match, the menu services, audio and the app's start-up state. It owns one set of
// ServiceInstances and installs it while it lives, so the static entry points the rest of the code
// calls (SaveService, ContentDatabase, PreferenceStore, EventBus, Locale, Clock, NetworkSettings,
// MatchmakingService, GameSession, MenuServices, AudioService, KeelWrightApp) read this object's
// instances and hold nothing of their own. The program's main makes one; a test makes its own.
class GameServices {
public:
    // A fresh set of instances, installed until this object goes (the set before comes back).
    GameServices();
    ~GameServices();
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    // The match about to be played and the last one's result; GameSession::Current() is this.
    MatchContext match;

    // The instances this object installed (or, for the app's object of a process without one,
    // the set it was made over).
    ServiceInstances& Instances() { return *_instances; }
    NetworkSettings& Network();

    // The profile's storage (forgets the loaded profile; the next read loads from the new one).
    void UseSaveStorage(std::unique_ptr<ISaveStorage> storage);

    // As at process start for the profile, language and match: no profile in memory (the next read
    // loads the default save file of the data folder), English, no match and no last result. The
    // catalogue and the clock stay as installed.
    void Reset();

private:
    friend class KeelWrightApp;
    struct Over {};
    // Over the installed set, owning and installing nothing (KeelWrightApp::Game() when no
    // GameServices was made).
    explicit GameServices(Over);

    std::unique_ptr<ServiceInstances> _owned;
    ServiceInstances* _instances = nullptr;
    ServiceInstances* _previous = nullptr;
};

}  // namespace keelwright
