#pragma once

#include <memory>

namespace keelwright {

// The state behind the game's static entry points, each defined beside its entry point.
struct SaveServiceState;
struct ContentDatabaseState;
struct PreferenceStoreState;
struct EventBusState;
struct LocaleState;
struct ClockState;
struct NetworkSettings;
struct MatchmakingState;
struct MatchContext;
struct NetworkRunnerState;
struct FirebaseRoomsState;
struct ShareRoomInviteState;
struct FirebaseBattleState;
struct CommerceState;
struct ProgressionState;
struct MenuServicesState;
struct AppState;
struct AudioState;
struct AudioDeviceState;
struct ScreenUIState;
struct BattleScreenState;
struct TweenState;
struct PictureResolverState;
struct ArtPackState;
struct BattleArtState;
struct ResourcesState;

// One instance of each state a test swaps: the profile's save, the content catalogue, the
// preferences, the event bus, the language, the clock, the network settings and matchmaking, the
// current match, and the platform side's menu services, audio and app start-up. The static entry
// points (SaveService::Data, ContentDatabase::Card, Locale::Translate, Clock::UtcNowTicks,
// GameSession::Current, ...) hold nothing themselves: each reads its instance from the installed
// set and makes it there on first use. The app's services object (GameServices) owns one set and
// installs it; a test installs a fresh one (ScopedServices) instead of resetting statics.
// Each slot is a shared_ptr so this owner needs none of the types: the deleter is captured where
// the state is made. A new static entry point with state of its own: declare its state type above,
// give it a slot here and a place in Release's order (ServiceRegistry.cpp), and read it beside the
// entry point through ServiceRegistry::Ensure(ServiceRegistry::Current().slot).
struct ServiceInstances {
    std::shared_ptr<ClockState> clock;
    std::shared_ptr<EventBusState> events;
    std::shared_ptr<PreferenceStoreState> preferences;
    std::shared_ptr<NetworkSettings> network;
    std::shared_ptr<ContentDatabaseState> content;
    std::shared_ptr<SaveServiceState> save;
    std::shared_ptr<ProgressionState> progression;
    std::shared_ptr<LocaleState> locale;
    std::shared_ptr<CommerceState> commerce;
    std::shared_ptr<MatchContext> match;
    std::shared_ptr<NetworkRunnerState> runner;
    std::shared_ptr<FirebaseRoomsState> rooms;
    std::shared_ptr<FirebaseBattleState> roomBattles;
    std::shared_ptr<ShareRoomInviteState> invite;
    std::shared_ptr<MatchmakingState> matchmaking;
    std::shared_ptr<AudioDeviceState> audioDevice;
    std::shared_ptr<AudioState> audio;
    std::shared_ptr<MenuServicesState> menu;
    std::shared_ptr<ScreenUIState> screenUi;
    std::shared_ptr<BattleScreenState> battleScreen;
    std::shared_ptr<TweenState> tweens;
    std::shared_ptr<PictureResolverState> pictures;
    std::shared_ptr<ArtPackState> artPack;
    std::shared_ptr<BattleArtState> battleArt;
    std::shared_ptr<ResourcesState> resources;
    std::shared_ptr<AppState> app;

    ServiceInstances() = default;
    // Releases the states from the top (menus, matchmaking, rooms, audio, the app's start-up) down
    // to the clock, so what a state's teardown still calls is alive while it runs.
    ~ServiceInstances();
    ServiceInstances(const ServiceInstances&) = delete;
    ServiceInstances& operator=(const ServiceInstances&) = delete;

    // Releases every state in that order (a state released here is made afresh on its next use).
    void Release();
};

// Which ServiceInstances the static entry points read. Main thread only.
class ServiceRegistry {
public:
    // The installed set, or else the process's default set (made on first use) for programs that
    // install none: the simulator, the servers, benchmarks and tests that need no fresh state.
    static ServiceInstances& Current();
    // Installs `instances` (nullptr: back to the process's default set) and returns the set it
    // replaces. The caller keeps it alive while installed.
    static ServiceInstances* Install(ServiceInstances* instances);

    // The state in `slot`, made there (default-constructed) when the slot is empty.
    template <class T>
    static T& Ensure(std::shared_ptr<T>& slot) {
        if (!slot) slot = std::make_shared<T>();
        return *slot;
    }

private:
    static inline ServiceInstances* _installed = nullptr;
};

// A fresh set of instances, installed for the life of the guard (the set before comes back after).
class ScopedServices {
public:
    ScopedServices() : _previous(ServiceRegistry::Install(&instances)) {}
    ~ScopedServices() {
        instances.Release();
        ServiceRegistry::Install(_previous);
    }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

    ServiceInstances instances;

private:
    ServiceInstances* _previous;
};

}  // namespace keelwright
