#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "RedisMatchQueue.h"
#include "ServiceFixtures.h"

using namespace keelwright;

namespace {

class RedisMatchQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { _redis = new keelwright::testing::RedisFixture(); }
    static void TearDownTestSuite() {
        delete _redis;
        _redis = nullptr;
    }
    void SetUp() override {
        if (!_redis->Ready()) GTEST_SKIP() << _redis->Why();
    }
    // A queue of `instance` on keys of this test (and `scope`) alone.
    static std::unique_ptr<RedisMatchQueue> Queue(const std::string& instance, PairingRules rules = {},
                                                  const std::string& scope = {}) {
        const std::string prefix =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + scope + ":";
        return RedisMatchQueue::Open("127.0.0.1", _redis->Port(), instance, rules, prefix);
    }
    static keelwright::testing::RedisFixture* _redis;
};

keelwright::testing::RedisFixture* RedisMatchQueueTest::_redis = nullptr;

QueueEntry Ranked(uint64_t id, int32_t rating, double at, GameMode mode = GameMode::Classic) {
    return QueueEntry{id, mode, MatchType::Ranked, rating, at};
}

using Ids = std::vector<std::pair<uint64_t, uint64_t>>;
Ids IdsOf(const std::vector<std::pair<QueueEntry, QueueEntry>>& pairs) {
    Ids ids;
    for (const auto& [a, b] : pairs) ids.emplace_back(a.player, b.player);
    return ids;
}

// The shared queue pairs exactly as the in-process one: the same requests give the same pairs.
TEST_F(RedisMatchQueueTest, PairsAsTheInProcessQueueDoes) {
    struct Step {
        std::vector<QueueEntry> add;
        double pairAt;
    };
    const std::vector<std::vector<Step>> cases = {
        // Casual: arrival order within mode and type.
        {{{{1, GameMode::Classic, MatchType::Casual, 0, 0},
           {2, GameMode::Extreme, MatchType::Casual, 0, 1},
           {3, GameMode::Classic, MatchType::Casual, 5000, 2},
           {4, GameMode::Classic, MatchType::Ranked, 0, 3},
           {5, GameMode::Classic, MatchType::Casual, 0, 4}},
          10}},
        // Ranked: closest rating, oldest first, the gap widening with waiting.
        {{{Ranked(1, 1000, 0), Ranked(2, 1300, 0), Ranked(3, 1060, 1), Ranked(4, 1020, 2)}, 2},
         {{}, 2},
         {{}, 13.5},
         {{}, 14.5}},
        // Equal distances go to the earlier arrival; a rejoin replaces the earlier request.
        {{{Ranked(7, 500, 0), Ranked(8, 550, 1), Ranked(9, 450, 2), Ranked(8, 700, 3, GameMode::Extreme)}, 3},
         {{Ranked(10, 720, 4, GameMode::Extreme)}, 4}},
    };
    const PairingRules rules{100, 10.0};
    for (size_t c = 0; c < cases.size(); ++c) {
        MemoryMatchQueue memory(rules);
        auto shared = Queue("here", rules, std::to_string(c));
        ASSERT_TRUE(shared);
        for (const auto& step : cases[c]) {
            for (const auto& e : step.add) {
                memory.Add(e);
                shared->Add(e);
            }
            const auto expected = memory.Pair(step.pairAt);
            const auto got = shared->Pair(step.pairAt);
            EXPECT_EQ(IdsOf(got), IdsOf(expected)) << "case " << c << " at " << step.pairAt;
            for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
                EXPECT_EQ(got[i].first.rating, expected[i].first.rating);
                EXPECT_EQ(got[i].first.joinedAt, expected[i].first.joinedAt);
                EXPECT_EQ(got[i].second.mode, expected[i].second.mode);
                EXPECT_EQ(got[i].second.type, expected[i].second.type);
                EXPECT_TRUE(got[i].first.instance.empty());
            }
            for (GameMode mode : {GameMode::Classic, GameMode::Extreme})
                for (MatchType type : {MatchType::Casual, MatchType::Ranked})
                    EXPECT_EQ(shared->Count(mode, type), memory.Count(mode, type)) << "case " << c;
        }
    }
}

TEST_F(RedisMatchQueueTest, InstancesSeeEachOthersPlayersAndRemoveOnlyTheirOwn) {
    auto north = Queue("north");
    auto south = Queue("south");
    ASSERT_TRUE(north && south);
    north->Add(Ranked(1, 1000, 0));
    EXPECT_TRUE(north->Contains(1));
    EXPECT_FALSE(south->Contains(1));  // the same handle on another instance is another player
    EXPECT_FALSE(south->Remove(1));
    south->Add(Ranked(1, 1010, 1));
    EXPECT_EQ(south->Count(GameMode::Classic, MatchType::Ranked), 2u);
    const auto pairs = south->Pair(1);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first.instance, "north");
    EXPECT_EQ(pairs[0].first.rating, 1000);
    EXPECT_EQ(pairs[0].second.instance, "");
    EXPECT_FALSE(north->Contains(1));
    EXPECT_EQ(north->Count(GameMode::Classic, MatchType::Ranked), 0u);
}

// Two instances pairing the same waiting players while both keep adding more: each player is paired once.
TEST_F(RedisMatchQueueTest, RacingInstancesPairEachPlayerOnce) {
    constexpr int PerInstance = 300;
    const std::string names[2] = {"north", "south"};
    std::vector<std::pair<QueueEntry, QueueEntry>> won[2];
    std::atomic<size_t> paired{0};
    std::vector<std::thread> threads;
    for (int side = 0; side < 2; ++side) {
        threads.emplace_back([&, side] {
            auto q = Queue(names[side]);
            ASSERT_TRUE(q);
            for (int i = 0; i < PerInstance; ++i)
                q->Add(i % 2 ? Ranked(static_cast<uint64_t>(i), 1000 + i % 7, 0)
                             : QueueEntry{static_cast<uint64_t>(i), GameMode::Extreme, MatchType::Casual, 0, 0});
        });
        threads.emplace_back([&, side] {
            auto q = Queue(names[side]);
            ASSERT_TRUE(q);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (paired < 2u * PerInstance && std::chrono::steady_clock::now() < end) {
                auto got = q->Pair(1000.0);
                paired += 2 * got.size();
                won[side].insert(won[side].end(), got.begin(), got.end());
            }
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> seen;
    size_t total = 0;
    for (int side = 0; side < 2; ++side) {
        EXPECT_FALSE(won[side].empty()) << names[side] << " never won a pair";
        for (const auto& [x, y] : won[side])
            for (const QueueEntry* e : {&x, &y}) {
                const std::string owner = e->instance.empty() ? names[side] : e->instance;
                EXPECT_TRUE(seen.insert(owner + "/" + std::to_string(e->player)).second) << "paired twice";
                ++total;
            }
    }
    EXPECT_EQ(total, 2u * PerInstance);
    auto q = Queue("north");
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme})
        for (MatchType type : {MatchType::Casual, MatchType::Ranked}) EXPECT_EQ(q->Count(mode, type), 0u);
}

TEST_F(RedisMatchQueueTest, RefusesARedisItCannotReach) {
    EXPECT_FALSE(RedisMatchQueue::Open("127.0.0.1", 1, "lone"));
}

}  // namespace
