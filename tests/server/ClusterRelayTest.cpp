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

}  // namespace
