#include "core/ServiceRegistry.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/Clock.h"
#include "core/EventBus.h"
#include "core/NetworkSettings.h"
#include "core/PreferenceStore.h"
#include "match/GameSession.h"
#include "profile/ProgressionService.h"

namespace keelwright {
namespace {

// The entry points read whichever set is installed and keep nothing of their own: what a test does
// inside its own services is gone when they go, and what was there before is back untouched.
TEST(ServiceRegistry, EntryPointsReadTheInstalledSet) {
    ScopedServices outer;
    ManualClock outerClock;
    outerClock.utcTicks = 111;
    Clock::Set(&outerClock);
    NetworkSettings::Current().ServerUrl = "wss://outer.example/";
    int outerEvents = 0;
    const ScopedSubscription outerSubscription{
        EventBus::Subscribe<LevelUpEvent>([&](const LevelUpEvent&) { ++outerEvents; })};
    GameSession::Current().returnScene = "CampaignMap";
    {
        ScopedServices inner;
        EXPECT_NE(Clock::UtcNowTicks(), 111);  // the system clock of the new set
        EXPECT_EQ(NetworkSettings::Current().ServerUrl, "");
        EXPECT_EQ(EventBus::HandlerCount<LevelUpEvent>(), 0);
        EXPECT_EQ(GameSession::Current().ReturnTo(), "MainMenu");
        ManualClock innerClock;
        innerClock.utcTicks = 222;
        Clock::Set(&innerClock);
        EXPECT_EQ(Clock::UtcNowTicks(), 222);
        NetworkSettings::Current().ServerUrl = "wss://inner.example/";
        EventBus::Publish(LevelUpEvent{2});
        GameSession::Current().returnScene = "Profile";
    }
    EXPECT_EQ(Clock::UtcNowTicks(), 111);
    EXPECT_EQ(NetworkSettings::Current().ServerUrl, "wss://outer.example/");
    EXPECT_EQ(outerEvents, 0);
    EXPECT_EQ(GameSession::Current().ReturnTo(), "CampaignMap");
    EventBus::Publish(LevelUpEvent{2});
    EXPECT_EQ(outerEvents, 1);
    Clock::Set(nullptr);
}

// A state let go of reaches other entry points while it is torn down (here a chance source that
// holds a subscription): they are still those of its own set, not the set installed before.
TEST(ServiceRegistry, ReleaseTearsDownFromTheTopWhileTheSetIsInstalled) {
    ScopedServices outer;
    const int outerHandlers = EventBus::HandlerCount<ProfileChangedEvent>();
    {
        ScopedServices inner;
        auto subscription =
            std::make_shared<ScopedSubscription>(EventBus::Subscribe<ProfileChangedEvent>([](const ProfileChangedEvent&) {}));
        ProgressionService::SetChanceSource([subscription] { return 0.5; });
        ASSERT_EQ(EventBus::HandlerCount<ProfileChangedEvent>(), 1);
        subscription.reset();  // the chance source owns it now; its release unsubscribes
    }
    EXPECT_EQ(EventBus::HandlerCount<ProfileChangedEvent>(), outerHandlers);
}

TEST(ServiceRegistry, InstallReturnsTheSetItReplacesAndNullptrMeansTheDefaultSet) {
    ServiceInstances& before = ServiceRegistry::Current();
    ServiceInstances mine;
    ServiceInstances* replaced = ServiceRegistry::Install(&mine);
    EXPECT_EQ(&ServiceRegistry::Current(), &mine);
    EXPECT_EQ(ServiceRegistry::Install(replaced), &mine);
    EXPECT_EQ(&ServiceRegistry::Current(), &before);
    // An entry point makes its state in the set it reads, on first use only.
    EXPECT_EQ(mine.network, nullptr);
    ServiceRegistry::Install(&mine);
    NetworkSettings& settings = NetworkSettings::Current();
    EXPECT_EQ(mine.network.get(), &settings);
    EXPECT_EQ(&NetworkSettings::Current(), &settings);
    ServiceRegistry::Install(replaced);
    mine.Release();
    EXPECT_EQ(mine.network, nullptr);
}

}  // namespace
}  // namespace keelwright
