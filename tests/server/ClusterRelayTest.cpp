#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "ClusterRelay.h"
#include "ServiceFixtures.h"

using namespace keelwright;
using namespace std::chrono_literals;

namespace {

// Redis drops the relay's subscription (as on a restart or a network cut): the relay reports itself
// degraded, subscribes again, and messages posted afterwards arrive.
TEST(ClusterRelay, ADroppedSubscriptionIsMadeAgain) {
    keelwright::testing::RedisFixture redis;
    if (!redis.Ready()) GTEST_SKIP() << redis.Why();
    const std::string prefix = "relaytest:";
    auto north = ClusterRelay::Open("127.0.0.1", redis.Port(), "north", prefix);
    auto south = ClusterRelay::Open("127.0.0.1", redis.Port(), "south", prefix);
    ASSERT_TRUE(north && south);
    std::mutex lock;
    std::vector<std::string> heard;
    north->Start([](std::string_view) {}, [](const std::string&) {});
    south->Start(
        [&](std::string_view payload) {
            std::lock_guard guard(lock);
            heard.emplace_back(payload);
        },
        [](const std::string&) {});
    EXPECT_STREQ(south->Health(), "connected");

    redisContext* admin = redisConnect("127.0.0.1", redis.Port());
    ASSERT_TRUE(admin && !admin->err);
    freeReplyObject(redisCommand(admin, "CLIENT KILL TYPE pubsub"));
    redisFree(admin);
    bool sawDegraded = false;
    bool arrived = false;
    for (int i = 0; i < 300 && !arrived; ++i) {
        sawDegraded |= std::string_view(south->Health()) == "degraded";
        north->Post("south", "after " + std::to_string(i));
        std::this_thread::sleep_for(10ms);
        std::lock_guard guard(lock);
        arrived = !heard.empty() && heard.back().starts_with("after");
    }
    EXPECT_TRUE(sawDegraded);
    EXPECT_TRUE(arrived);
    EXPECT_STREQ(south->Health(), "connected");
    north->Stop();
    south->Stop();
}

// Waits for `done`, checking every 10 ms, for at most `limit`.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// A stalled Redis (its process stopped) answers nothing: the relay says so within a few beats
// rather than "connected", and says "connected" again once Redis goes on.
TEST(ClusterRelay, AStalledRedisIsNotReportedConnected) {
    keelwright::testing::RedisFixture redis;
    if (!redis.Ready()) GTEST_SKIP() << redis.Why();
    auto south = ClusterRelay::Open("127.0.0.1", redis.Port(), "south", "relaytest:");
    ASSERT_TRUE(south);
    south->Start([](std::string_view) {}, [](const std::string&) {});
    ASSERT_TRUE(WaitFor([&] { return south->Connected(); }, 5s));
    redis.Pause();
    EXPECT_TRUE(WaitFor([&] { return std::string_view(south->Health()) != "connected"; }, 15s));
    EXPECT_FALSE(south->Connected());
    redis.Resume();
    EXPECT_TRUE(WaitFor([&] { return south->Connected(); }, 15s));
    EXPECT_STREQ(south->Health(), "connected");
    south->Stop();
}

// Redis restarts without persistence and every liveness key is gone: the instances announce
// themselves again before anyone counts the missing beats, so no live instance is declared lost.
// One that really stops is declared lost, after several beats found it missing, not one.
TEST(ClusterRelay, LivenessLostInARedisRestartIsAnnouncedAgainBeforeAnyoneIsDeclaredLost) {
    keelwright::testing::RedisFixture redis;
    if (!redis.Ready()) GTEST_SKIP() << redis.Why();
    auto north = ClusterRelay::Open("127.0.0.1", redis.Port(), "north", "relaytest:");
    auto south = ClusterRelay::Open("127.0.0.1", redis.Port(), "south", "relaytest:");
    ASSERT_TRUE(north && south);
    std::mutex lock;
    std::vector<std::pair<std::string, uint64_t>> lost;  // and the beat it was declared at
    north->Start([](std::string_view) {}, [](const std::string&) {});
    south->Start([](std::string_view) {},
                 [&](const std::string& instance) {
                     std::lock_guard guard(lock);
                     lost.emplace_back(instance, south->Beats());
                 });
    south->Watch("north");
    ASSERT_TRUE(WaitFor([&] { return south->Beats() >= 2; }, 10s));
    ASSERT_TRUE(redis.Restart());
    const uint64_t restarted = south->Beats();
    EXPECT_TRUE(WaitFor([&] { return south->Beats() >= restarted + ClusterRelay::MissedBeats + 2; }, 20s));
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(lost.empty());
    }
    EXPECT_TRUE(north->Connected());

    const uint64_t stopped = south->Beats();
    north->Stop();
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard guard(lock);
            return !lost.empty();
        },
        20s));
    std::lock_guard guard(lock);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].first, "north");
    EXPECT_GE(lost[0].second, stopped + ClusterRelay::MissedBeats - 1);
    south->Stop();
}

}  // namespace
