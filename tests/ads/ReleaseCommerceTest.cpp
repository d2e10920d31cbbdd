/*
 * Checks when leaving a battle opens the menus at once and when an advert comes first. Battles go
 * through AfterBattle with a callback that counts menu openings, while a fake provider plays the
 * advert and a hand-set clock supplies the time. For a battle that leads to an advert the callback
 * must run exactly once, whether the advert closes, is refused or does not report back in time.
 */
#include <gtest/gtest.h>

#include "ads/ReleaseCommerce.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/ServiceRegistry.h"
#include "network/NetworkRunner.h"

using namespace keelwright;

namespace {

class FakeProvider : public IInterstitialProvider {
public:
    bool ready = true;
    int shows = 0;
    std::function<void()> finished;
    // An attempt counts even when it is refused, so `shows` tells how often the provider was
    // asked. An accepted callback stays in `finished` until the test calls it, which is the moment
    // the advert closes.
    bool TryShow(std::function<void()> f) override {
        ++shows;
        if (!ready) return false;
        finished = std::move(f);
        return true;
    }
};

class ReleaseCommerceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first advert appears at this very time, so the two-minute gap runs from an earlier
        // advert and not from zero on the clock.
        clock.clock.realtime = 10.0;
        provider = std::make_shared<FakeProvider>();
        ReleaseCommerce::SetInterstitials(provider);
        Log::SetSink([](LogLevel, std::string_view) {});
    }
    void TearDown() override { Log::SetSink({}); }
    // One battle left; returns how many times the menus were opened by now.
    void Battle(bool completed = true) {
        ReleaseCommerce::AfterBattle(completed, [this] { ++menus; });
    }
    ScopedServices fresh;  // first: the advert pacing, the pump and the clock are this test's own
    ScopedManualClock clock;
    std::shared_ptr<FakeProvider> provider;
    int menus = 0;
};

}  // namespace

TEST_F(ReleaseCommerceTest, ThirdCompletedBattleShowsAnAdvert) {
    Battle();
    Battle();
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(provider->shows, 0);
    Battle();
    EXPECT_EQ(provider->shows, 1);
    EXPECT_EQ(menus, 2);  // waits for the advert
    EXPECT_TRUE(ReleaseCommerce::Showing());
    Battle();  // while showing: nothing
    EXPECT_EQ(menus, 2);
    provider->finished();
    EXPECT_EQ(menus, 3);
    provider->finished();  // idempotent
    EXPECT_EQ(menus, 3);
    // Four battles were completed by now, yet the count is back at zero after the advert.
    EXPECT_EQ(ReleaseCommerce::CompletedBattles(), 0);
    EXPECT_FLOAT_EQ(ReleaseCommerce::LastInterstitial(), 10.0f);
}

TEST_F(ReleaseCommerceTest, AdvertsAreTwoMinutesApart) {
    for (int i = 0; i < 3; ++i) Battle();
    provider->finished();
    clock.clock.realtime += 60;
    for (int i = 0; i < 3; ++i) Battle();
    EXPECT_EQ(provider->shows, 1);
    // Enough battles but only 60 s since the advert: the count is kept, so a single battle at
    // exactly 120 s is enough to show the next one.
    EXPECT_EQ(ReleaseCommerce::CompletedBattles(), 3);
    clock.clock.realtime += 60;  // 120 s after the advert
    Battle();
    EXPECT_EQ(provider->shows, 2);
}

TEST_F(ReleaseCommerceTest, ForfeitsNeitherCountNorShow) {
    for (int i = 0; i < 5; ++i) Battle(false);
    EXPECT_EQ(menus, 5);
    EXPECT_EQ(ReleaseCommerce::CompletedBattles(), 0);
    EXPECT_EQ(provider->shows, 0);
}

TEST_F(ReleaseCommerceTest, NoProviderOrNoAdvertNeverDelays) {
    provider->ready = false;
    for (int i = 0; i < 4; ++i) Battle();
    EXPECT_EQ(menus, 4);
    EXPECT_EQ(provider->shows, 2);  // the counter keeps growing, so each battle tries again
    EXPECT_FALSE(ReleaseCommerce::Showing());
    ReleaseCommerce::SetInterstitials(nullptr);
    Battle();
    EXPECT_EQ(menus, 5);
}

TEST_F(ReleaseCommerceTest, WatchdogReturnsOnceWhenTheAdvertNeverCloses) {
    for (int i = 0; i < 3; ++i) Battle();
    // The advert opened at 10 s, so this is 39.9 s and still too early; the next step reaches 40
    // s, the 30 s limit.
    clock.clock.realtime += 29.9;
    ReleaseCommerce::Update();
    EXPECT_EQ(menus, 2);
    clock.clock.realtime += 0.1;
    NetworkRunner::Tick(0.1f);  // the per-frame tick drives the watchdog
    EXPECT_EQ(menus, 3);
    // After firing, the watchdog is off the tick list and costs nothing per frame.
    EXPECT_EQ(NetworkRunner::Ticked().Count(), 0u);
    EXPECT_FALSE(ReleaseCommerce::Showing());
    provider->finished();  // too late: nothing more
    ReleaseCommerce::Update();
    EXPECT_EQ(menus, 3);
    Battle();
    EXPECT_EQ(menus, 4);
}

TEST_F(ReleaseCommerceTest, ProviderThatFinishesAndThenRefusesReturnsOnce) {
    struct Confused : IInterstitialProvider {
        bool TryShow(std::function<void()> f) override {
            // The callback runs before AfterBattle learns of the refusal. Both lead to the menus,
            // but only one may open them: two battles without an advert plus this one make 3.
            f();
            return false;
        }
    };
    ReleaseCommerce::SetInterstitials(std::make_shared<Confused>());
    for (int i = 0; i < 3; ++i) Battle();
    EXPECT_EQ(menus, 3);
}
