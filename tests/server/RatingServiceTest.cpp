#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <future>

#include "RatingService.h"
#include "RatingStoreCases.h"
#include "RatingTestSupport.h"
#include "RedisRatingOutbox.h"
#include "RedisReply.h"
#include "ServiceFixtures.h"

using namespace keelwright;
using namespace keelwright::testing;
using namespace std::chrono_literals;

namespace {

int64_t MsAgo(std::chrono::seconds ago) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               (std::chrono::system_clock::now() - ago).time_since_epoch())
        .count();
}

TEST(RatingOutbox, ResultsReadBackAsTheyWerePutAndOddTextIsRefused) {
    const BattleResult result = ResultOf("b1", "x'); DROP --", -18, "b\n\"c\"", 25, 7);
    const auto back = RedisRatingOutbox::Decode(RedisRatingOutbox::Encode(result, 1234));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first.battleId, "b1");
    EXPECT_EQ(back->first.epoch, 7u);
    EXPECT_EQ(back->first.accounts, result.accounts);
    EXPECT_EQ(back->first.deltas, result.deltas);
    EXPECT_EQ(back->second, 1234);
    for (const char* odd : {"", "[]", "{", "null", R"({"battle":"b","epoch":1,"accounts":["a"],"deltas":[1,2],"put":1})",
                            R"({"battle":"b","epoch":-1,"accounts":["a","b"],"deltas":[1,2],"put":1})",
                            R"({"battle":"","epoch":1,"accounts":["a","b"],"deltas":[1,2],"put":1})",
                            R"({"battle":"b","epoch":1,"accounts":["a","b"],"deltas":[1,9999999],"put":1})",
                            R"({"battle":"b","epoch":1,"accounts":["a","b"],"deltas":[1,null],"put":1})"})
        EXPECT_FALSE(RedisRatingOutbox::Decode(odd)) << odd;
}

// A result the store keeps refusing is tried again, and the results after it are stored meanwhile.
TEST(RatingService, AResultTheStoreKeepsRefusingHoldsUpNoOther) {
    GatedStore store;
    store.refused = "refused";
    RatingService service(store);
    std::atomic<int> landed{0};
    service.Submit(ResultOf("refused", "acct-a", 25, "acct-b", -18), [&](std::array<int32_t, 2>) { ++landed; });
    service.Submit(ResultOf("fine", "acct-a", 30, "acct-c", -20), [&](std::array<int32_t, 2>) { ++landed; });
    EXPECT_TRUE(Eventually([&] { return landed == 1; }));
    EXPECT_EQ(store.inner.Load("acct-a"), 30);
    EXPECT_EQ(service.WaitingChange("acct-a"), 25);
    EXPECT_EQ(service.Check().waiting, 1u);
    store.refusing = false;
    EXPECT_TRUE(Eventually([&] { return landed == 2; }));
    EXPECT_EQ(store.inner.Load("acct-a"), 55);
}

// A player read while one of its results lands is given the result's change once: the rating read
// before the result was stored is not taken without the change, nor the one read after it with the
// change added again.
TEST(RatingService, ARatingReadAsItsResultLandsCountsTheChangeOnce) {
    for (const bool readFirst : {true, false}) {
        SCOPED_TRACE(readFirst ? "read, then the result stored" : "the result stored, then read");
        GatedStore store;
        store.inner.SaveResult("acct-a", 25, "acct-b", 40);
        RatingService service(store);
        std::promise<std::optional<int32_t>> read;
        std::atomic<bool> landed{false};
        auto submit = [&] {
            service.Submit(ResultOf("b1", "acct-a", -18, "acct-b", 20), [&](std::array<int32_t, 2>) { landed = true; });
        };
        if (readFirst) {
            // The stored rating is read (25, without the change), and the result lands meanwhile.
            store.loadHeld = true;
            service.Read("acct-a", 10s, [&](std::optional<int32_t> r) { read.set_value(r); });
            ASSERT_TRUE(Eventually([&] { return store.loadsHeld > 0; }));
            submit();
            ASSERT_TRUE(Eventually([&] { return landed.load(); }));
            store.loadHeld = false;
        } else {
            store.storeHeld = true;
            submit();
            // The result is stored (7) but its answer is on the way when the rating is read.
            ASSERT_TRUE(Eventually([&] { return store.storesHeld > 0; }));
            service.Read("acct-a", 10s, [&](std::optional<int32_t> r) { read.set_value(r); });
            ASSERT_TRUE(Eventually([&] { return store.inner.Load("acct-a") == 7; }));
            // A read that does not wait for the answer would end meanwhile (the check passes either way).
            std::this_thread::sleep_for(50ms);
            store.storeHeld = false;
        }
        auto answer = read.get_future();
        ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(answer.get(), 7);
        EXPECT_TRUE(Eventually([&] { return landed.load(); }));
    }
}

// The store stops answering: a player this instance read or stored before is given that rating
// (with the changes still waiting), so ranked play goes on; a player never seen is not.
TEST(RatingService, WhileTheStoreIsDownAPlayerSeenBeforeKeepsTheLastRating) {
    GatedStore store;
    store.inner.SaveResult("acct-ann", 1000, "acct-bob", 1000);
    RatingService service(store);
    auto read = [&](const std::string& account) {
        std::promise<std::optional<int32_t>> answer;
        auto future = answer.get_future();
        service.Read(account, 1s, [&](std::optional<int32_t> r) { answer.set_value(r); });
        EXPECT_EQ(future.wait_for(30s), std::future_status::ready) << account;
        return future.get();
    };
    EXPECT_EQ(read("acct-ann"), 1000);
    std::atomic<int> landed{0};
    service.Submit(ResultOf("first", "acct-ann", 25, "acct-bob", -18), [&](std::array<int32_t, 2>) { ++landed; });
    ASSERT_TRUE(Eventually([&] { return landed == 1; }));
    store.down = true;
    EXPECT_EQ(read("acct-ann"), 1025);
    EXPECT_EQ(read("acct-bob"), 982);
    EXPECT_EQ(read("acct-cy"), std::nullopt);
    service.Submit(ResultOf("second", "acct-ann", 30, "acct-cy", -20), [&](std::array<int32_t, 2>) { ++landed; });
    EXPECT_TRUE(Eventually([&] { return store.attempts >= 2; }));
    EXPECT_EQ(read("acct-ann"), 1055);
    store.down = false;
    ASSERT_TRUE(Eventually([&] { return landed == 2; }));
    EXPECT_EQ(read("acct-ann"), 1055);
    EXPECT_EQ(store.inner.Load("acct-ann"), 1055);
}

class RatingOutboxOnRedis : public ::testing::Test {
protected:
    void SetUp() override {
        if (!_redis.Ready()) GTEST_SKIP() << _redis.Why();
    }
    // Puts a result in the outbox as an instance did `ago`.
    void PutAsIfLong(const BattleResult& result, std::chrono::seconds ago) {
        redisContext* c = redisConnect("127.0.0.1", _redis.Port());
        ASSERT_TRUE(c && !c->err);
        const std::string value = RedisRatingOutbox::Encode(result, MsAgo(ago));
        const std::string key = RedisRatingOutbox("127.0.0.1", _redis.Port()).Key();
        RedisReply reply(redisCommand(c, "HSET %s %s %b", key.c_str(), result.battleId.c_str(),
                                      value.data(), value.size()));
        EXPECT_TRUE(reply.Ok());
        redisFree(c);
    }
    RedisFixture _redis;
};

TEST_F(RatingOutboxOnRedis, KeepsResultsUntilRemovedAndListsTheOldOnesOldestFirst) {
    RedisRatingOutbox outbox("127.0.0.1", _redis.Port());
    PutAsIfLong(ResultOf("older", "a", 1, "b", 2), 60s);
    PutAsIfLong(ResultOf("old", "a", 3, "b", 4), 30s);
    EXPECT_TRUE(outbox.Put(ResultOf("new", "c", 5, "d", 6)));
    auto ids = [](const std::vector<BattleResult>& results) {
        std::vector<std::string> out;
        for (const auto& r : results) out.push_back(r.battleId);
        return out;
    };
    EXPECT_EQ(ids(outbox.Older(15s, 10)), (std::vector<std::string>{"older", "old"}));
    EXPECT_EQ(ids(outbox.Older(15s, 1)), (std::vector<std::string>{"older"}));
    EXPECT_EQ(ids(outbox.Older(0s, 10)), (std::vector<std::string>{"older", "old", "new"}));
    outbox.Remove("older");
    EXPECT_EQ(ids(outbox.Older(0s, 10)), (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(outbox.Older(0s, 10)[1].deltas, (std::array<int32_t, 2>{5, 6}));
}

// The store is down when a battle ends: its result goes to the outbox (should this instance die,
// another stores it), and leaves it once stored, reported once.
TEST_F(RatingOutboxOnRedis, AResultTheStoreRefusesWaitsInTheOutboxUntilStored) {
    RedisRatingOutbox outbox("127.0.0.1", _redis.Port());
    GatedStore store;
    store.down = true;
    RatingService service(store);
    service.AttachOutbox(&outbox);
    std::atomic<int> landed{0};
    service.Submit(ResultOf("waits", "acct-a", 25, "acct-b", -18), [&](std::array<int32_t, 2> ratings) {
        EXPECT_EQ(ratings, (std::array<int32_t, 2>{25, 0}));
        ++landed;
    });
    EXPECT_TRUE(Eventually([&] { return outbox.Older(0s, 10).size() == 1; }));
    EXPECT_EQ(service.WaitingChange("acct-a"), 25);
    EXPECT_TRUE(Eventually([&] { return store.attempts >= 2; }));  // tried again
    store.down = false;
    EXPECT_TRUE(Eventually([&] { return landed == 1 && outbox.Older(0s, 10).empty(); }));
    EXPECT_EQ(store.inner.Load("acct-a"), 25);
    EXPECT_EQ(service.WaitingChange("acct-a"), 0);
    EXPECT_EQ(landed, 1);
}

// The store takes a result and does not answer (the database stalled mid-write): the result is in
// the outbox meanwhile, should this instance die before the store answers.
TEST_F(RatingOutboxOnRedis, AResultWhoseStoreHangsIsInTheOutboxMeanwhile) {
    RedisRatingOutbox outbox("127.0.0.1", _redis.Port());
    GatedStore store;
    store.hanging = true;
    RatingService service(store);
    service.AttachOutbox(&outbox);
    std::atomic<int> landed{0};
    service.Submit(ResultOf("hangs", "acct-a", 25, "acct-b", -18), [&](std::array<int32_t, 2>) { ++landed; });
    const bool shared = Eventually([&] { return outbox.Older(0s, 10).size() == 1; });
    const int attempts = store.attempts;
    store.hanging = false;
    EXPECT_TRUE(shared);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(Eventually([&] { return landed == 1 && outbox.Older(0s, 10).empty(); }));
    EXPECT_EQ(store.inner.Load("acct-a"), 25);
}

// An instance died with a result in the outbox: another instance stores it, once, and takes it out.
TEST_F(RatingOutboxOnRedis, ResultsLeftByAnInstanceThatDiedAreStoredByAnother) {
    PutAsIfLong(ResultOf("orphan", "acct-a", 25, "acct-b", -18), 60s);
    PutAsIfLong(ResultOf("stored-before", "acct-a", 25, "acct-b", -18), 60s);
    PutAsIfLong(ResultOf("recent", "acct-c", 25, "acct-d", -18), 0s);  // its instance may still store it
    GatedStore store;
    store.inner.Store(ResultOf("stored-before", "acct-a", 25, "acct-b", -18));
    RedisRatingOutbox outbox("127.0.0.1", _redis.Port());
    RatingService service(store);
    service.AttachOutbox(&outbox);
    EXPECT_TRUE(Eventually([&] { return outbox.Older(0s, 10).size() == 1; }));
    EXPECT_EQ(outbox.Older(0s, 10).front().battleId, "recent");
    EXPECT_EQ(store.inner.Load("acct-a"), 50);
    EXPECT_EQ(store.inner.Load("acct-c"), 0);
}

}  // namespace
