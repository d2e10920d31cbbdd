// Two game clients, each with its own account and cloud connection, find each other through a
// running keelwright-server after signing in to a running keelwright-cloud, and play whole battles
// through their HostedBattle runtimes (driven directly, as the battle screen would drive them).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "engine/CurlCloudHttp.h"
#include "core/Log.h"
#include "engine/Http.h"
#include "websocket/OnlineClients.h"
#include "core/ServiceRegistry.h"
#include "network/NetworkRunner.h"

namespace keelwright::test {
namespace {

struct OnlineMatch : ::testing::Test {
    ScopedServices fresh;  // first: the network pump is this test's own
    CurlCloudHttp curl;
    // Not owned: these point at locals of the test body, which must list them here before the
    // first Frame, or they are never ticked.
    std::vector<GameClient*> clients;


    // One step of the loop that a running game would provide, for all clients on this thread. HTTP
    // is polled before the cloud routines that wait on it, and the network is pumped before the
    // searches and battles. Each step passes 0.01 s and sleeps 10 ms, so game time roughly follows
    // the real clock that the servers run on.
    void Frame() {
        Http::Poll();
        for (GameClient* c : clients) c->cloud->Routines().Tick();
        NetworkRunner::Tick(0.01f);
        for (GameClient* c : clients) {
            // The copy keeps the matchmaker alive through its own Tick, even if the adopt callback
            // replaces c->search meanwhile.
            if (auto s = c->search) s->Tick(0.01f);
            if (c->battle) c->battle->Tick(0.01f);
        }
        std::this_thread::sleep_for(10ms);
    }
    // Runs frames until the condition holds or the time is up. The condition is called before
    // every frame, so one with side effects, as in PlayToTheEnd, acts once per frame.
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            Frame();
        }
        // Asks once more, since the last frame may have met the condition just as the time ran
        // out.
        return done();
    }
    // Both queue ranked, meet, and open their battles.
    void Meet(GameClient& a, GameClient& b) {
        a.Find(MatchType::Ranked);
        b.Find(MatchType::Ranked);
        ASSERT_TRUE(RunUntil([&] { return a.ticket && b.ticket; })) << a.statuses.back() << " / " << b.statuses.back();
        EXPECT_EQ(a.ticket->sessionId, b.ticket->sessionId);
        EXPECT_NE(a.ticket->localSlot, b.ticket->localSlot);
        EXPECT_EQ(a.ticket->opponentName, b.name);
        EXPECT_EQ(a.ticket->mode, GameMode::Extreme);
        // The whole list is compared, so a repeated or reordered status fails as well. Ranked play
        // shows the sign-in step first.
        EXPECT_EQ(a.statuses, (std::vector<std::string>{MatchmakingText::SigningIn, MatchmakingText::Connecting,
                                                        MatchmakingText::SearchingRanked, MatchmakingText::Found}));
        a.StartBattle();
        b.StartBattle();
    }
    // Despite its name, everyTurn is called per check of the end condition, not per turn, with a
    // count that starts at 1, and before either client acts.
    void PlayToTheEnd(GameClient& a, GameClient& b, const std::function<void(int)>& everyTurn = {}) {
        int frames = 0;
        ASSERT_TRUE(RunUntil(
            [&] {
                if (everyTurn) everyTurn(++frames);
                a.Play();
                b.Play();
                // Both must see the end, as each learns of it through its own connection.
                return a.Over() && b.Over();
            },
            120s))
            << "phase " << static_cast<int>(a.battle->State().phase) << " errors " << a.errors.size();
    }
};

TEST_F(OnlineMatch, TwoSignedInClientsPlayAWholeRankedExtremeBattleAndTheirRatingsMove) {
    Services services;
    ASSERT_GT(services.serverPort, 0);
    GameClient ann("Ann", curl, services.cloudPort, services.Url()), bob("Bob", curl, services.cloudPort, services.Url());
    clients = {&ann, &bob};
    Meet(ann, bob);
    PlayToTheEnd(ann, bob);
    const MatchSnapshot& sa = ann.battle->State();
    const MatchSnapshot& sb = bob.battle->State();
    ASSERT_GE(sa.winner, 0);
    EXPECT_EQ(sa.winner, sb.winner);
    EXPECT_FALSE(sa.forfeit);
    // The winner is a slot index and the same in both snapshots, so it is matched against Ann's
    // slot: if she sits at index 0 and the winner is 1, Bob's snapshot is the one to read.
    const MatchSnapshot& winner = sa.winner == SlotIndex(ann.ticket->localSlot) ? sa : sb;
    EXPECT_GT(winner.ratingDelta, 0);
    EXPECT_EQ(winner.rating, winner.ratingDelta);  // new accounts start at 0
    EXPECT_TRUE(ann.errors.empty() || ann.errors.size() < 5);
    // The end is final: a closed connection after it shows nothing.
    ann.battle->Dispose();
    // The condition is never true, so this simply runs frames for a full second, giving a late
    // connection error time to reach Bob.
    RunUntil([] { return false; }, 1s);
    EXPECT_TRUE(bob.errors.size() < 5);
    for (const auto& e : bob.errors) EXPECT_NE(e, HostedBattle::ConnectionLost);
}

TEST_F(OnlineMatch, ADroppedClientTakesItsSeatBackAndFinishes) {
    Services services({"--grace", "10"});
    ASSERT_GT(services.serverPort, 0);
    GameClient ann("Ann", curl, services.cloudPort, services.Url()), bob("Bob", curl, services.cloudPort, services.Url());
    clients = {&ann, &bob};
    std::vector<std::string> logged;
    // The sink receives a view, so each line is copied into a string of its own before it is kept.
    const Log::Sink before = Log::SetSink([&](LogLevel, std::string_view line) { logged.emplace_back(line); });
    Meet(ann, bob);
    bool rejoined = false;
    PlayToTheEnd(ann, bob, [&](int) {
        // Cut Ann's socket once the battle is under way.
        if (!ann.cut && ann.battle->State().phase == MatchPhase::Battle && ann.battle->State().turn >= 6) {
            // The callback runs every frame, so the flag makes sure the socket is cut only once; a
            // second cut would hit the connection that replaced it.
            ann.cut = true;
            ann.battle->Transport()->Close();
        }
        if (ann.cut && !ann.battle->Reconnecting() && !ann.battle->IsClosed()) rejoined = true;
    });
    EXPECT_TRUE(ann.cut);
    EXPECT_TRUE(rejoined);
    for (const auto& e : ann.errors) EXPECT_NE(e, HostedBattle::ConnectionLost);
    // The battle has to end with a winner by play, not because the dropped seat was given up.
    EXPECT_GE(ann.battle->State().winner, 0);
    EXPECT_FALSE(ann.battle->State().forfeit);
    // Neither the account's token nor the profile key ever reaches the log.
    Log::SetSink(before);
    // An empty token would be found at position 0 of every line, and an empty log would pass the
    // loop unchecked, so both are ruled out first.
    ASSERT_FALSE(ann.cloud->IdToken().empty());
    EXPECT_FALSE(logged.empty());
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find(ann.cloud->IdToken()), std::string::npos) << line;
        EXPECT_EQ(line.find("key-Ann"), std::string::npos) << line;
    }
}

TEST_F(OnlineMatch, ACasualSearchWithNobodyElseEndsAgainstTheComputer) {
    Services services;
    ASSERT_GT(services.serverPort, 0);
    GameClient ann("Ann", curl, services.cloudPort, services.Url());
    clients = {&ann};
    ann.Find(MatchType::Casual);
    ASSERT_TRUE(RunUntil([&] { return ann.ticket.has_value(); }, 15s));
    EXPECT_EQ(ann.ticket->kind, OpponentKind::Bot);
    // A casual search starts without the sign-in status that ranked play shows, and it searches a
    // second time after reporting that nobody is near.
    EXPECT_EQ(ann.statuses, (std::vector<std::string>{MatchmakingText::Connecting, MatchmakingText::Searching,
                                                      MatchmakingText::NoPlayersNearby, MatchmakingText::Searching,
                                                      MatchmakingText::Found}));
}

TEST_F(OnlineMatch, RankedWithoutAReachableSignInStopsWithoutABot) {
    Services services;
    ASSERT_GT(services.serverPort, 0);
    // The sign-in service is unreachable: the cloud endpoints point at a closed port.
    GameClient eve("Eve", curl, 1, services.Url());
    clients = {&eve};
    eve.Find(MatchType::Ranked);
    // No ticket is expected, so the wait is for the search to stop by itself. The missing ticket
    // then shows that no computer opponent was offered in place of a ranked one.
    ASSERT_TRUE(RunUntil([&] { return !eve.search->IsSearching(); }, 20s));
    EXPECT_FALSE(eve.ticket);
    EXPECT_EQ(eve.statuses.back(), MatchmakingText::SignInFailed);
}

}  // namespace
}  // namespace keelwright::test
