#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <hiredis/hiredis.h>

#include "RedisKeys.h"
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
    static std::string Prefix(const std::string& scope = {}) {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + scope + ":";
    }
    // A queue of `instance` on keys of this test (and `scope`) alone; the instance is announced alive
    // unless `alive` is false.
    static std::unique_ptr<RedisMatchQueue> Queue(const std::string& instance, PairingRules rules = {},
                                                  const std::string& scope = {}, bool alive = true) {
        if (alive) Announce(instance, scope);
        return RedisMatchQueue::Open("127.0.0.1", _redis->Port(), instance, rules, Prefix(scope));
    }
    // The liveness key the instance's relay keeps.
    static void Announce(const std::string& instance, const std::string& scope = {}) {
        Command({"SET", SharedKey(Prefix(scope), "alive:", instance), "1"});
    }
    static std::string Command(const std::vector<std::string>& words) {
        redisContext* c = redisConnect("127.0.0.1", _redis->Port());
        if (!c || c->err) return "unreachable";
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (const auto& w : words) {
            argv.push_back(w.data());
            lengths.push_back(w.size());
        }
        auto* reply = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data()));
        std::string text = reply && reply->type == REDIS_REPLY_STRING ? std::string(reply->str, reply->len) : "";
        freeReplyObject(reply);
        redisFree(c);
        return text;
    }
    static keelwright::testing::RedisFixture* _redis;
};

keelwright::testing::RedisFixture* RedisMatchQueueTest::_redis = nullptr;

QueueEntry Ranked(uint64_t id, int32_t rating, double at, GameMode mode = GameMode::Classic) {
    return QueueEntry{id, mode, MatchType::Ranked, rating, at};
}
QueueEntry Signed(uint64_t id, const std::string& account, int32_t rating, double at) {
    return QueueEntry{.player = id, .type = MatchType::Ranked, .rating = rating, .joinedAt = at, .accountId = account};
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

// One account waiting on two instances at once (signed in twice) never meets itself, and is seated in
// one battle: the pairing writes the seats, and the other request is taken out and named apart with
// that battle.
TEST_F(RedisMatchQueueTest, AnAccountQueuedOnTwoInstancesNeverMeetsItselfAndHoldsOneSeat) {
    auto north = Queue("north");
    auto south = Queue("south");
    ASSERT_TRUE(north && south);
    north->Add(Signed(1, "acct-ann", 1000, 0));
    south->Add(Signed(1, "acct-ann", 1000, 0.5));
    for (double at : {1.0, 30.0, 90.0}) {
        EXPECT_TRUE(north->Pair(at).empty()) << at;
        EXPECT_TRUE(north->TakeSeated().empty()) << at;
    }
    south->Add(Signed(2, "acct-bob", 1004, 91));
    const auto pairs = north->Pair(92);
    ASSERT_EQ(pairs.size(), 1u);
    const auto& [first, second] = pairs[0];
    EXPECT_EQ(first.accountId, "acct-ann");
    EXPECT_EQ(second.accountId, "acct-bob");
    EXPECT_EQ(first.battleId, second.battleId);
    EXPECT_EQ(first.battleId.size(), 32u);
    for (const char* account : {"acct-ann", "acct-bob"})
        EXPECT_EQ(Command({"GET", SharedKey(Prefix(), "seat:", account)}), first.battleId) << account;
    EXPECT_EQ(Command({"HGET", SharedKey(Prefix(), "battle:", first.battleId), "host"}), "north");
    // Ann's other request: taken out at the next pairing, with her seat.
    auto left = north->TakeSeated();
    if (left.empty()) {
        EXPECT_TRUE(north->Pair(93).empty());
        left = north->TakeSeated();
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].accountId, "acct-ann");
    EXPECT_EQ(left[0].battleId, first.battleId);
    EXPECT_NE(left[0].instance, first.instance);
    EXPECT_EQ(north->Count(GameMode::Classic, MatchType::Ranked), 0u);
    // Once the battle is over (its record ended), the account may be paired again.
    Command({"HSET", SharedKey(Prefix(), "battle:", first.battleId), "host", ""});
    south->Add(Signed(3, "acct-ann", 1000, 100));
    north->Add(Signed(4, "acct-eve", 1000, 100));
    EXPECT_EQ(north->Pair(101).size(), 1u);
}

// A queue entry names its instance: while that instance's liveness is gone the entry is never paired,
// and once it has been gone a while it is taken out; an instance back in time is paired as before.
TEST_F(RedisMatchQueueTest, AnEntryOfAGoneInstanceIsNeverPaired) {
    auto north = Queue("north", {}, {}, false);
    auto south = Queue("south");
    ASSERT_TRUE(north && south);
    north->Add(Signed(1, "acct-ghost", 1000, 0));
    south->Add(Signed(1, "acct-ann", 1000, 0));
    for (double at : {1.0, 50.0}) EXPECT_TRUE(south->Pair(at).empty()) << at;
    EXPECT_EQ(south->Count(GameMode::Classic, MatchType::Ranked), 2u);
    Announce("north");  // it was only slow
    EXPECT_EQ(south->Pair(51).size(), 1u);

    north->Add(Signed(2, "acct-ghost", 1000, 60));
    Command({"DEL", SharedKey(Prefix(), "alive:", "north")});  // and now it is gone for good
    south->Add(Signed(2, "acct-bob", 1000, 60));
    EXPECT_TRUE(south->Pair(61).empty());
    EXPECT_TRUE(south->Pair(300).empty());
    EXPECT_EQ(south->Count(GameMode::Classic, MatchType::Ranked), 1u);  // the ghost's entry went
}

// Redis lost the queue (a restart without persistence): once a queue reaches it again, its own
// waiting players are added back with their waiting time, so they are paired as before.
TEST_F(RedisMatchQueueTest, WaitingPlayersAreAddedAgainAfterRedisLostThem) {
    auto north = Queue("north");
    auto south = Queue("south");
    ASSERT_TRUE(north && south);
    north->Add(Signed(1, "acct-ann", 1000, 0));
    south->Add(Signed(1, "acct-bob", 1900, 0));
    Command({"FLUSHALL"});
    Command({"CLIENT", "KILL", "TYPE", "normal"});
    Announce("north");
    Announce("south");
    EXPECT_EQ(north->Count(GameMode::Classic, MatchType::Ranked), 0u);  // the link is made again
    EXPECT_TRUE(north->Pair(1).empty());                                // too far apart yet
    EXPECT_TRUE(south->Pair(1).empty());
    EXPECT_EQ(north->Count(GameMode::Classic, MatchType::Ranked), 2u);
    const auto pairs = south->Pair(100);  // the gap widened with the time they waited
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first.joinedAt, 0.0);
}

TEST_F(RedisMatchQueueTest, RefusesARedisItCannotReach) {
    EXPECT_FALSE(RedisMatchQueue::Open("127.0.0.1", 1, "lone"));
}

}  // namespace
