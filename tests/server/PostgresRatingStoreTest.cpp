/*
 * Runs the rating store, alone and behind the rating service, against a PostgreSQL server that one
 * fixture object provides for the whole suite. Stored ratings outlive a test, so the sharing,
 * restart and pause tests use account and battle names of their own, while the tests that need an
 * empty or older schema create separate databases. The expected ratings are running sums of the
 * changes handed in, so a lost or doubly counted result shows up as a wrong number. A test that
 * pauses the server has to resume it before it can return, or later tests would meet a stopped
 * one.
 */
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <future>
#include <thread>

#include "PostgresRatingStore.h"
#include "RatingService.h"
#include "RatingStoreCases.h"
#include "ServiceFixtures.h"

using namespace keelwright;
using keelwright::testing::ResultOf;
using keelwright::testing::SoonEnough;
using namespace std::chrono_literals;

namespace {

class PostgresRatingStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { _postgres = new keelwright::testing::PostgresFixture(); }
    static void TearDownTestSuite() {
        delete _postgres;
        _postgres = nullptr;
    }
    // Skipping here rather than in the suite set-up keeps each test body from running and gives
    // the reason with every skipped test.
    void SetUp() override {
        if (!_postgres->Ready()) GTEST_SKIP() << _postgres->Why();
    }
    // Runs statements on a connection of the test's own; false when one fails.
    static bool Sql(const std::string& url, const std::vector<std::string>& statements) {
        PGconn* db = PQconnectdb(url.c_str());
        bool ok = PQstatus(db) == CONNECTION_OK;
        // DROP DATABASE IF EXISTS raises a notice when there is nothing to drop; libpq would print
        // it to stderr.
        PQsetNoticeProcessor(db, [](void*, const char*) {}, nullptr);
        for (const auto& statement : statements) {
            if (!ok) break;
            // One PQexec per statement matters: statements sent in one string share a transaction,
            // and CREATE DATABASE refuses to run inside one.
            PGresult* r = PQexec(db, statement.c_str());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            if (!ok) ADD_FAILURE() << statement << ": " << PQerrorMessage(db);
            PQclear(r);
        }
        // PQconnectdb hands back an object even when the connection fails, so it is released on
        // that path too.
        PQfinish(db);
        return ok;
    }
    static keelwright::testing::PostgresFixture* _postgres;
};

keelwright::testing::PostgresFixture* PostgresRatingStoreTest::_postgres = nullptr;

// A value that arrives on another thread, waited for with a bound.
template <typename T>
struct Arrival {
    std::promise<T> promise;
    // Must stay declared after the promise, because members are initialised in that order and this
    // one takes its future from it.
    std::future<T> future = promise.get_future();
    bool Within(std::chrono::seconds bound) { return future.wait_for(bound) == std::future_status::ready; }
};

TEST_F(PostgresRatingStoreTest, ResultsCountOnceAndAddUp) {
    auto store = PostgresRatingStore::Open(_postgres->Url());
    ASSERT_TRUE(store);
    keelwright::testing::ExpectResultsCountOnceAndAddUp(*store, "postgres");
}

TEST_F(PostgresRatingStoreTest, SharesRatingsBetweenStoresAndTakesAccountIdsLiterally) {
    auto one = PostgresRatingStore::Open(_postgres->Url());
    auto two = PostgresRatingStore::Open(_postgres->Url());  // the tables already exist
    ASSERT_TRUE(one && two);
    // Pasted into a statement unescaped, this id would close the string literal and drop the
    // table.
    const std::string hostile = "x'); DROP TABLE ratings; --";
    EXPECT_EQ(one->Load("shared-new", SoonEnough()), 0);
    EXPECT_TRUE(one->Store(ResultOf("shared-1", hostile, 25, "shared-b", 30), SoonEnough()).Ok());
    EXPECT_EQ(two->Load(hostile, SoonEnough()), 25);
    // The same battle sent through the other store is recognised by what the database holds, and
    // the rating read below stays 25 instead of becoming 50.
    EXPECT_EQ(two->Store(ResultOf("shared-1", hostile, 25, "shared-b", 30), SoonEnough()).status,
              RatingWrite::Status::AlreadyStored);
    EXPECT_TRUE(two->Store(ResultOf("shared-2", "shared-b", -10, "shared-c", 7), SoonEnough()).Ok());
    // 30 from the first battle and -10 from the second, written through different stores.
    EXPECT_EQ(one->Load("shared-b", SoonEnough()), 20);
    EXPECT_EQ(one->Load("shared-c", SoonEnough()), 7);
    EXPECT_EQ(one->Load(hostile, SoonEnough()), 25);
    EXPECT_TRUE(one->Ping(SoonEnough()));
}

TEST_F(PostgresRatingStoreTest, RefusesADatabaseItCannotReach) {
    EXPECT_FALSE(PostgresRatingStore::Open("postgresql://kw@127.0.0.1:1/postgres?connect_timeout=2"));
}

// Instances started together on an empty database each set the tables up: none of them fails on
// the other's half-made table.
TEST_F(PostgresRatingStoreTest, InstancesStartingTogetherOnAnEmptyDatabaseAllComeUp) {
    // The clash depends on timing, so it is tried four times, each on a new database, since only
    // the first set-up of a database can collide.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "kw_together_" + std::to_string(round);
        ASSERT_TRUE(Sql(_postgres->Url(), {"DROP DATABASE IF EXISTS " + name, "CREATE DATABASE " + name}));
        constexpr int Instances = 6;
        std::vector<std::thread> starting;
        // Each thread writes its own element without a lock. A std::vector<bool> would pack the
        // flags into shared bytes and make those writes a data race.
        std::array<bool, Instances> up{};
        std::promise<void> go;
        std::shared_future<void> started = go.get_future().share();
        for (int i = 0; i < Instances; ++i)
            starting.emplace_back([&, i] {
                // Holding every thread here until all are created makes the Open calls overlap;
                // otherwise the first could finish before the last starts.
                started.wait();
                up[i] = PostgresRatingStore::Open(_postgres->Url(name)) != nullptr;
            });
        go.set_value();
        for (auto& t : starting) t.join();
        for (int i = 0; i < Instances; ++i) EXPECT_TRUE(up[i]) << "instance " << i;
    }
}

// A database made by an earlier build has a battle table without the results' changes.
TEST_F(PostgresRatingStoreTest, UpgradesTheTablesOfAnEarlierBuild) {
    ASSERT_TRUE(Sql(_postgres->Url(), {"DROP DATABASE IF EXISTS kw_earlier", "CREATE DATABASE kw_earlier"}));
    ASSERT_TRUE(Sql(_postgres->Url("kw_earlier"),
                    {"CREATE TABLE ratings (account TEXT PRIMARY KEY NOT NULL, rating INTEGER NOT NULL, "
                     "updated TIMESTAMPTZ NOT NULL DEFAULT now())",
                     "CREATE TABLE battle_results (battle TEXT PRIMARY KEY NOT NULL, "
                     "stored TIMESTAMPTZ NOT NULL DEFAULT now())",
                     "INSERT INTO ratings (account, rating) VALUES ('a', 1000), ('b', 900)",
                     "INSERT INTO battle_results (battle) VALUES ('old')"}));
    auto store = PostgresRatingStore::Open(_postgres->Url("kw_earlier"));
    ASSERT_TRUE(store);
    // The old row holds only the battle id, and that is enough to refuse the result: neither 25
    // nor -18 is added.
    EXPECT_EQ(store->Store(ResultOf("old", "a", 25, "b", -18), SoonEnough()).status,
              RatingWrite::Status::AlreadyStored);
    const RatingWrite write = store->Store(ResultOf("new", "a", 25, "b", -18), SoonEnough());
    EXPECT_EQ(write.status, RatingWrite::Status::Stored);
    // 1000 + 25 and 900 - 18. Had the refused battle counted as well, these would be 1050 and 864.
    EXPECT_EQ(write.ratings, (std::array<int32_t, 2>{1025, 882}));
}

// The server restarts between two results: the connection it dropped still looks open until a
// statement finds it dead, and that statement runs again on a new connection.
TEST_F(PostgresRatingStoreTest, ResultsOnEitherSideOfARestartAreBothStoredOnce) {
    auto store = PostgresRatingStore::Open(_postgres->Url(), 1);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Store(ResultOf("restart-1", "restart-a", 25, "restart-b", -18), SoonEnough()).status,
              RatingWrite::Status::Stored);
    ASSERT_TRUE(_postgres->Restart());
    EXPECT_EQ(store->Store(ResultOf("restart-2", "restart-a", 30, "restart-c", -20), SoonEnough()).status,
              RatingWrite::Status::Stored);
    ASSERT_TRUE(_postgres->Restart());
    EXPECT_EQ(store->Load("restart-a", SoonEnough()), 55);
    // The second battle is sent again with another opponent and other changes than before, so the
    // battle id alone decides that it is already stored.
    for (const char* battle : {"restart-1", "restart-2"})
        EXPECT_EQ(store->Store(ResultOf(battle, "restart-a", 25, "restart-b", -18), SoonEnough()).status,
                  RatingWrite::Status::AlreadyStored)
            << battle;
    // Still 25 + 30; a repeat that counted would have added another 25.
    EXPECT_EQ(store->Load("restart-a", SoonEnough()), 55);
}

// A stopped database server (its sockets open, answering nothing) holds up nothing but the ratings:
// handing a result over returns at once, a rating read gives up in its time, and the result is
// stored once the server goes on.
TEST_F(PostgresRatingStoreTest, APausedDatabaseDelaysOnlyTheRatings) {
    auto store = PostgresRatingStore::Open(_postgres->Url());
    ASSERT_TRUE(store);
    RatingService service(*store);
    Arrival<std::array<int32_t, 2>> before;
    // Stored before the pause so that the service has seen pause-a at 25 and can answer for it
    // later without the database.
    service.Submit(ResultOf("pause-0", "pause-a", 25, "pause-b", 25),
                   [&](std::array<int32_t, 2> r) { before.promise.set_value(r); });
    ASSERT_TRUE(before.Within(30s));

    _postgres->Pause();
    Arrival<std::array<int32_t, 2>> landed;
    EXPECT_FALSE(service.Submit(ResultOf("pause-1", "pause-a", 30, "pause-c", -20),
                                [&](std::array<int32_t, 2> r) { landed.promise.set_value(r); }));
    Arrival<std::optional<int32_t>> read;
    service.Read("pause-new", 500ms, [&](std::optional<int32_t> r) { read.promise.set_value(r); });
    // From here until Resume the outcomes are only kept in variables. A failing ASSERT returns
    // from the test at once and would leave the server paused for the tests after it.
    const bool answered = read.Within(20s);
    // A player seen before is given the rating it had, with the change still waiting.
    Arrival<std::optional<int32_t>> seen;
    service.Read("pause-a", 500ms, [&](std::optional<int32_t> r) { seen.promise.set_value(r); });
    const bool answeredSeen = seen.Within(20s);
    bool degraded = false;
    // Polls for up to about 10 seconds (200 times 50 ms), as the service need not notice the
    // stopped server immediately.
    for (int i = 0; i < 200 && !degraded; ++i) {
        degraded = !service.Check().reachable;
        if (!degraded) std::this_thread::sleep_for(50ms);
    }
    // A zero bound only looks whether the value is there. It is taken before Resume, so true would
    // mean a result was reported while the database was stopped.
    const bool early = landed.Within(0s);
    _postgres->Resume();
    ASSERT_TRUE(answered) << "a rating read waited for the stopped database";
    // Nothing is known about this account, so the read ends without a value instead of passing off
    // 0 as its rating.
    EXPECT_EQ(read.future.get(), std::nullopt);
    ASSERT_TRUE(answeredSeen);
    EXPECT_EQ(seen.future.get(), 55);
    EXPECT_TRUE(degraded);
    EXPECT_FALSE(early);
    ASSERT_TRUE(landed.Within(60s));
    // pause-a goes from 25 to 55, while pause-c starts at 0 and stays there, because a change of
    // -20 does not take a rating below zero.
    EXPECT_EQ(landed.future.get(), (std::array<int32_t, 2>{55, 0}));
    EXPECT_EQ(service.Check().waiting, 0u);
    Arrival<std::optional<int32_t>> after;
    service.Read("pause-a", 20s, [&](std::optional<int32_t> r) { after.promise.set_value(r); });
    ASSERT_TRUE(after.Within(30s));
    // Once stored, the change must no longer be added as a waiting one, which would give 85.
    EXPECT_EQ(after.future.get(), 55);
    EXPECT_TRUE(service.Check().reachable);
}

}  // namespace
