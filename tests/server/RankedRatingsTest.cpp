#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "MatchQueue.h"
#include "MatchServer.h"
#include "PostgresRatingStore.h"
#include "RatingTestSupport.h"
#include "ServerTestSupport.h"
#include "ServiceFixtures.h"
#include "profile/TrophyRules.h"

using namespace keelwright;
using namespace keelwright::testing;
using namespace std::chrono_literals;

namespace {

// What the server sent, from whichever thread sent it.
struct SafeLinks final : IServerLinks {
    mutable std::mutex lock;
    std::map<uint64_t, std::vector<NetMessage>> sent;
    void Send(uint64_t conn, const NetMessage& m) override {
        std::lock_guard hold(lock);
        sent[conn].push_back(m);
    }
    void Close(uint64_t) override {}
    std::optional<NetMessage> Last(uint64_t conn, std::string_view type) const {
        std::lock_guard hold(lock);
        const auto it = sent.find(conn);
        if (it == sent.end()) return std::nullopt;
        for (auto m = it->second.rbegin(); m != it->second.rend(); ++m)
            if (m->type == type) return *m;
        return std::nullopt;
    }
};

// "token-NAME" signs in as "acct-NAME".
struct SignIn final : ITokenVerifier {
    void Verify(const std::string& token, std::function<void(TokenCheck)> done) override {
        done({TokenCheck::Status::Valid, "acct-" + token.substr(6)});
    }
};

// One server instance and the players connected to it.
struct Instance {
    explicit Instance(IRatingStore& store) : server(ServerSettings{}, links, store, queue, &signIn) {}

    void Join(uint64_t conn, const std::string& name) {
        ASSERT_TRUE(server.OnOpen(conn, now));
        Say(conn, JoinOf(name, GameMode::Classic, MatchType::Ranked, "token-" + name));
    }
    void Say(uint64_t conn, const NetMessage& m) {
        now += 0.05;
        server.OnText(conn, m.Encode(), now);
    }
    // The two players joined, paired (their ratings are read on another thread) and placed.
    void Pair(const std::string& one, const std::string& two) {
        Join(1, one);
        Join(2, two);
        ASSERT_TRUE(Eventually([&] {
            now += 0.05;
            server.Tick(now);
            return links.Last(1, NetMessage::MatchFound) && links.Last(2, NetMessage::MatchFound);
        }));
        Say(1, FleetOf(RandomLayout(11)));
        Say(2, FleetOf(RandomLayout(22)));
    }
    MatchSnapshot LastSnapshot(uint64_t conn) const {
        const auto m = links.Last(conn, NetMessage::Snapshot);
        auto s = m ? SnapshotIn(*m) : std::nullopt;
        return s ? *s : MatchSnapshot{};
    }
    std::string LastError(uint64_t conn) const {
        const auto m = links.Last(conn, NetMessage::Error);
        return m ? m->Read<ErrorPayload>()->message : "";
    }

    SafeLinks links;
    SignIn signIn;
    MemoryMatchQueue queue;
    MatchServer server;
    double now = 0.0;
};

const int32_t Win = TrophyRules::Delta(1000, 1000, true);
const int32_t Loss = TrophyRules::Delta(1000, 1000, false);

// The same account ended two battles on two instances, both paired at 1000: a result written as
// the rating read at pairing plus its change would lose the first battle's trophies.
TEST(RankedRatings, TwoResultsComputedFromTheSameEarlierRatingBothCount) {
    MemoryRatingStore store;
    store.SaveResult("acct-ann", 1000, "acct-bob", 1000);
    store.SaveResult("acct-cy", 1000, "acct-ann", 1000);
    Instance north(store), south(store);
    north.Pair("ann", "bob");
    south.Pair("ann", "cy");
    north.Say(2, NetMessage::Make(NetMessage::Leave));
    south.Say(2, NetMessage::Make(NetMessage::Leave));
    EXPECT_EQ(store.Load("acct-ann"), 1000 + 2 * Win);
    EXPECT_EQ(store.Load("acct-bob"), 1000 + Loss);
    EXPECT_EQ(store.Load("acct-cy"), 1000 + Loss);
    // Each battle reports the rating as stored after it.
    EXPECT_EQ(north.LastSnapshot(1).rating, 1000 + Win);
    EXPECT_EQ(south.LastSnapshot(1).rating, 1000 + 2 * Win);
    EXPECT_EQ(south.LastSnapshot(1).ratingDelta, Win);
}

// The store is down when the battle ends: the players see the result and the change at once (never
// "no rating"), /healthz says what waits, and once the store takes the result they see the rating
// as stored (here higher: another battle of Ann's was stored meanwhile).
TEST(RankedRatings, APendingResultShowsTheChangeAndThenTheStoredRating) {
    GatedStore store;
    store.inner.SaveResult("acct-ann", 1000, "acct-bob", 1000);
    Instance host(store);
    host.Pair("ann", "bob");
    store.down = true;
    store.inner.SaveResult("acct-ann", 1100, "acct-bob", 1000);
    host.Say(2, NetMessage::Make(NetMessage::Leave));
    const MatchSnapshot over = host.LastSnapshot(1);
    EXPECT_EQ(over.phase, MatchPhase::Over);
    EXPECT_EQ(over.rating, 1000 + Win);
    EXPECT_EQ(over.ratingDelta, Win);
    EXPECT_TRUE(Eventually([&] {
        return host.server.ServicesHealth() ==
               std::pair<bool, std::string>{false, "gated: unreachable\nratings waiting: 1\n"};
    })) << host.server.ServicesHealth().second;

    store.down = false;
    ASSERT_TRUE(Eventually([&] { return host.LastSnapshot(1).rating == 1100 + Win; }));
    EXPECT_EQ(host.LastSnapshot(1).ratingDelta, Win);
    EXPECT_EQ(host.LastSnapshot(1).phase, MatchPhase::Over);
    EXPECT_EQ(store.inner.Load("acct-ann"), 1100 + Win);
    EXPECT_EQ(store.inner.Load("acct-bob"), 1000 + Loss);
    EXPECT_TRUE(Eventually([&] {
        return host.server.ServicesHealth() == std::pair<bool, std::string>{true, "gated: connected\n"};
    })) << host.server.ServicesHealth().second;
}

class RankedRatingsOnPostgres : public ::testing::Test {
protected:
    static void SetUpTestSuite() { _postgres = new PostgresFixture(); }
    static void TearDownTestSuite() {
        delete _postgres;
        _postgres = nullptr;
    }
    void SetUp() override {
        if (!_postgres->Ready()) GTEST_SKIP() << _postgres->Why();
    }
    static PostgresFixture* _postgres;
};

PostgresFixture* RankedRatingsOnPostgres::_postgres = nullptr;

// The database stops answering (its processes stopped, sockets open) in the middle of a ranked
// battle: a ranked request is answered in its time (refused for a player the instance never saw),
// the battle's end goes out at once with the change, its players match again with the ratings the
// instance knows, and the result is stored once the database goes on.
TEST_F(RankedRatingsOnPostgres, APausedDatabaseHoldsUpNeitherTheQueueNorTheBattle) {
    auto store = PostgresRatingStore::Open(_postgres->Url());
    ASSERT_TRUE(store);
    Instance host(*store);
    host.Pair("paused-ann", "paused-bob");
    const auto first = host.links.Last(1, NetMessage::MatchFound)->Read<MatchFoundPayload>()->sessionId;
    _postgres->Pause();
    host.Join(3, "paused-cy");
    const bool answered = Eventually([&] { return !host.LastError(3).empty(); });
    host.Say(2, NetMessage::Make(NetMessage::Leave));
    const MatchSnapshot over = host.LastSnapshot(1);
    const bool degraded = Eventually([&] { return !host.server.ServicesHealth().first; });
    host.Say(1, JoinOf("paused-ann", GameMode::Classic, MatchType::Ranked, "token-paused-ann"));
    host.Say(2, JoinOf("paused-bob", GameMode::Classic, MatchType::Ranked, "token-paused-bob"));
    const bool again = Eventually([&] {
        host.now += 0.05;
        host.server.Tick(host.now);
        const auto found = host.links.Last(1, NetMessage::MatchFound);
        return found && found->Read<MatchFoundPayload>()->sessionId != first;
    });
    _postgres->Resume();
    EXPECT_TRUE(answered);
    EXPECT_EQ(host.LastError(3), MatchServer::RatingsUnavailableMessage);
    EXPECT_EQ(over.phase, MatchPhase::Over);
    EXPECT_EQ(over.rating, TrophyRules::Delta(0, 0, true));
    EXPECT_TRUE(degraded);
    EXPECT_TRUE(again) << host.LastError(1);
    EXPECT_EQ(host.links.Last(2, NetMessage::MatchFound)->Read<MatchFoundPayload>()->opponentTrophies, over.rating);
    EXPECT_TRUE(Eventually([&] { return store->Load("acct-paused-ann", SoonEnough()) == over.rating; }, 60s));
    EXPECT_TRUE(Eventually([&] { return host.server.ServicesHealth().first; }));
}

// After a restart of the database, the connections the server holds are dead though they look
// open: the next ranked requests are queued and paired all the same.
TEST_F(RankedRatingsOnPostgres, TheFirstRankedRequestsAfterADatabaseRestartArePaired) {
    auto store = PostgresRatingStore::Open(_postgres->Url());
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->Load("acct-restart-ann", SoonEnough()));
    ASSERT_TRUE(_postgres->Restart());
    Instance host(*store);
    host.Pair("restart-ann", "restart-bob");
    EXPECT_EQ(host.LastError(1), "");
    EXPECT_EQ(host.LastError(2), "");
}

}  // namespace
