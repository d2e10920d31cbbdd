// The matchmakers' status sequences, time limits and fallbacks, on a manual clock with transports
// and sign-in replies written by the test.
#include <gtest/gtest.h>

#include <map>

#include "FakeTransport.h"
#include "ScriptedHttp.h"
#include "support/FakeCloud.h"
#include "core/Clock.h"
#include "core/NetworkSettings.h"
#include "network/FirebaseMatchmaker.h"
#include "network/FirebaseRooms.h"
#include "network/MatchmakingService.h"
#include "core/ServiceRegistry.h"
#include "network/NetworkRunner.h"
#include "network/OfflineMatchmaker.h"
#include "network/WebSocketMatchmaker.h"

namespace keelwright::test {
namespace {

// The mode is fixed to Extreme so that tests can see it carried through from request to ticket.
MatchRequest Request(MatchType type, int32_t trophies = 300) {
    MatchRequest r;
    r.playerName = "Ann";
    r.profileKey = "profile-key";
    r.trophies = trophies;
    r.mode = static_cast<int32_t>(GameMode::Extreme);
    r.type = static_cast<int32_t>(type);
    return r;
}

// Builds the server's answer. Slots count from 0, so 0 and 1 are the two seats; tests pass 2 or an
// empty session to make an answer that must be ignored.
NetMessage Found(std::string session, int32_t slot) {
    MatchFoundPayload p;
    p.sessionId = std::move(session);
    p.opponentName = "Bob";
    p.opponentTrophies = 420;
    p.seed = 77;
    p.slot = slot;
    return NetMessage::Make(NetMessage::MatchFound, p);
}

struct Matchmaking : ::testing::Test {
    ScopedServices fresh;  // first: the network pump, settings and clock below are this test's own
    ScopedManualClock time;
    FakeCloud fake;
    // These three are aliases into `fake`, which therefore has to be declared above them. Moving
    // out of `cloud` empties fake.connection as well.
    ScriptedHttp& http = fake.http;
    std::map<std::string, std::string>& prefs = fake.prefs;
    std::unique_ptr<FirebaseConnection>& cloud = fake.connection;
    std::shared_ptr<FakeTransport> transport;
    int transportsMade = 0;
    // Run ticks whatever is held here. A matchmaker that gives up on the server replaces it
    // through links.adopt, so comparing it with the original shows whether a fallback took over.
    std::shared_ptr<IMatchmaker> active;  // what the service would hold
    std::vector<std::string> statuses;
    std::optional<MatchTicket> ticket;
    bool signInStalled = false;  // the sign-in makes no progress (a slow service)

    void SetUp() override { fake.SigningUp("secret-token"); }

    // Each transport the matchmaker asks for overwrites `transport`, so a test that starts a
    // second search must copy the first pointer beforehand. The cloud connection is passed as a
    // raw pointer and stays owned by the fixture.
    std::shared_ptr<WebSocketMatchmaker> Server(bool withCloud = true) {
        WebSocketMatchmaker::Links links;
        links.newTransport = [this] {
            ++transportsMade;
            transport = std::make_shared<FakeTransport>();
            return transport;
        };
        links.cloud = withCloud ? cloud.get() : nullptr;
        links.serverUrl = "ws://127.0.0.1:9/keel";
        links.adopt = [this](std::shared_ptr<IMatchmaker> m) { active = std::move(m); };
        auto m = std::make_shared<WebSocketMatchmaker>(std::move(links));
        active = m;
        return m;
    }
    void Find(IMatchmaker& m, MatchType type) {
        m.Find(
            Request(type), [this](MatchTicket t) { ticket = std::move(t); },
            [this](const std::string& s) { statuses.push_back(s); });
    }
    // Frames of `dt` seconds: routines, then the active search.
    void Run(double seconds, float dt = 0.05f) {
        // Run(0.1) gives two frames, at t = 0 and 0.05. The small tolerance keeps a sum that
        // rounds to just under `seconds` from adding another.
        for (double t = 0; t < seconds - 1e-6; t += dt) {
            time.clock.Advance(dt);
            if (!signInStalled) cloud->Routines().Tick();
            // The copy keeps the matchmaker alive for the whole call, because its own Tick may
            // adopt a fallback and so overwrite `active`.
            if (auto a = active) a->Tick(dt);
        }
    }
};

TEST_F(Matchmaking, OfflineSearchFindsABotWithinItsWindow) {
    auto m = std::make_shared<OfflineMatchmaker>(false);
    active = m;
    Find(*m, MatchType::Casual);
    EXPECT_EQ(statuses, std::vector<std::string>{MatchmakingText::Searching});
    // Thirteen frames pass without a ticket and the next twenty must bring one, so the bot's
    // arrival is held between 0.65 and 1.65 seconds.
    Run(0.65);
    EXPECT_FALSE(ticket);
    Run(1.0);
    ASSERT_TRUE(ticket);
    EXPECT_FALSE(m->IsSearching());
    EXPECT_EQ(ticket->kind, OpponentKind::Bot);
    EXPECT_EQ(ticket->mode, GameMode::Extreme);
    EXPECT_EQ(statuses.back(), MatchmakingText::Found);
}

TEST_F(Matchmaking, TheSameTickAndTrophiesGiveTheSameBotAndSeed) {
    std::vector<MatchTicket> found;
    for (int i = 0; i < 2; ++i) {
        // The tick count is set again for each pass, so both searches start from the same tick and
        // trophies, which is what makes bot and seed repeatable.
        time.clock.tickCount = 123456;
        auto m = std::make_shared<OfflineMatchmaker>(true);
        m->Find(Request(MatchType::Casual, 800), [&](MatchTicket t) { found.push_back(std::move(t)); }, {});
        // One tick as long as the fallback delay completes the search. The empty status callback
        // shows that a caller may leave it out.
        m->Tick(OfflineMatchmaker::FallbackSeconds);
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].seed, found[1].seed);
    EXPECT_EQ(found[0].opponentName, found[1].opponentName);
}

TEST_F(Matchmaking, CasualServerSearchFallsBackToABotAfterTheHumanWait) {
    auto m = Server();
    Find(*m, MatchType::Casual);
    // A casual search needs no sign-in, so the transport already exists when Find returns, before
    // any frame has run.
    EXPECT_EQ(transport->url, "ws://127.0.0.1:9/keel");
    transport->connected = true;
    Run(0.1);
    ASSERT_EQ(transport->SentTypes(), std::vector<std::string>{"queue_join"});
    EXPECT_EQ(transport->sent[0].Read<MatchRequest>()->idToken, "");
    // No opponent is delivered, so the wait runs out; the matchmaker then closes its transport and
    // hands the search to a bot.
    Run(NetworkSettings::Current().HumanWaitSeconds);
    EXPECT_TRUE(transport->closed);
    EXPECT_NE(active, m);  // the fallback took over
    // The fallback finds its bot far sooner than the plain offline search, which is still looking
    // after 0.65 seconds.
    Run(0.2);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->kind, OpponentKind::Bot);
    // Searching appears twice: first when the queue was joined, then from the fallback, which
    // reports its own Searching and Found.
    EXPECT_EQ(statuses, (std::vector<std::string>{MatchmakingText::Connecting, MatchmakingText::Searching,
                                                  MatchmakingText::NoPlayersNearby, MatchmakingText::Searching,
                                                  MatchmakingText::Found}));
}

TEST_F(Matchmaking, CasualServerThatClosesFallsBackAtOnce) {
    auto m = Server();
    Find(*m, MatchType::Casual);
    // The link drops before it ever connected. Status 0 is Connecting, so the reason for the
    // fallback is expected at index 1.
    transport->Drop();
    Run(0.2);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(statuses[1], MatchmakingText::ServerUnavailable);
}

TEST_F(Matchmaking, RankedSignsInSendsTheTokenOnceAndHandsOverTheTransport) {
    auto m = Server();
    Find(*m, MatchType::Ranked);
    // Ranked play signs in first and opens a transport only afterwards, so frames must run before
    // `transport` can be used.
    Run(0.1);
    ASSERT_TRUE(transport);
    transport->connected = true;
    Run(0.1);
    ASSERT_EQ(transport->SentTypes(), std::vector<std::string>{"queue_join"});
    const auto join = transport->sent[0].Read<MatchRequest>();
    EXPECT_EQ(join->idToken, "secret-token");
    EXPECT_EQ(join->profileKey, "profile-key");
    EXPECT_EQ(join->protocol, 3);
    // Unusable answers are ignored and the search goes on.
    transport->Deliver(Found("s1", 2));
    // The answer above names slot 2, beyond the two seats; this one has an empty session, and the
    // next carries a payload that does not parse.
    transport->Deliver(Found("", 0));
    transport->Deliver(NetMessage{"match_found", "not json", 0});
    EXPECT_TRUE(m->IsSearching());
    // The wire's slot 1 is the second seat, so the ticket must say PlayerSlot::Two.
    transport->Deliver(Found("s1", 1));
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->kind, OpponentKind::Human);
    EXPECT_EQ(ticket->type, MatchType::Ranked);
    EXPECT_EQ(ticket->localSlot, PlayerSlot::Two);
    EXPECT_EQ(ticket->sessionId, "s1");
    EXPECT_EQ(ticket->opponentTrophies, 420);
    // Found sets no colour, so the ticket has to carry the default one.
    EXPECT_EQ(ticket->opponentColorHex, "#FF816A");
    EXPECT_EQ(ticket->transport, transport);
    // The link changes hands while open: the ticket now holds it, and it stays registered with the
    // runner exactly once so that it goes on being pumped for the match.
    EXPECT_FALSE(transport->closed);
    EXPECT_EQ(NetworkRunner::Transports(), std::vector<INetTransport*>{transport.get()});
    const size_t shown = statuses.size();
    transport->Drop();  // no longer the matchmaker's
    Run(1);
    EXPECT_EQ(statuses.size(), shown);
    EXPECT_EQ(statuses, (std::vector<std::string>{MatchmakingText::SigningIn, MatchmakingText::Connecting,
                                                  MatchmakingText::SearchingRanked, MatchmakingText::Found}));
}

TEST_F(Matchmaking, AnOpponentNameFromTheServerIsCleanedBeforeItIsShown) {
    auto m = Server();
    Find(*m, MatchType::Casual);
    ASSERT_TRUE(transport);
    transport->connected = true;
    Run(0.1);
    MatchFoundPayload p;
    p.sessionId = "s1";
    p.slot = 0;
    p.opponentName = "\u202E" "evil\u200B" + std::string(300, 'x');
    transport->Deliver(NetMessage::Make(NetMessage::MatchFound, p));
    ASSERT_TRUE(ticket);
    // The direction override and the zero-width space are dropped and the rest is cut to 20
    // characters: 4 from "evil" and 16 of the 300 x's.
    EXPECT_EQ(ticket->opponentName, "evil" + std::string(16, 'x'));
}

TEST_F(Matchmaking, RankedStopsWithoutABotOnEveryFailure) {
    // Each act receives the fixture as an argument and runs once the search has joined the queue;
    // `status` is the last text the player must then see.
    struct Case {
        const char* name;
        std::function<void(Matchmaking&)> act;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"server error with a message",
         [](Matchmaking& t) { t.transport->Deliver(NetMessage::Make(NetMessage::Error, ErrorPayload{"Full"})); }, "Full"},
        {"server error without one", [](Matchmaking& t) { t.transport->Deliver(NetMessage{"error", "{}", 0}); },
         MatchmakingText::QueueRejected},
        {"connection closed", [](Matchmaking& t) { t.transport->Drop(); }, MatchmakingText::RankedUnavailable},
        {"110 seconds in the queue", [](Matchmaking& t) { t.Run(WebSocketMatchmaker::QueueSeconds); },
         MatchmakingText::NoRankedPlayers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the previous results are cleared here, while Server and
        // Find replace the matchmaker and the transport.
        statuses.clear();
        ticket.reset();
        auto m = Server();
        Find(*m, MatchType::Ranked);
        Run(0.1);
        transport->connected = true;
        Run(0.1);
        c.act(*this);
        EXPECT_EQ(statuses.back(), c.status);
        EXPECT_FALSE(m->IsSearching());
        // A casual fallback delivers its bot within 0.2 seconds, so a full second would be enough
        // to expose one that was started by mistake.
        Run(1);
        EXPECT_FALSE(ticket);
        EXPECT_EQ(active, m);  // never a fallback
        EXPECT_TRUE(NetworkRunner::Transports().empty());
    }
}

TEST_F(Matchmaking, RankedWithoutCloudSettingsOrTokenFailsSignIn) {
    auto m = Server(false);
    Find(*m, MatchType::Ranked);
    // Without a cloud connection the refusal comes from within Find itself, before SigningIn is
    // ever shown.
    EXPECT_EQ(statuses, std::vector<std::string>{MatchmakingText::SignInFailed});
    EXPECT_EQ(transportsMade, 0);

    statuses.clear();
    // Here sign-in does start, so SigningIn is reported first and the refused request ends the
    // search after it. No transport may be opened in either case.
    http.script = [](const CloudRequest&) { return ScriptedReply{400, "{}"}; };
    auto n = Server();
    Find(*n, MatchType::Ranked);
    Run(0.5);
    EXPECT_EQ(statuses, (std::vector<std::string>{MatchmakingText::SigningIn, MatchmakingText::SignInFailed}));
    EXPECT_EQ(transportsMade, 0);
}

TEST_F(Matchmaking, SlowSignInRunsIntoTheTwelveSecondLimitAndItsLateResultIsIgnored) {
    http.script = [](const CloudRequest&) { return std::optional<ScriptedReply>{}; };  // answers late
    // With the routines frozen, only the matchmaker's own Tick can notice that time has run out.
    signInStalled = true;
    auto m = Server();
    Find(*m, MatchType::Ranked);
    // 11.9 seconds must still be searching and 12.1 must not, which brackets the limit from both
    // sides.
    Run(11.9);
    EXPECT_TRUE(m->IsSearching());
    Run(0.2);
    EXPECT_EQ(statuses.back(), MatchmakingText::RankedUnavailable);
    ASSERT_FALSE(http.calls.empty());
    // The pending request is now completed with a usable token and the routines are released. The
    // search has already ended, so no transport may be opened and no third status may follow
    // SigningIn and RankedUnavailable.
    http.calls[0]->done = true;
    http.calls[0]->status = 200;
    http.calls[0]->body = R"({"localId":"u1","idToken":"late","refreshToken":"r"})";
    signInStalled = false;
    Run(1);
    EXPECT_EQ(transportsMade, 0);
    EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(Matchmaking, CancelSendsQueueCancelOnlyOnceConnected) {
    auto m = Server();
    Find(*m, MatchType::Casual);
    // Kept because the second search below replaces `transport`.
    auto before = transport;
    m->Cancel();
    // The queue was never joined, so there is nothing to cancel on the server and closing the link
    // is enough.
    EXPECT_TRUE(before->sent.empty());
    EXPECT_TRUE(before->closed);

    auto n = Server();
    Find(*n, MatchType::Casual);
    transport->connected = true;
    Run(0.1);
    auto queued = transport;
    n->Cancel();
    EXPECT_EQ(queued->SentTypes(), (std::vector<std::string>{"queue_join", "queue_cancel"}));
    EXPECT_TRUE(queued->closed);
    EXPECT_TRUE(NetworkRunner::Transports().empty());
    Run(5);
    EXPECT_FALSE(ticket);
}

TEST_F(Matchmaking, QuickRoomWithoutARivalEndsWithABot) {
    // Every request of the room fails: the room gives up and a bot stands in, without its message.
    http.script = [](const CloudRequest&) { return ScriptedReply{500, ""}; };
    // The room client takes over the connection, which leaves `cloud` empty. Run dereferences it,
    // so this test steps the clock, the rooms and the active search in a loop of its own.
    RoomClient rooms(std::move(cloud), [] { return RoomProfile{"Ann", "classic_navy"}; });
    auto m = std::make_shared<FirebaseMatchmaker>(rooms, [this](std::shared_ptr<IMatchmaker> f) { active = std::move(f); });
    active = m;
    Find(*m, MatchType::Casual);
    // At most 400 frames of 0.05 seconds, or 20 seconds of game time, so a search that never ends
    // fails the check below instead of hanging.
    for (int i = 0; i < 400 && !ticket; ++i) {
        time.clock.Advance(0.05);
        rooms.Tick();
        if (auto a = active) a->Tick(0.05f);
    }
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->kind, OpponentKind::Bot);
    EXPECT_EQ(statuses, (std::vector<std::string>{MatchmakingText::LookingOnline, MatchmakingText::Searching,
                                                  MatchmakingText::Found}));
}

TEST(MatchmakingService, RankedNeedsAServerAndOtherTypesMeetTheComputer) {
    ScopedManualClock time;
    // An address made only of spaces must count as no server, which turns ranked away at once and
    // leaves no search running.
    NetworkSettings::Current().ServerUrl = "  ";
    std::vector<std::string> statuses;
    std::optional<MatchTicket> ticket;
    auto status = [&](const std::string& s) { statuses.push_back(s); };
    MatchmakingService::Find(1, 1, [&](MatchTicket t) { ticket = t; }, status);
    EXPECT_EQ(statuses, std::vector<std::string>{MatchmakingText::RankedUnavailable});
    EXPECT_FALSE(MatchmakingService::IsSearching());

    statuses.clear();
    // With no rooms installed the search goes straight to the offline bot, so LookingOnline must
    // not appear among the statuses.
    FirebaseRooms::Install(nullptr);
    MatchmakingService::HookTicks();
    MatchmakingService::HookTicks();  // once only
    MatchmakingService::Find(0, 3, [&](MatchTicket t) { ticket = t; }, status);  // practice
    EXPECT_TRUE(MatchmakingService::IsSearching());
    // The service is driven only through the runner here, so the search advances because HookTicks
    // was called. Forty frames make 2 seconds, longer than the offline search takes.
    for (int i = 0; i < 40 && !ticket; ++i) NetworkRunner::Tick(0.05f);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->kind, OpponentKind::Bot);
    EXPECT_EQ(statuses, (std::vector<std::string>{MatchmakingText::Searching, MatchmakingText::Found}));
    // The service and its settings are shared by the whole process and this test has no
    // ScopedServices, so it ends the search and empties the address by hand.
    MatchmakingService::Cancel();
    NetworkSettings::Current().ServerUrl.clear();
}

}  // namespace
}  // namespace keelwright::test
