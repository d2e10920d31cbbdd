/*
 * Plays one side of a battle whose two players exchange numbered messages through mailboxes in a
 * cloud database, with the other side and the database replaced by scripted HTTP replies. The
 * guest polls the host's mailbox and writes to its own, and the host does the reverse. A test sets
 * http.script, calls Start, lets time pass with Run and reads the outcome from errors, State or
 * the recorded requests. The script must be in place before Start, because the first poll starts
 * with the battle. The clock is moved by hand, so long silences cost no waiting.
 */
#include <map>

#include <gtest/gtest.h>

#include "ScriptedHttp.h"
#include "core/Clock.h"
#include "gameplay/BattleClock.h"
#include "network/CloudJson.h"
#include "gameplay/WireJson.h"
#include "network/FirebaseBattle.h"
#include "network/FleetMessage.h"
#include "network/MatchMessages.h"
#include "network/RoomRecords.h"
#include "support/BattleFixture.h"
#include "support/FakeCloud.h"

namespace keelwright::test {
namespace {

constexpr const char* Code = "ABCDEF0123";

// One side of a room battle whose peer is played by the script.
struct BattleFixture : ::testing::Test {
    // Signs in beforehand, so the first recorded request is the battle's own first poll and
    // already carries the token.
    BattleFixture() { cloud.SignedIn("uid", "token"); }

    std::unique_ptr<FirebaseBattle> Start(PlayerSlot local) {
        MatchTicket ticket;
        ticket.kind = OpponentKind::Human;
        ticket.localSlot = local;
        ticket.sessionId = Code;
        ticket.cloudRoom = std::make_shared<OnlineRoom>();
        auto battle = std::make_unique<FirebaseBattle>(ticket, config, *connection);
        battle->Error.Subscribe([this](const std::string& e) { errors.push_back(e); });
        return battle;
    }

    // The peer's mailbox as the database would return it.
    static std::string Mailbox(const std::vector<NetMessage>& messages) {
        Json box = Json::object();
        for (const NetMessage& m : messages) box[FirebaseBattle::Key(m.seq)] = Json(m);
        return box.dump();
    }
    static NetMessage Message(int32_t seq, std::string type, std::string json = "{}") {
        return NetMessage{std::move(type), std::move(json), seq};
    }

    // Each step ticks the battle, then the cloud routines, and moves the clock last. The sum of
    // steps is rounded: ten times 0.1 comes to just under 1, so Run(1.0) takes an eleventh step.
    // Leave a margin of a step or more around expected times.
    void Run(FirebaseBattle& battle, double seconds, double step = 0.1) {
        for (double t = 0; t < seconds; t += step) {
            battle.Tick(static_cast<float>(step));
            connection->Routines().Tick();
            time.clock.Advance(step);
        }
    }

    // The messages this side stored, in order.
    std::vector<NetMessage> Sent() const {
        // Lists uploads rather than distinct messages: one that is sent again after a failure
        // shows up again, and a PUT whose body is not a message is passed over.
        std::vector<NetMessage> out;
        for (const auto& r : http.requests)
            if (r.method == "PUT")
                if (auto m = NetMessage::Decode(r.body)) out.push_back(*m);
        return out;
    }

    // Declared first, so the manual clock is in place before the cloud and its connection are
    // built and until they are gone. http and connection below are references into cloud and need
    // it declared above them.
    ScopedManualClock time;
    FakeCloud cloud;
    ScriptedHttp& http = cloud.http;
    BattleConfig config;
    std::unique_ptr<FirebaseConnection>& connection = cloud.connection;
    std::vector<std::string> errors;
};

TEST(FirebaseBattleKeys, EightDigitsAtLeast) {
    // Padding makes text order match number order, which the startAt queries depend on: unpadded,
    // "10" would sort before "9". A ninth digit is kept, not cut.
    EXPECT_EQ(FirebaseBattle::Key(1), "00000001");
    EXPECT_EQ(FirebaseBattle::Key(7), "00000007");
    EXPECT_EQ(FirebaseBattle::Key(123456789), "123456789");
}

TEST_F(BattleFixture, MessagesAreHandledInSequenceOrderOnceEach) {
    int polls = 0;
    http.script = [&](const CloudRequest& r) -> std::optional<ScriptedReply> {
        if (r.method != "GET") return ScriptedReply{200, "{}"};
        ++polls;
        auto error = [](int32_t seq, const char* text) {
            return Message(seq, "error", Json(ErrorPayload{text}).dump());
        };
        // The first poll starts with the battle, before anyone listens: it finds nothing yet.
        if (polls == 2) return ScriptedReply{200, Mailbox({error(1, "m1"), error(2, "m2")})};
        // Listed out of order on purpose: 5 must wait until 3 and 4 have been handled.
        if (polls == 3) return ScriptedReply{200, Mailbox({error(5, "m5"), error(3, "m3"), error(4, "m4")})};
        // Number 4 is already behind the reader and is dropped. Number 6 carries no text, so
        // "Request rejected" stands in for it.
        if (polls == 4) return ScriptedReply{200, Mailbox({error(4, "again"), Message(6, "error", "{}")})};
        return ScriptedReply{200, "null"};
    };
    auto battle = Start(PlayerSlot::Two);
    Run(*battle, 2.5);
    EXPECT_EQ(errors, (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5", "Request rejected"}));
    std::vector<std::string> starts;
    for (const auto& r : http.requests)
        if (r.method == "GET") starts.push_back(r.url.substr(r.url.find("startAt=")));
    ASSERT_GE(starts.size(), 5u);
    // A poll asks from one past the last number handled: after 2 it starts at 3, after 5 at 6,
    // after 6 at 7. %22 is a quotation mark in URL form.
    EXPECT_EQ(starts[1], "startAt=%2200000001%22&limitToFirst=24");
    EXPECT_EQ(starts[2], "startAt=%2200000003%22&limitToFirst=24");
    EXPECT_EQ(starts[3], "startAt=%2200000006%22&limitToFirst=24");
    EXPECT_EQ(starts[4], "startAt=%2200000007%22&limitToFirst=24");
    EXPECT_NE(http.requests[0].url.find("/keelwright/v1/mail/ABCDEF0123/host.json?auth=token&orderBy=%22%24key%22"),
              std::string::npos);
}

TEST_F(BattleFixture, APollAdoptsNoMoreMessagesThanItAskedFor) {
    int polls = 0;
    http.script = [&](const CloudRequest& r) -> std::optional<ScriptedReply> {
        if (r.method != "GET") return ScriptedReply{200, "{}"};
        if (++polls != 2) return ScriptedReply{200, "null"};
        std::vector<NetMessage> flood;
        // The reply ignores the limit of 24 in the query, so the battle itself has to stop: it
        // takes 1 to 24, and the next poll starts at 25.
        for (int32_t seq = 1; seq <= 500; ++seq)
            flood.push_back(Message(seq, "error", Json(ErrorPayload{"m" + std::to_string(seq)}).dump()));
        return ScriptedReply{200, Mailbox(flood)};
    };
    auto battle = Start(PlayerSlot::Two);
    Run(*battle, 1.5);
    ASSERT_EQ(errors.size(), FirebaseBattle::PolledMessages);
    EXPECT_EQ(errors.back(), "m24");
    std::vector<std::string> starts;
    for (const auto& r : http.requests)
        if (r.method == "GET") {
            starts.push_back(r.url.substr(r.url.find("startAt=")));
            EXPECT_EQ(r.maxBodyBytes, FirebaseConnection::MailboxBodyBytes);
        }
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(starts[2], "startAt=%2200000025%22&limitToFirst=24");  // the rest is asked for again
}

TEST_F(BattleFixture, ThreeRefusedUploadsLoseTheConnectionOnce) {
    http.script = [](const CloudRequest& r) -> std::optional<ScriptedReply> {
        return r.method == "PUT" ? ScriptedReply{503, ""} : ScriptedReply{200, "null"};
    };
    auto battle = Start(PlayerSlot::Two);
    Run(*battle, 3.0);
    EXPECT_EQ(errors, std::vector<std::string>{FirebaseBattle::ConnectionLost});
    EXPECT_TRUE(battle->Closed());
    const int puts = http.Count("/mail/ABCDEF0123/guest/00000001.json", "PUT");
    EXPECT_EQ(puts, 3);  // the same key every time
    battle->Act(BattleAction::Fire(PlayerSlot::Two, {1, 1}));
    battle->Leave();
    // Forty seconds is past the point where silence alone loses a connection, so a second report
    // or a further upload would show up here.
    Run(*battle, 40.0);
    EXPECT_EQ(http.Count("", "PUT"), 3);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(BattleFixture, GuestAdoptsOnlySnapshotsOfItsBoardAndASilentPeerAfterTheEndIsFine) {
    BattleEngine over(config);
    ASSERT_TRUE(over.SubmitFleet(PlayerSlot::One, testing::RowsLayout()));
    ASSERT_TRUE(over.SubmitFleet(PlayerSlot::Two, testing::RowsLayout()));
    over.Begin(PlayerSlot::One);
    over.Forfeit(PlayerSlot::Two);
    BattleConfig small = config;
    small.boardSize = 6;
    small.fleet = {FleetRules::Patrol};
    BattleEngine other(small);
    MatchSnapshot outOfBoard = MatchSnapshot::Capture(over, PlayerSlot::Two, 10, 0);
    outOfBoard.ships.at(0).origin = {40, 40};
    // Three snapshots that must be dropped without an error or a Changed, then a good one: text
    // that is not JSON, a 6 by 6 board in a battle on 10 by 10, and a ship at {40, 40}.
    const std::vector<NetMessage> mail{
        Message(1, "snapshot", "not json"),
        Message(2, "snapshot", WireJson::Text(MatchSnapshot::Capture(other, PlayerSlot::Two, 10, 0))),
        Message(3, "snapshot", WireJson::Text(outOfBoard)),
        Message(4, "snapshot", WireJson::Text(MatchSnapshot::Capture(over, PlayerSlot::Two, 12.5f, 0))),
    };
    int polls = 0;
    http.script = [&](const CloudRequest& r) -> std::optional<ScriptedReply> {
        // Held back to the second poll, since Changed has no listener yet when the first one
        // starts.
        if (r.method == "GET" && ++polls == 2) return ScriptedReply{200, Mailbox(mail)};
        return ScriptedReply{200, "null"};
    };
    auto battle = Start(PlayerSlot::Two);
    int changes = 0;
    battle->Changed.Subscribe([&] { ++changes; });
    Run(*battle, 1.2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(battle->State().phase, MatchPhase::Over);
    EXPECT_EQ(battle->State().winner, 0);
    EXPECT_TRUE(battle->State().forfeit);
    EXPECT_EQ(battle->State().size, 10);
    const int getsAtEnd = http.Count("", "GET");
    // During play, 60 seconds without a word from the peer would lose the connection; after the
    // end it must not.
    Run(*battle, 60.0);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(http.Count("", "GET"), getsAtEnd);  // polling stopped with the end
}

TEST_F(BattleFixture, SilenceBeforeTheEndLosesTheConnection) {
    auto battle = Start(PlayerSlot::Two);
    Run(*battle, 31.5);
    EXPECT_TRUE(errors.empty());
    Run(*battle, 1.0);
    EXPECT_EQ(errors, std::vector<std::string>{FirebaseBattle::ConnectionLost});
    // Heartbeats went out every 5 seconds meanwhile.
    int heartbeats = 0;
    for (const NetMessage& m : Sent()) heartbeats += m.type == "heartbeat";
    // Seven in about 32 seconds fits one at the start and one each at 5, 10 and so on to 30.
    EXPECT_EQ(heartbeats, 7);
}

TEST_F(BattleFixture, HostRefusesMalformedFleetsAndForeignActions) {
    FleetMessage nine{testing::RowsLayout(),
                      {"Radar", "Radar", "Radar", "Radar", "Radar", "Radar", "Radar", "Radar", "Radar"}};
    // Unknown card names do not get a fleet refused: this one is accepted, as the second snapshot
    // shows, while the nine-card deck above is turned down.
    FleetMessage eight{testing::RowsLayout(),
                       {"Radar", "NotACard", "radar", "Airstrike", "Shield", "Repair", "Radar", "Radar"}};
    BattleAction foreign = BattleAction::Fire(PlayerSlot::One, {0, 0});
    Json undefinedType = Json(BattleAction::Fire(PlayerSlot::Two, {0, 0}));
    undefinedType["type"] = 7;
    // Numbers 2, 3, 5, 6 and 7 are refused with one error each. Number 8 has an unknown type and
    // is passed over without a reply, which is why five refusals are expected and not six.
    const std::vector<NetMessage> mail{
        Message(1, "ready"),
        Message(2, "fleet", Json(nine).dump()),
        Message(3, "fleet", R"({"deck":[]})"),
        Message(4, "fleet", Json(eight).dump()),
        Message(5, "action", Json(foreign).dump()),
        Message(6, "action", undefinedType.dump()),
        Message(7, "action", "[[[[["),
        Message(8, "mystery"),
    };
    int polls = 0;
    http.script = [&](const CloudRequest& r) -> std::optional<ScriptedReply> {
        if (r.method == "GET" && ++polls == 1) return ScriptedReply{200, Mailbox(mail)};
        return ScriptedReply{200, "null"};
    };
    auto battle = Start(PlayerSlot::One);
    Run(*battle, 0.5);
    EXPECT_TRUE(battle->State().otherReady);
    EXPECT_FALSE(battle->State().fleetReady);
    EXPECT_EQ(battle->Engine()->History().size(), 0u);  // no action reached the engine

    std::vector<std::string> refusals;
    int snapshots = 0;
    for (const NetMessage& m : Sent()) {
        if (m.type == "error") refusals.push_back(m.Read<ErrorPayload>()->message);
        snapshots += m.type == "snapshot";
    }
    EXPECT_EQ(refusals, (std::vector<std::string>{"Invalid fleet submission.", "Invalid fleet submission.",
                                                  "Request rejected", "Request rejected", "Request rejected"}));
    EXPECT_EQ(snapshots, 2);  // for "ready" and for the accepted fleet

    // The host leaves during placement: the guest wins by forfeit, as the last snapshot tells it.
    battle->Leave();
    Run(*battle, 0.3);
    MatchSnapshot last;
    std::string reason;
    const auto sent = Sent();
    ASSERT_EQ(sent.back().type, "snapshot");
    ASSERT_TRUE(WireJson::Parse(sent.back().json, last, reason)) << reason;
    EXPECT_EQ(last.phase, MatchPhase::Over);
    EXPECT_EQ(last.winner, 1);
    EXPECT_TRUE(last.forfeit);
    EXPECT_TRUE(errors.empty());
}

// Well-formed requests the rules refuse get the rules' own words, not the wire's.
TEST_F(BattleFixture, HostRefusesImpossibleFleetsAndShotsInTheRulesWords) {
    FleetLayout offBoard = testing::RowsLayout();
    offBoard.ships[0].x = -1;
    FleetLayout unknown = testing::RowsLayout();
    unknown.ships[1].defId = "kraken";
    const auto fleet = [](const FleetLayout& layout) { return Json(FleetMessage{layout, {}}).dump(); };
    const auto shot = [](Coord c) { return Json(BattleAction::Fire(PlayerSlot::Two, c)).dump(); };
    std::vector<NetMessage> mail{Message(1, "ready"), Message(2, "fleet", fleet(offBoard)),
                                 Message(3, "fleet", fleet(unknown)), Message(4, "fleet", fleet(testing::RowsLayout()))};
    // Hands over whatever mail holds and empties it, so the test can post more later just by
    // assigning mail again. The text has to be built before the clear.
    http.script = [&](const CloudRequest& r) -> std::optional<ScriptedReply> {
        if (r.method != "GET") return ScriptedReply{200, "{}"};
        if (!mail.empty()) {
            const std::string box = Mailbox(mail);
            mail.clear();
            return ScriptedReply{200, box};
        }
        return ScriptedReply{200, "null"};
    };
    auto battle = Start(PlayerSlot::One);
    battle->Place(testing::RowsLayout(), {});
    Run(*battle, 0.5);
    ASSERT_EQ(battle->State().phase, MatchPhase::Battle);
    battle->Act(BattleAction::Fire(PlayerSlot::One, {0, 0}));  // the host opens; the guest's turn
    Run(*battle, 0.2);
    // The far ends of the 32-bit range check that a target is refused however extreme it is, not
    // just one cell off the board. The lowest value is written as a subtraction because 2147483648
    // does not fit an int.
    mail = {Message(5, "action", shot({-1, 0})), Message(6, "action", shot({2147483647, 0})),
            Message(7, "action", shot({0, -2147483647 - 1}))};
    Run(*battle, 1.0);
    std::vector<std::string> refusals;
    for (const NetMessage& m : Sent())
        if (m.type == "error") refusals.push_back(m.Read<ErrorPayload>()->message);
    EXPECT_EQ(refusals, (std::vector<std::string>{"Invalid fleet for this battle.", "Invalid fleet for this battle.",
                                                  "Invalid target", "Invalid target", "Invalid target"}));
    EXPECT_EQ(battle->Engine()->Current(), PlayerSlot::Two);  // nothing was fired for the guest
}

// The host is played by the script with the real rules and clock: the guest's snapshots never say how
// many of its turns ran out, yet after two its own count says so, and firing starts it over.
TEST_F(BattleFixture, TheGuestCountsItsOwnTurnsThatRanOut) {
    BattleEngine engine(config);
    BattleClock clock(engine);
    ASSERT_TRUE(clock.Place(PlayerSlot::One, testing::RowsLayout(), {}));
    std::vector<NetMessage> hostMail;
    size_t delivered = 0, cursor = 0;
    int32_t seq = 0;
    // Queues what the host would upload. cursor is the history length at the previous snapshot and
    // moves on after the capture, so the capture still gets the old position.
    const auto publish = [&] {
        hostMail.push_back(
            Message(++seq, "snapshot", WireJson::Text(MatchSnapshot::Capture(engine, PlayerSlot::Two, clock.Remaining(), cursor))));
        cursor = engine.History().size();
    };
    // Acts as host and database together: an accepted fleet or action changes the engine and
    // publishes a snapshot, a refused one publishes nothing. Polls get what has been queued since
    // the last delivery, whatever start the query names.
    http.script = [&](const CloudRequest& r) -> std::optional<ScriptedReply> {
        if (r.method == "PUT" && r.url.find("/guest/") != std::string::npos) {
            const auto m = NetMessage::Decode(r.body);
            if (m && m->type == "fleet") {
                const auto fleet = m->Read<FleetMessage>();
                if (fleet && clock.Place(PlayerSlot::Two, fleet->layout, {})) publish();
            } else if (m && m->type == "action") {
                BattleAction action;
                std::string reason;
                const auto j = CloudJson::Parse(m->json);
                if (j && WireJson::Read(*j, action, reason) && clock.Apply(action).ok) publish();
            }
        }
        if (r.method == "GET" && delivered < hostMail.size()) {
            const std::vector<NetMessage> next(hostMail.begin() + static_cast<std::ptrdiff_t>(delivered), hostMail.end());
            delivered = hostMail.size();
            return ScriptedReply{200, Mailbox(next)};
        }
        return ScriptedReply{200, "null"};
    };
    auto battle = Start(PlayerSlot::Two);
    battle->Place(testing::RowsLayout(), {});
    // The host fires at once on its turns; the guest's run out on the host's clock.
    const auto hostPlays = [&] {
        if (engine.Phase() != MatchPhase::Battle) return;
        if (engine.Current() == PlayerSlot::One) {
            ASSERT_TRUE(clock.Apply(BattleAction::Fire(PlayerSlot::One, engine.Opp(PlayerSlot::One).Board.FireableCells().back())).ok);
        } else {
            // Lets a whole turn run out in one call on the host's clock; the guest's manual clock
            // does not move.
            ASSERT_TRUE(clock.Tick(config.turnSeconds));
        }
        publish();
    };
    // The turn number is compared too, because until the next snapshot arrives the guest may still
    // hold an older one that also says it is its turn.
    const auto guestTurn = [&] {
        const MatchSnapshot& s = battle->State();
        return s.phase == MatchPhase::Battle && s.current == PlayerSlot::Two && s.turn == engine.Turn();
    };
    // On the first pass no turn has run out and the count is 0, on the second it is 1; the check
    // after the loop sees 2.
    for (int timeouts = 0; timeouts < 2; ++timeouts) {
        // At most 100 steps of 0.1, so about 10 seconds, well short of the silence that would end
        // the battle.
        for (int i = 0; i < 100 && !guestTurn(); ++i) {
            if (engine.Current() == PlayerSlot::One) hostPlays();
            Run(*battle, 0.1);
        }
        ASSERT_TRUE(guestTurn());
        EXPECT_EQ(battle->State().missedTurns, timeouts);
        hostPlays();  // the guest's turn runs out
    }
    for (int i = 0; i < 100 && !guestTurn(); ++i) {
        if (engine.Current() == PlayerSlot::One) hostPlays();
        Run(*battle, 0.1);
    }
    ASSERT_TRUE(guestTurn());
    EXPECT_EQ(clock.TimeoutsOf(PlayerSlot::Two), 2);
    EXPECT_EQ(battle->State().missedTurns, 2);
    // Firing starts the count over at once, and it stays over once the shot is back.
    battle->Act(BattleAction::Fire(PlayerSlot::Two, engine.Opp(PlayerSlot::Two).Board.FireableCells().front()));
    // No time has passed since Act, so the reset is the guest's own and does not wait for the
    // host's answer.
    EXPECT_EQ(battle->State().missedTurns, 0);
    for (int i = 0; i < 100 && battle->State().current == PlayerSlot::Two; ++i) Run(*battle, 0.1);
    EXPECT_EQ(clock.TimeoutsOf(PlayerSlot::Two), 0);
    EXPECT_EQ(battle->State().missedTurns, 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(BattleFixture, DisposedHostRetiresTheRoomLater) {
    auto battle = Start(PlayerSlot::One);
    Run(*battle, 0.3);
    battle->Dispose();
    battle.reset();
    // The battle is gone, so the clean-up has to come from the connection's routines, which are
    // ticked by hand here. 340 steps of 0.1 are 34 seconds with no deletion yet, and 20 more reach
    // 36, so the room is retired between the two.
    for (int i = 0; i < 340; ++i) {
        connection->Routines().Tick();
        time.clock.Advance(0.1);
    }
    EXPECT_EQ(http.Count("/mail/ABCDEF0123.json", "DELETE"), 0);
    for (int i = 0; i < 20; ++i) {
        connection->Routines().Tick();
        time.clock.Advance(0.1);
    }
    EXPECT_EQ(http.Count("/mail/ABCDEF0123.json", "DELETE"), 1);
    EXPECT_EQ(http.Count("/rooms/ABCDEF0123.json", "DELETE"), 1);
}

}  // namespace
}  // namespace keelwright::test
