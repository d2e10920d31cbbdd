#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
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

// Two instances relay numbered messages both ways while Redis restarts (without persistence and with
// appendonly), or while Redis drops their subscriptions: what was posted during the outage (lost by
// pub/sub, which keeps nothing for a receiver not subscribed) arrives after it, and every message
// arrives once, in the order posted.
struct RelayFault {
    const char* name;
    bool appendOnly;
    bool restart;  // else the subscriptions are dropped
};

void PrintTo(const RelayFault& c, std::ostream* os) { *os << c.name; }

class ClusterRelayAcrossAFault : public ::testing::TestWithParam<RelayFault> {};

TEST_P(ClusterRelayAcrossAFault, EveryMessageArrivesOnceInOrder) {
    const RelayFault& fault = GetParam();
    keelwright::testing::RedisFixture redis(fault.appendOnly);
    if (!redis.Ready()) GTEST_SKIP() << redis.Why();
    auto north = ClusterRelay::Open("127.0.0.1", redis.Port(), "north", "relaytest:");
    auto south = ClusterRelay::Open("127.0.0.1", redis.Port(), "south", "relaytest:");
    ASSERT_TRUE(north && south);
    std::mutex lock;
    std::vector<int> heardBySouth, heardByNorth;
    const auto into = [&](std::vector<int>& heard) {
        return [&](std::string_view payload) {
            std::lock_guard guard(lock);
            heard.push_back(std::stoi(std::string(payload)));
        };
    };
    north->Start(into(heardByNorth), [](const std::string&) {});
    south->Start(into(heardBySouth), [](const std::string&) {});
    int posted = 0;
    const auto post = [&] {
        ++posted;
        north->Post("south", std::to_string(posted));
        south->Post("north", std::to_string(posted));
        std::this_thread::sleep_for(5ms);
    };
    while (posted < 50) post();
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard guard(lock);
            return heardBySouth.size() == 50 && heardByNorth.size() == 50;
        },
        10s));
    if (fault.restart) {
        // Posted while Redis is down and while it starts again.
        std::thread posting([&] {
            for (int i = 0; i < 40; ++i) post();
        });
        ASSERT_TRUE(redis.Restart());
        posting.join();
    } else {
        redisContext* admin = redisConnect("127.0.0.1", redis.Port());
        ASSERT_TRUE(admin && !admin->err);
        freeReplyObject(redisCommand(admin, "CLIENT KILL TYPE pubsub"));
        redisFree(admin);
        for (int i = 0; i < 40; ++i) post();
    }
    for (int i = 0; i < 20; ++i) post();
    std::vector<int> expected(posted);
    for (int i = 0; i < posted; ++i) expected[i] = i + 1;
    EXPECT_TRUE(WaitFor(
        [&] {
            std::lock_guard guard(lock);
            return heardBySouth.size() >= expected.size() && heardByNorth.size() >= expected.size();
        },
        15s));
    // Nothing more comes (no repeat) once both links are quiet and acknowledged.
    EXPECT_TRUE(WaitFor([&] { return north->Waiting() == 0 && south->Waiting() == 0; }, 15s));
    std::lock_guard guard(lock);
    EXPECT_EQ(heardBySouth, expected);
    EXPECT_EQ(heardByNorth, expected);
    north->Stop();
    south->Stop();
}

INSTANTIATE_TEST_SUITE_P(Faults, ClusterRelayAcrossAFault,
                         ::testing::Values(RelayFault{"RedisRestartedWithoutPersistence", false, true},
                                           RelayFault{"RedisRestartedWithAppendOnly", true, true},
                                           RelayFault{"SubscriptionsDropped", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
