// The hosted battle over transports the test drives: snapshot order, refusals, a lost connection,
// and taking the seat back after a drop.
#include <gtest/gtest.h>

#include <map>

#include "FakeTransport.h"
#include "ScriptedHttp.h"
#include "support/FakeCloud.h"
#include "core/Clock.h"
#include "gameplay/WireJson.h"
#include "match/BattleFactory.h"
#include "network/FirebaseConnection.h"
#include "network/HostedBattle.h"
#include "network/LoopbackTransport.h"
#include "core/ServiceRegistry.h"
#include "network/NetworkRunner.h"

namespace keelwright::test {
namespace {

// The local player holds the second seat of session match-1. The rejoin tests compare against
// these values, and Seat below uses the same ones by default.
MatchTicket RankedTicket(std::shared_ptr<INetTransport> transport) {
    MatchTicket t;
    t.kind = OpponentKind::Human;
    t.mode = GameMode::Extreme;
    t.type = MatchType::Ranked;
    t.seed = 9;
    t.localSlot = PlayerSlot::Two;
    t.sessionId = "match-1";
    t.transport = std::move(transport);
    return t;
}

// The battle is the client end of a loopback pair and the test plays the server. What reaches the
// server is collected in atServer, while errors and changes record what the battle tells its
// listeners.
struct Hosted : ::testing::Test {
    ScopedServices fresh;  // first: the network pump and clock below are this test's own
    ScopedManualClock time;
    std::shared_ptr<LoopbackTransport> client, server;
    std::vector<NetMessage> atServer;
    std::vector<std::string> errors;
    int changes = 0;
    std::unique_ptr<HostedBattle> battle;
    MatchSnapshot base;

    void SetUp() override {
        LoopbackTransport::CreatePair(client, server);
        server->Received.Subscribe([this](const NetMessage& m) { atServer.push_back(m); });
    }
    // The battle has to go here and not with the fixture: Rejoining adds members, among them the
    // cloud connection the battle points to, and those of a derived class are destroyed before
    // those of its base.
    void TearDown() override { battle.reset(); }
    void Create(std::optional<HostedBattle::Rejoin> rejoin = std::nullopt, std::shared_ptr<INetTransport> t = {}) {
        MatchTicket ticket = RankedTicket(t ? t : client);
        battle = std::make_unique<HostedBattle>(ticket, BattleFactory::Build(ticket, nullptr), std::move(rejoin));
        battle->Changed.Subscribe([this] { ++changes; });
        battle->Error.Subscribe([this](const std::string& e) { errors.push_back(e); });
        // The battle's own starting state serves as the template for snapshots, so their grids fit
        // the board unless a test spoils them.
        base = battle->State();
    }
    // A complete snapshot that would be accepted if its seq is newer. The turn acts as a marker
    // that shows which snapshot was adopted.
    NetMessage Snap(int32_t seq, MatchPhase phase = MatchPhase::Battle, int32_t turn = 0) {
        MatchSnapshot s = base;
        s.phase = phase;
        s.turn = turn;
        s.seconds = 25;
        return NetMessage{"snapshot", WireJson::Text(s), seq};
    }
    void Pump() {
        // The server end goes first, then the client, so one call carries the waiting messages
        // both ways.
        server->Pump();
        client->Pump();
    }
};

TEST_F(Hosted, SendsReadyAndAdoptsOnlyNewerCompleteSnapshots) {
    Create();
    // Until the first snapshot arrives the battle shows its own placement time of 60 seconds;
    // afterwards the seconds in the snapshot count.
    EXPECT_EQ(battle->Remaining(), 60.0f);
    EXPECT_EQ(battle->State().phase, MatchPhase::Placement);
    Pump();
    ASSERT_EQ(atServer.size(), 1u);
    EXPECT_EQ(atServer[0].type, "ready");
    EXPECT_EQ(atServer[0].seq, 0);

    server->Send(Snap(0, MatchPhase::Battle, 1));  // seq 0: never
    // Numbers may be skipped: 3 is accepted straight after the start. The 2 that follows is lower
    // than the current revision and is ignored, so there is one change and not two.
    server->Send(Snap(3, MatchPhase::Battle, 3));
    server->Send(Snap(2, MatchPhase::Battle, 2));  // older: dropped
    Pump();
    EXPECT_EQ(battle->Revision(), 3);
    EXPECT_EQ(battle->State().turn, 3);
    EXPECT_EQ(battle->Remaining(), 25.0f);
    EXPECT_EQ(changes, 1);

    // Without defenses, and with grids that do not fit the board or hold values out of range: nothing changes.
    Json missing = Json::parse(Snap(4).json);
    missing.erase("defenses");
    Json wrongSize = Json::parse(Snap(4).json);
    wrongSize["size"] = 3;
    Json badMark = Json::parse(Snap(4).json);
    badMark["home"][0] = 99;
    // All the spoiled snapshots carry seq 4. If a refused one moved the revision on, the complete
    // snapshot with the same number would be dropped below and the battle would stay behind the
    // server.
    for (const Json& j : {missing, wrongSize, badMark}) server->Send(NetMessage{"snapshot", j.dump(), 4});
    server->Send(NetMessage{"snapshot", "[1,2", 4});
    Pump();
    EXPECT_EQ(battle->Revision(), 3);
    server->Send(Snap(4, MatchPhase::Battle, 4));  // the same seq, complete: adopted
    Pump();
    EXPECT_EQ(battle->Revision(), 4);
    EXPECT_EQ(changes, 2);
    // 30 seconds pass with 25 left; the remaining time stops at 0 and does not go negative.
    battle->Tick(30);
    EXPECT_EQ(battle->Remaining(), 0.0f);
}

TEST_F(Hosted, ForwardsFleetActionsAndLeaveAndShowsRefusals) {
    Create();
    FleetLayout layout;
    layout.ships.push_back(ShipPlacement{"destroyer", 1, 2, true});
    battle->Place(layout, {CardId::Airstrike});
    battle->Act(BattleAction::Fire(PlayerSlot::Two, Coord{3, 4}));
    battle->Leave();
    server->Send(NetMessage::Make(NetMessage::Error, ErrorPayload{"Invalid fleet for this battle."}));
    // An error without a message still has to show something, so the battle uses its own text,
    // Request rejected.
    server->Send(NetMessage{"error", "{}", 0});
    Pump();
    // The first of the four is the ready message sent when the battle was created; the three calls
    // follow in the order they were made.
    ASSERT_EQ(atServer.size(), 4u);
    EXPECT_EQ(atServer[1].type, "fleet");
    EXPECT_NE(atServer[1].json.find("\"Airstrike\""), std::string::npos);
    EXPECT_EQ(atServer[2].type, "action");
    EXPECT_EQ(atServer[3].type, "leave");
    EXPECT_EQ(errors, (std::vector<std::string>{"Invalid fleet for this battle.", "Request rejected"}));
}

TEST_F(Hosted, LostConnectionIsShownOnceAndInputStops) {
    Create();
    Pump();
    server->Close();
    // The tick gives the battle the chance to notice the closed transport and report it.
    battle->Tick(0.1f);
    EXPECT_EQ(errors, std::vector<std::string>{HostedBattle::ConnectionLost});
    EXPECT_TRUE(battle->IsClosed());
    // Input after the loss is dropped silently; the count of errors must stay at one.
    battle->Act(BattleAction::Fire(PlayerSlot::Two, Coord{0, 0}));
    battle->Leave();
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Hosted, AfterTheEndAClosedConnectionIsNotReported) {
    Create();
    // Once the phase is Over, the server closing the connection is the normal end and not a loss.
    server->Send(Snap(1, MatchPhase::Over));
    Pump();
    server->Close();
    battle->Tick(0.1f);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Hosted, DisposeUnregistersAndClosesTheTransport) {
    Create();
    // Creating the battle registers its transport with the runner. The count of one relies on the
    // fresh services of the fixture, which hold no transports from other tests.
    EXPECT_EQ(NetworkRunner::Transports().size(), 1u);
    std::vector<std::string> serverClosed;
    server->Closed.Subscribe([&](const std::string& r) { serverClosed.push_back(r); });
    battle->Dispose();
    EXPECT_TRUE(NetworkRunner::Transports().empty());
    // The other end learns of the close, while the battle does not report its own closing as an
    // error.
    EXPECT_EQ(serverClosed, std::vector<std::string>{"peer closed"});
    EXPECT_TRUE(errors.empty());
}

// Taking the seat back: the drop starts a new sign-in, connection and queue request.
struct Rejoining : Hosted {
    // Must stay ahead of the three references, which bind to its members.
    FakeCloud fake;
    ScriptedHttp& http = fake.http;
    std::map<std::string, std::string>& prefs = fake.prefs;
    std::unique_ptr<FirebaseConnection>& cloud = fake.connection;
    // Each attempt to rejoin adds one transport here, so the size is the number of attempts.
    std::vector<std::shared_ptr<FakeTransport>> made;
    std::shared_ptr<FakeTransport> first = std::make_shared<FakeTransport>();

    HostedBattle::Rejoin Links() {
        fake.SigningUp("fresh-token");
        HostedBattle::Rejoin r;
        // The test keeps a shared pointer to each transport it hands out, so it can connect it,
        // answer on it and read what was sent.
        r.newTransport = [this] {
            made.push_back(std::make_shared<FakeTransport>());
            return made.back();
        };
        r.cloud = cloud.get();
        r.serverUrl = "ws://127.0.0.1:9/keel";
        r.request.playerName = "Ann";
        r.request.profileKey = "profile-key";
        return r;
    }
    void Frames(double seconds) {
        // The small margin absorbs rounding in the repeated 0.05 steps: 0.2 seconds give four
        // frames and not a fifth.
        for (double t = 0; t < seconds - 1e-6; t += 0.05) {
            time.clock.Advance(0.05);
            // The cloud ticks before the battle, so a token that arrives is there for the battle
            // in the same frame.
            cloud->Routines().Tick();
            battle->Tick(0.05f);
        }
    }
    // The defaults name the session and seat of RankedTicket, which the battle takes as its own
    // seat. Other values stand for a different match.
    void Seat(FakeTransport& t, std::string session = "match-1", int32_t slot = 1) {
        MatchFoundPayload p;
        p.sessionId = std::move(session);
        p.slot = slot;
        t.Deliver(NetMessage::Make(NetMessage::MatchFound, p));
    }
};

TEST_F(Rejoining, ADroppedRankedSeatIsTakenBackWithAFreshToken) {
    first->connected = true;
    Create(Links(), first);
    first->Deliver(NetMessage{"snapshot", WireJson::Text(base), 5});
    EXPECT_EQ(battle->Revision(), 5);
    first->Drop();
    EXPECT_TRUE(battle->Reconnecting());
    EXPECT_TRUE(errors.empty());
    battle->Act(BattleAction::Fire(PlayerSlot::Two, Coord{0, 0}));  // not while away
    // Enough frames for the new sign-in to finish and the first new transport to be requested.
    Frames(0.2);
    ASSERT_EQ(made.size(), 1u);
    // The queue request waits until the transport is connected, and carries the new token with the
    // type and mode of the running match.
    made[0]->connected = true;
    Frames(0.1);
    ASSERT_EQ(made[0]->SentTypes(), std::vector<std::string>{"queue_join"});
    const auto join = made[0]->sent[0].Read<MatchRequest>();
    EXPECT_EQ(join->idToken, "fresh-token");
    EXPECT_EQ(join->type, static_cast<int32_t>(MatchType::Ranked));
    EXPECT_EQ(join->mode, static_cast<int32_t>(GameMode::Extreme));
    Seat(*made[0]);
    EXPECT_FALSE(battle->Reconnecting());
    // After getting the seat back the battle sends ready again. The shot fired while it was away
    // is not sent later either.
    EXPECT_EQ(made[0]->SentTypes(), (std::vector<std::string>{"queue_join", "ready"}));
    made[0]->Deliver(NetMessage{"snapshot", WireJson::Text(base), 9});
    EXPECT_EQ(battle->Revision(), 9);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(battle->Transport(), made[0].get());
}

TEST_F(Rejoining, RefusedAttemptsAreRetriedUntilTheWindowCloses) {
    first->connected = true;
    Create(Links(), first);
    first->Drop();
    Frames(0.2);
    ASSERT_EQ(made.size(), 1u);
    made[0]->connected = true;
    Frames(0.1);
    // A refusal closes this attempt but is not shown to the player, since the battle tries again
    // while the window is open.
    made[0]->Deliver(NetMessage::Make(NetMessage::Error, ErrorPayload{"This account is already searching or playing a match."}));
    EXPECT_TRUE(made[0]->closed);
    Frames(1.0);
    EXPECT_EQ(made.size(), 2u);  // tried again after a short pause
    EXPECT_TRUE(errors.empty());
    // About 1.3 seconds have passed since the drop; 8 more without an answer bring it to 9.3 and
    // close the window. Only then is the loss reported, and once.
    Frames(8);  // nobody answers
    EXPECT_EQ(errors, std::vector<std::string>{HostedBattle::ConnectionLost});
    EXPECT_TRUE(battle->IsClosed());
    EXPECT_FALSE(battle->Reconnecting());
}

TEST_F(Rejoining, ANewMatchInsteadOfTheSeatIsLeftAtOnce) {
    first->connected = true;
    Create(Links(), first);
    first->Drop();
    Frames(0.2);
    made[0]->connected = true;
    Frames(0.1);
    // Another session id means that the queue started a new match. The battle leaves it, so that
    // opponent is not kept waiting, and reports the old match as lost.
    Seat(*made[0], "another-match", 0);
    EXPECT_EQ(made[0]->SentTypes().at(1), "leave");
    EXPECT_EQ(errors, std::vector<std::string>{HostedBattle::ConnectionLost});
}

TEST_F(Rejoining, CasualMatchesDoNotRejoin) {
    first->connected = true;
    MatchTicket ticket = RankedTicket(first);
    ticket.type = MatchType::Casual;
    // Built by hand because Create makes a ranked ticket. The rejoin links are supplied all the
    // same, so it is the casual type that rules out a second attempt.
    battle = std::make_unique<HostedBattle>(ticket, BattleFactory::Build(ticket, nullptr), Links());
    battle->Error.Subscribe([this](const std::string& e) { errors.push_back(e); });
    first->Drop();
    // Reported during the drop itself, without a single frame, as there is no window to wait for.
    EXPECT_EQ(errors, std::vector<std::string>{HostedBattle::ConnectionLost});
    EXPECT_TRUE(made.empty());
}

}  // namespace
}  // namespace keelwright::test
