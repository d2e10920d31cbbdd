/*
 * Runs a real MatchServer in one thread against fakes for connections, tokens, journal and relay,
 * with a clock that moves when a test moves it. Input goes in through Say as encoded text, replies
 * collect in the fake links per connection, and the helpers search them backwards for the newest
 * of a type. Joining queues a player and the next tick makes the matches, so most tests join,
 * advance, then look for the found message. A full battle goes through Pair, PlaceBoth and PlayOut
 * in that order, since each relies on the state the one before it left.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "MatchQueue.h"
#include "MatchServer.h"
#include "ServerTestSupport.h"

using namespace keelwright;
using namespace keelwright::testing;

namespace {

struct FakeLinks final : IServerLinks {
    std::map<uint64_t, std::vector<NetMessage>> sent;
    // Tests read this with operator[], so a connection that was never closed reads as false.
    std::map<uint64_t, bool> closed;
    std::map<uint64_t, size_t> homes;  // the event thread of a connection; 0 when not given
    void Send(uint64_t conn, const NetMessage& m) override { sent[conn].push_back(m); }
    void Close(uint64_t conn) override { closed[conn] = true; }
    size_t Home(uint64_t conn) const override {
        const auto it = homes.find(conn);
        return it == homes.end() ? 0 : it->second;
    }
};

// Tokens "token-<name>" name the account "acct-<name>"; "down" finds the service unreachable.
// Answers wait in `pending` when `deferred` is set.
struct FakeVerifier final : ITokenVerifier {
    bool deferred = false;
    std::deque<std::pair<std::string, std::function<void(TokenCheck)>>> pending;
    // Without `deferred` the answer arrives inside the call, so a ranked join is settled by the
    // time Say returns. With it, the test decides when and in what order answers come.
    void Verify(const std::string& token, std::function<void(TokenCheck)> done) override {
        if (deferred) pending.emplace_back(token, std::move(done));
        else done(Check(token));
    }
    static TokenCheck Check(const std::string& token) {
        if (token == "down") return {TokenCheck::Status::Unavailable, {}};
        // The prefix "token-" is six characters long, so "token-a" becomes "acct-a".
        if (token.rfind("token-", 0) == 0) return {TokenCheck::Status::Valid, "acct-" + token.substr(6)};
        return {TokenCheck::Status::Invalid, {}};
    }
};

class MatchServerTest : public ::testing::Test {
protected:
    MatchServerTest() { Make(ServerSettings{}); }

    void Make(ServerSettings settings) {
        // The old server goes first: assigning straight over it would build the new one while the
        // old still used the same links, ratings and queue. Battles and connections of the old
        // server are lost, so a test with its own settings calls this before it opens anyone.
        server.reset();
        server = std::make_unique<MatchServer>(settings, links, ratings, queue, &verifier);
    }
    void Open(uint64_t conn) { ASSERT_TRUE(server->OnOpen(conn, now)); }
    // Each message arrives a little after the previous one, at a player's pace.
    void Say(uint64_t conn, const NetMessage& m) {
        // The step of 0.05 s means 20 messages a second, which matters to tests that tighten the
        // message limits or measure idle time.
        now += 0.05;
        server->OnText(conn, m.Encode(), now);
    }
    void Advance(double seconds) {
        now += seconds;
        server->Tick(now);
    }
    std::vector<NetMessage>& Sent(uint64_t conn) { return links.sent[conn]; }
    std::optional<NetMessage> Last(uint64_t conn, std::string_view type) {
        // Searches from the newest message back. Messages are never removed here, so an old one is
        // still found when nothing new of that type has arrived.
        auto& list = Sent(conn);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->type == type) return *it;
        return std::nullopt;
    }
    std::string LastError(uint64_t conn) {
        const auto m = Last(conn, NetMessage::Error);
        // An empty string means that no error has been sent to this connection yet.
        return m ? m->Read<ErrorPayload>()->message : "";
    }
    MatchSnapshot LastSnapshot(uint64_t conn) {
        const auto m = Last(conn, NetMessage::Snapshot);
        EXPECT_TRUE(m);
        // A missing or unreadable snapshot fails the test but yields an empty one, so the caller
        // can go on without dereferencing nothing.
        auto s = m ? SnapshotIn(*m) : std::nullopt;
        EXPECT_TRUE(s);
        return s ? *s : MatchSnapshot{};
    }
    // Two players matched; returns their found payloads.
    std::pair<MatchFoundPayload, MatchFoundPayload> Pair(GameMode mode, MatchType type, std::string a = "token-a",
                                                         std::string b = "token-b") {
        // Opens connections 1 and 2 itself, so a test that adds a third player must take another
        // number.
        Open(1);
        Open(2);
        // Ann joins first and so gets slot 0, which the rest of the fixture relies on when it maps
        // connection 1 to slot One. The claimed trophies, 700 and 50, differ so that a test can
        // tell whose were shown.
        Say(1, JoinOf("Ann", mode, type, a, 700));
        Say(2, JoinOf("Bob", mode, type, b, 50));
        // Matching happens in the tick; until then both players just wait in the queue.
        Advance(0.1);
        const auto f1 = Last(1, NetMessage::MatchFound);
        const auto f2 = Last(2, NetMessage::MatchFound);
        EXPECT_TRUE(f1 && f2);
        return {f1->Read<MatchFoundPayload>().value(), f2->Read<MatchFoundPayload>().value()};
    }
    void PlaceBoth() {
        // The two arguments are constants, and they differ so that the players get separate
        // layouts.
        Say(1, FleetOf(RandomLayout(11)));
        Say(2, FleetOf(RandomLayout(22)));
    }
    // Both players fire in row order until the battle ends.
    void PlayOut() {
        // The bound turns a battle that stops making progress into a failed test instead of an
        // endless loop. Each round is one shot by whoever's turn it is.
        for (int guard = 0; guard < 400; ++guard) {
            const auto s1 = LastSnapshot(1);
            if (s1.phase == MatchPhase::Over) return;
            const uint64_t conn = s1.current == PlayerSlot::One ? 1 : 2;
            // The target is picked from the shooter's own snapshot, since each player is sent a
            // separate view of the battle.
            const auto mine = LastSnapshot(conn);
            Say(conn, ActionOf(BattleAction::Fire(mine.current, NextShot(mine))));
        }
        FAIL() << "the battle did not end";
    }

    // The server works on these four objects, so it is declared after them: members are destroyed
    // in reverse order, and the server goes while they still exist.
    FakeLinks links;
    MemoryRatingStore ratings;
    MemoryMatchQueue queue;
    FakeVerifier verifier;
    std::unique_ptr<MatchServer> server;
    double now = 0.0;
};

TEST_F(MatchServerTest, CasualPlayersOfOneTickMeetOnTheirOwnThreadWhereTheyCan) {
    // Seven in arrival order on threads 0 1 0 1 2 1 2: the newest waits as before; threads 0 and 1
    // keep their pairs, the one left on thread 1 meets the one on thread 2, older first.
    const std::vector<size_t> homes = {0, 1, 0, 1, 2, 1, 2};
    // All seven join before the single tick below; a tick in between would pair the early ones and
    // leave the thread rule nothing to choose from.
    for (uint64_t conn = 1; conn <= homes.size(); ++conn) {
        links.homes[conn] = homes[conn - 1];
        Open(conn);
        Say(conn, JoinOf("P" + std::to_string(conn), GameMode::Classic, MatchType::Casual));
    }
    Advance(0.1);
    // "opponent/own slot"
    auto opponent = [&](uint64_t conn) -> std::string {
        const auto found = Last(conn, NetMessage::MatchFound);
        return found ? found->Read<MatchFoundPayload>()->opponentName + "/" +
                           std::to_string(found->Read<MatchFoundPayload>()->slot)
                     : "waiting";
    };
    // Threads 0 and 1 give the pairs 1-3 and 2-4. Player 7 is the odd one out, so 5 on thread 2
    // meets 6 on thread 1, and 5 takes slot 0 because it came first.
    const std::vector<std::string> expected = {"P3/0", "P4/0", "P1/1", "P2/1", "P6/0", "P5/1", "waiting"};
    for (uint64_t conn = 1; conn <= homes.size(); ++conn) EXPECT_EQ(opponent(conn), expected[conn - 1]) << conn;
    EXPECT_EQ(server->LiveBattles(), 3u);
}

TEST_F(MatchServerTest, CasualPlayersMeetWithSlotsSeedsNamesAndColours) {
    const auto [a, b] = Pair(GameMode::Classic, MatchType::Casual);
    EXPECT_EQ(a.sessionId, b.sessionId);
    EXPECT_EQ(a.sessionId.size(), 32u);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.slot, 0);
    EXPECT_EQ(b.slot, 1);
    EXPECT_EQ(a.opponentName, "Bob");
    EXPECT_EQ(b.opponentName, "Ann");
    // The 50 is what Bob claimed in his join.
    EXPECT_EQ(a.opponentTrophies, 50);  // casual shows the trophies players claim
    // Each player is told the other's colour, so slot 0 receives the colour of slot two.
    EXPECT_EQ(a.opponentColorHex, MatchServer::SlotTwoColor);
    EXPECT_EQ(b.opponentColorHex, MatchServer::SlotOneColor);
    EXPECT_EQ(server->LiveBattles(), 1u);
}

TEST_F(MatchServerTest, RefusesRequestsThePlayerCanFix) {
    struct Case {
        NetMessage join;
        std::string_view message;
    };
    // Each join breaks one rule. The raw message with mode 7 carries protocol 3 so that it gets
    // past the version check that stops the first case. The ranked cases cover no token, a refused
    // token and a token service that cannot be reached.
    const Case cases[] = {
        {JoinOf("A", GameMode::Classic, MatchType::Casual, "", 0, 2), MatchServer::OutdatedMessage},
        {JoinOf("A", GameMode::Classic, MatchType::Practice), MatchServer::UnknownTypeMessage},
        {NetMessage{"queue_join", R"({"mode":7,"protocol":3})", 0}, MatchServer::UnknownTypeMessage},
        {NetMessage{"queue_join", R"({"trophies":"many"})", 0}, MatchServer::UnreadableMessage},
        {JoinOf("A", GameMode::Classic, MatchType::Ranked), MatchServer::SignInMessage},
        {JoinOf("A", GameMode::Classic, MatchType::Ranked, "forged"), MatchServer::TokenRejectedMessage},
        {JoinOf("A", GameMode::Classic, MatchType::Ranked, "down"), MatchServer::SignInUnavailableMessage},
    };
    // One connection makes all the requests, which shows that a refused join leaves it free to try
    // again.
    Open(1);
    for (const auto& c : cases) {
        Say(1, c.join);
        EXPECT_EQ(LastError(1), c.message) << c.join.json;
        // A refusal must leave nothing behind in the queue, or a later tick could match a player
        // who was told no.
        EXPECT_EQ(queue.Count(GameMode::Classic, MatchType::Ranked) + queue.Count(GameMode::Classic, MatchType::Casual), 0u);
    }
    Say(1, NetMessage{"bogus", "", 0});
    EXPECT_EQ(LastError(1), MatchServer::RejectedMessage);
    // Cut-off JSON is passed in directly, as Say would encode a well-formed message.
    server->OnText(1, "{\"type\":", now);
    EXPECT_EQ(LastError(1), MatchServer::RejectedMessage);
    EXPECT_FALSE(links.closed[1]);
}

TEST_F(MatchServerTest, RankedUsesTheServersRatingNotTheClaimedTrophies) {
    // Puts both accounts into the store before they join. The two ratings differ from each other
    // and from the claimed 700 and 50, so a mix-up would show.
    ratings.SaveResult("acct-a", 1200, "acct-b", 1180);
    const auto [a, b] = Pair(GameMode::Classic, MatchType::Ranked);
    EXPECT_EQ(a.opponentTrophies, 1180);
    EXPECT_EQ(b.opponentTrophies, 1200);
}

TEST_F(MatchServerTest, OneAccountCannotQueueTwice) {
    Open(1);
    Open(2);
    Say(1, JoinOf("Ann", GameMode::Classic, MatchType::Ranked, "token-a"));
    // The mode differs on purpose: an account holds one place in all, not one per mode.
    Say(2, JoinOf("Ann again", GameMode::Extreme, MatchType::Ranked, "token-a"));
    EXPECT_EQ(LastError(2), MatchServer::AlreadyPlayingMessage);
    Advance(0.1);
    // Ann keeps her place but has nobody to meet, least of all herself.
    EXPECT_FALSE(Last(1, NetMessage::MatchFound));
}

TEST_F(MatchServerTest, CancelWhileTheTokenIsCheckedIsHonoured) {
    verifier.deferred = true;
    Open(1);
    Open(2);
    Say(1, JoinOf("Ann", GameMode::Classic, MatchType::Ranked, "token-a"));
    Say(2, JoinOf("Bob", GameMode::Classic, MatchType::Ranked, "token-b"));
    // Ann is not in the queue yet, as her token is still being checked, so the server has to
    // remember the cancel until the answer comes.
    Say(1, NetMessage::Make(NetMessage::QueueCancel));
    while (!verifier.pending.empty()) {
        // The callback is moved out and its place removed before it runs, so that the deque is
        // already consistent if the server calls the verifier again from inside it.
        auto [token, done] = std::move(verifier.pending.front());
        verifier.pending.pop_front();
        done(FakeVerifier::Check(token));
    }
    // Both tokens were valid, and the one entry left is Bob's.
    EXPECT_EQ(queue.Count(GameMode::Classic, MatchType::Ranked), 1u);
    Advance(0.1);
    EXPECT_FALSE(Last(2, NetMessage::MatchFound));
}

// The rating is read outside the players' lock: a cancel arriving meanwhile (from another event
// thread) is honoured, and the account is free for the next request.
TEST_F(MatchServerTest, CancelWhileTheRatingIsReadIsHonoured) {
    struct HookedRatings final : IRatingStore {
        std::function<void()> during;
        std::optional<int32_t> Load(const std::string&, Deadline) override {
            // The hook is cleared before it is called, so it runs for one Load and not again for
            // the second join below.
            if (during) std::exchange(during, nullptr)();
            return 0;
        }
        RatingWrite Store(const BattleResult&, Deadline) override { return {RatingWrite::Status::Stored, {0, 0}}; }
        bool Immediate() const override { return true; }
    } hooked;
    server = std::make_unique<MatchServer>(ServerSettings{}, links, hooked, queue, &verifier);
    verifier.deferred = true;
    Open(1);
    Say(1, JoinOf("Ann", GameMode::Classic, MatchType::Ranked, "token-a"));
    // Runs inside Load, between the token's approval and the queueing, and stands in for a cancel
    // from another thread.
    hooked.during = [this] { Say(1, NetMessage::Make(NetMessage::QueueCancel)); };
    auto [token, done] = std::move(verifier.pending.front());
    verifier.pending.pop_front();
    done(FakeVerifier::Check(token));
    EXPECT_FALSE(queue.Contains(1));
    // From here tokens are answered at once, so the second join is complete when Say returns.
    verifier.deferred = false;
    Open(2);
    // The same account on another connection: it is accepted if the cancelled request let go of
    // the account.
    Say(2, JoinOf("Ann", GameMode::Classic, MatchType::Ranked, "token-a"));
    EXPECT_TRUE(queue.Contains(2));
    // The ratings object is local and would be destroyed before the fixture's server, so the
    // server has to go first.
    server.reset();
}

// A journal that keeps what it is given, and a relay that only knows it.
struct FakeJournal final : IBattleJournal {
    bool begun = false;
    bool moved = false;
    bool failing = false;
    bool lost = false;  // the store lost the battle's record (Redis restarted without persistence)
    int appends = 0;
    int restores = 0;
    int ends = 0;
    std::vector<std::string> entries;
    // Goes through Restore, so the first write of a battle counts as a restore too.
    bool Begin(const BattleRecord& b) override { return Restore(b) == JournalWrite::Written; }
    JournalWrite Restore(const BattleRecord& b) override {
        ++restores;
        if (moved) return JournalWrite::Moved;
        if (failing) return JournalWrite::Failed;
        // A successful restore replaces all entries and clears `lost`, which is how the record
        // comes back after the store dropped it.
        begun = true;
        lost = false;
        entries = b.entries;
        return JournalWrite::Written;
    }
    JournalWrite Append(const std::string&, uint64_t, std::string_view entry) override {
        ++appends;
        if (moved) return JournalWrite::Moved;
        if (failing) return JournalWrite::Failed;
        if (lost) return JournalWrite::Missing;
        entries.emplace_back(entry);
        return JournalWrite::Written;
    }
    // Counts the call first, so an end that fails is still counted.
    bool End(const std::string&, uint64_t) override { return ++ends, !failing; }
    std::string HostOf(const std::string&) override { return {}; }
    std::vector<std::string> HostedBy(const std::string&) override { return {}; }
    std::optional<BattleRecord> Claim(const std::string&, std::string& host) override {
        host.clear();
        return std::nullopt;
    }
    std::optional<SeatRecord> SeatOf(const std::string&) override { return std::nullopt; }
    bool Connected() const override { return !failing; }
};
// Keeps what is posted and drops the target's name; nothing is delivered, so a test plays the
// other instance by reading the posts.
struct FakeRelay final : IRelay {
    explicit FakeRelay(IBattleJournal& j) : journal(j) {}
    IBattleJournal& journal;
    std::string name = "north";
    std::vector<std::string> posts;
    const std::string& Instance() const override { return name; }
    void Post(const std::string&, std::string payload) override { posts.push_back(std::move(payload)); }
    void Watch(const std::string&) override {}
    IBattleJournal* Journal() const override { return &journal; }
};

// Another instance took a battle over from this one (it was thought dead): the first input after
// that ends the battle here without a result, and its players are told to match again (which takes
// them to their seats on the new host).
TEST_F(MatchServerTest, ABattleTakenOverElsewhereEndsHereWithoutAResult) {
    FakeJournal journal;
    FakeRelay relay(journal);
    server->AttachRelay(&relay);
    ratings.SaveResult("acct-a", 1000, "acct-b", 1000);
    Pair(GameMode::Classic, MatchType::Ranked);
    PlaceBoth();
    EXPECT_TRUE(journal.begun);
    // One entry for each of the two fleets.
    EXPECT_EQ(journal.entries.size(), 2u);
    // From here the next journal write learns that the battle belongs to another host.
    journal.moved = true;
    const auto view = LastSnapshot(1);
    Say(1, ActionOf(BattleAction::Fire(PlayerSlot::One, NextShot(view))));
    // Leaving would normally forfeit a ranked battle and move both ratings; here it must do
    // neither.
    Say(2, NetMessage::Make(NetMessage::Leave));
    EXPECT_EQ(LastSnapshot(1).rating, -1);  // not rated here
    Advance(0.1);
    for (uint64_t conn : {1, 2}) {
        EXPECT_EQ(LastError(conn), MatchServer::ShutdownMessage);
        EXPECT_TRUE(links.closed[conn]);
    }
    // Still the rating saved before the battle, because the new host is the one to rate it.
    EXPECT_EQ(ratings.Load("acct-a"), 1000);
    EXPECT_EQ(server->LiveBattles(), 0u);
}

// A journal with a gap would rebuild another battle: while the store cannot be reached the battle
// plays on here and keeps its inputs, and once the store answers again (or says it lost the record)
// the whole journal is written again from this instance's copy.
TEST_F(MatchServerTest, AJournalThatMissedInputsIsWrittenAgainWhole) {
    FakeJournal journal;
    FakeRelay relay(journal);
    server->AttachRelay(&relay);
    Pair(GameMode::Classic, MatchType::Casual);
    PlaceBoth();
    ASSERT_EQ(journal.entries.size(), 2u);
    ASSERT_EQ(journal.restores, 1);  // the first input wrote the battle whole
    // Makes writes fail and Connected return false at the same time.
    journal.failing = true;
    Say(1, NetMessage::Make(NetMessage::Ready));  // missed
    Say(2, NetMessage::Make(NetMessage::Ready));  // the whole journal is tried, and fails
    // The first fleet went in by Restore, so the two appends are the second fleet and Ann's missed
    // input. Bob's input was not appended, since it would have landed after a gap.
    EXPECT_EQ(journal.appends, 2);
    EXPECT_EQ(journal.restores, 2);
    EXPECT_EQ(journal.entries.size(), 2u);
    EXPECT_EQ(Last(2, NetMessage::Snapshot)->seq, 3);  // the battle went on
    Advance(0.1);  // the store is still down: no attempt
    EXPECT_EQ(journal.restores, 2);
    journal.failing = false;
    Advance(0.1);  // the store answers: the battle is written whole
    // Two fleets and the two inputs made while the store was down, rewritten by the tick without a
    // new input from a player.
    EXPECT_EQ(journal.entries.size(), 4u);
    // Index 2 is Ann's missed input, right after the fleets, so the rewrite keeps the order of
    // play.
    EXPECT_EQ(journal.entries[2].substr(0, 2), "R0");
    journal.lost = true;  // Redis restarted and lost it
    Say(1, NetMessage::Make(NetMessage::Ready));
    // The append is answered with Missing, and the rewrite follows within the same input: four old
    // entries and this one.
    EXPECT_EQ(journal.entries.size(), 5u);
    EXPECT_FALSE(journal.lost);
    PlayOut();
    EXPECT_EQ(LastSnapshot(2).phase, MatchPhase::Over);
    // The battle's record is closed once, when the battle is over.
    EXPECT_EQ(journal.ends, 1);
}

// An instance stopping leaves a journaled battle's relayed player connected to its own instance,
// which takes the battle over; the player connected here is told to match again.
TEST_F(MatchServerTest, StoppingLeavesRelayedPlayersToTheirInstance) {
    FakeJournal journal;
    FakeRelay relay(journal);
    server->AttachRelay(&relay);
    Open(1);
    Say(1, JoinOf("Ann", GameMode::Classic, MatchType::Casual));
    // Put straight into the shared queue as if instance "south" had queued the player, so
    // connection 77 is never opened here.
    queue.Add(QueueEntry{.player = 77, .mode = GameMode::Classic, .type = MatchType::Casual, .joinedAt = now,
                         .instance = "south", .name = "Sam"});
    Advance(0.1);
    ASSERT_TRUE(Last(1, NetMessage::MatchFound));
    // Sam's found message is the one post: it leaves through the relay, while Ann's goes to her
    // own connection.
    ASSERT_EQ(relay.posts.size(), 1u);
    const auto found = RelayMessage::Decode(relay.posts[0]);
    ASSERT_TRUE(found) << relay.posts[0];
    EXPECT_EQ(found->kind, RelayMessage::Kind::Send);
    EXPECT_EQ(found->from, "north");
    EXPECT_EQ(found->conn, 77u);
    server->Shutdown();
    EXPECT_EQ(LastError(1), MatchServer::ShutdownMessage);
    EXPECT_EQ(relay.posts.size(), 1u);  // nothing told to the other instance
}

TEST_F(MatchServerTest, WholeRankedBattleStoresAndReportsRatings) {
    ratings.SaveResult("acct-a", 1000, "acct-b", 1000);
    Pair(GameMode::Classic, MatchType::Ranked);
    Say(1, NetMessage::Make(NetMessage::Ready));
    // Asking before any fleet is placed already brings a snapshot, and numbering starts at 1.
    EXPECT_EQ(Last(1, NetMessage::Snapshot)->seq, 1);
    PlaceBoth();
    PlayOut();
    const auto s1 = LastSnapshot(1);
    const auto s2 = LastSnapshot(2);
    ASSERT_EQ(s1.phase, MatchPhase::Over);
    // The winner's slot is turned into a connection below, which makes sense for 0 or 1 but not
    // for a negative value.
    ASSERT_GE(s1.winner, 0);
    const uint64_t winner = s1.winner == 0 ? 1 : 2;
    // Swaps the two connections: 3 - 1 = 2 and 3 - 2 = 1.
    const uint64_t loser = 3 - winner;
    // Gain and loss are not equal: from 1000 each, the winner ends at 1025 and the loser at 982.
    EXPECT_EQ(LastSnapshot(winner).ratingDelta, 25);
    EXPECT_EQ(LastSnapshot(winner).rating, 1000 + 25);
    EXPECT_EQ(LastSnapshot(loser).rating, 1000 - 18);
    // The snapshot and the store must agree, so players see the rating that was kept.
    EXPECT_EQ(*ratings.Load(winner == 1 ? "acct-a" : "acct-b"), LastSnapshot(winner).rating);
    EXPECT_EQ(*ratings.Load(loser == 1 ? "acct-a" : "acct-b"), LastSnapshot(loser).rating);
    EXPECT_EQ(s2.winner, s1.winner);
    EXPECT_EQ(server->LiveBattles(), 0u);
    // seq rises by one per snapshot for each player.
    int32_t expected = 0;
    // Checks the whole history from the first message; a skipped or repeated number fails, and
    // other message types do not count.
    for (const auto& m : Sent(1)) {
        if (m.type == NetMessage::Snapshot) {
            EXPECT_EQ(m.seq, ++expected);
        }
    }
}

TEST_F(MatchServerTest, RefusedBattleRequestsGetTheRoomHostsMessages) {
    Pair(GameMode::Extreme, MatchType::Casual);
    // Nine cards of one name make a deck that is refused although the layout itself is fine.
    const std::vector<std::string> nine(9, "Radar");
    Say(2, FleetOf(RandomLayout(3), nine));
    EXPECT_EQ(LastError(2), "Invalid fleet submission.");
    // A submission without a layout gets the same answer as a bad deck; a layout that can be read
    // but lacks a ship gets a different one below.
    Say(2, NetMessage{"fleet", R"({"deck":[]})", 0});
    EXPECT_EQ(LastError(2), "Invalid fleet submission.");
    FleetLayout broken = RandomLayout(3);
    broken.ships.pop_back();
    Say(2, FleetOf(broken));
    EXPECT_EQ(LastError(2), "Invalid fleet for this battle.");
    // The refused fleets left nothing behind, so Bob can still place a proper one.
    PlaceBoth();
    EXPECT_TRUE(LastSnapshot(2).fleetReady);
    // The slot check comes before the turn check: it is slot One's turn, yet Bob may not act for
    // it.
    Say(2, ActionOf(BattleAction::Fire(PlayerSlot::One, {0, 0})));
    EXPECT_EQ(LastError(2), "Request rejected");  // another player's slot
    Say(2, ActionOf(BattleAction::Fire(PlayerSlot::Two, {0, 0})));
    EXPECT_EQ(LastError(2), "Not your turn");
    // An action type that the server does not know is refused as a whole, even with the right
    // slot.
    Say(1, NetMessage{"action", R"({"type":9,"slot":0})", 0});
    EXPECT_EQ(LastError(1), "Request rejected");
    Say(1, ActionOf(BattleAction::Emote(PlayerSlot::One, 8)));
    EXPECT_EQ(LastError(1), "Invalid emote");
}

TEST_F(MatchServerTest, AShotWithoutItsDefaultedFieldsIsPlayed) {
    Pair(GameMode::Classic, MatchType::Casual);
    PlaceBoth();
    const size_t before = Sent(2).size();
    // Written by hand because it leaves out `card`, which the strict case below supplies in the
    // wrong form.
    Say(1, NetMessage{"action", R"({"type":0,"slot":0,"target":{"x":4,"y":5}})", 0});
    EXPECT_EQ(LastSnapshot(1).shots, 1);
    // Bob's own board shows the shot whether it hit or missed, so the test does not depend on
    // where his ships are.
    EXPECT_NE(LastSnapshot(2).HomeAt({4, 5}), Mark::Unknown);
    EXPECT_GT(Sent(2).size(), before);
    // The card is a string instead of a number, so the shot is refused rather than played with a
    // default.
    Say(2, NetMessage{"action", R"({"type":0,"slot":1,"target":{"x":4,"y":5},"card":"0"})", 0});
    EXPECT_EQ(LastError(2), "Request rejected");  // present fields are still read strictly
}

TEST_F(MatchServerTest, DroppedPlayerForfeitsAfterTheGracePeriod) {
    ServerSettings settings;
    settings.graceSeconds = 5;
    Make(settings);
    Pair(GameMode::Classic, MatchType::Casual);
    PlaceBoth();
    server->OnClosed(2, now);
    // Four seconds are within the five of grace; the next step brings it to 5.5.
    Advance(4.0);
    EXPECT_EQ(LastSnapshot(1).phase, MatchPhase::Battle);
    Advance(1.5);
    const auto s = LastSnapshot(1);
    EXPECT_EQ(s.phase, MatchPhase::Over);
    // Slot 0 is Ann, who stayed.
    EXPECT_EQ(s.winner, 0);
    EXPECT_TRUE(s.forfeit);
}

TEST_F(MatchServerTest, ARankedPlayerCanComeBackWithinTheGracePeriod) {
    ServerSettings settings;
    settings.graceSeconds = 5;
    Make(settings);
    const auto [a, b] = Pair(GameMode::Classic, MatchType::Ranked);
    PlaceBoth();
    const int32_t seqBefore = Last(2, NetMessage::Snapshot)->seq;
    server->OnClosed(2, now);
    Advance(3);
    Open(3);
    // The new connection is recognised by the account behind the token. The seat is given back
    // during the join itself, without waiting for a tick.
    Say(3, JoinOf("Bob", GameMode::Classic, MatchType::Ranked, "token-b"));
    const auto again = Last(3, NetMessage::MatchFound);
    ASSERT_TRUE(again);
    const auto found = again->Read<MatchFoundPayload>().value();
    EXPECT_EQ(found.sessionId, b.sessionId);
    EXPECT_EQ(found.slot, 1);
    EXPECT_EQ(found.seed, b.seed);
    Say(3, NetMessage::Make(NetMessage::Ready));
    // Numbering belongs to the seat and not to the connection, so it carries on where the old
    // connection stopped.
    EXPECT_EQ(Last(3, NetMessage::Snapshot)->seq, seqBefore + 1);
    // Well past the grace period, but at about 13 s still short of the 20-second turn, so no
    // automatic shot has used up Ann's turn.
    Advance(10);
    EXPECT_EQ(LastSnapshot(3).phase, MatchPhase::Battle);  // no forfeit
    Say(1, ActionOf(BattleAction::Fire(PlayerSlot::One, {0, 0})));
    // The result of Ann's shot reaches Bob on connection 3.
    EXPECT_EQ(LastSnapshot(3).current, PlayerSlot::Two);
}

// A ranked battle is rated once a player has played in it; one that both players left before either
// did (two games that were paired anew while trying to take back their seats after a restart of the
// server, then left it) moves nobody's rating.
TEST_F(MatchServerTest, ARankedBattleNobodyPlayedInIsNotRated) {
    struct Case {
        const char* name;
        bool annReady, bobReady;
        bool annLeaves;  // Ann sends "leave" before her connection goes; else both just drop
        bool rated;
    };
    // Where Ann leaves, Bob wins by forfeit. A single ready message from either side is enough to
    // have the battle rated, and the last two cases try one side each.
    const Case cases[] = {
        {"both drop at once", false, false, false, false},
        {"one leaves, the other drops", false, false, true, false},
        {"the winner had opened it", true, false, true, true},
        {"the loser had opened it", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSettings settings;
        settings.graceSeconds = 5;
        // The fixture is shared by all cases, so old messages and ratings are wiped; otherwise a
        // found message from the case before could pass for a new one.
        links = FakeLinks{};
        ratings = MemoryRatingStore{};
        ratings.SaveResult("acct-a", 500, "acct-b", 500);
        Make(settings);
        Pair(GameMode::Classic, MatchType::Ranked);
        if (c.annReady) Say(1, NetMessage::Make(NetMessage::Ready));
        if (c.bobReady) Say(2, NetMessage::Make(NetMessage::Ready));
        if (c.annLeaves) Say(1, NetMessage::Make(NetMessage::Leave));
        server->OnClosed(1, now);
        server->OnClosed(2, now);
        // Six seconds take both dropped players past the five of grace.
        Advance(6);
        Advance(0.1);
        EXPECT_EQ(server->LiveBattles(), 0u);
        const bool moved = *ratings.Load("acct-a") != 500 || *ratings.Load("acct-b") != 500;
        EXPECT_EQ(moved, c.rated) << *ratings.Load("acct-a") << " / " << *ratings.Load("acct-b");
    }
}

TEST_F(MatchServerTest, LeaveForfeitsAtOnce) {
    Pair(GameMode::Classic, MatchType::Casual);
    Say(1, NetMessage::Make(NetMessage::Leave));
    // Slot 1 is Bob. No tick is needed: the forfeit is decided while the leave message is handled.
    EXPECT_EQ(LastSnapshot(2).winner, 1);
    EXPECT_TRUE(LastSnapshot(2).forfeit);
}

TEST_F(MatchServerTest, TurnClockRunsOnTheServersTimer) {
    Pair(GameMode::Classic, MatchType::Casual);
    PlaceBoth();
    const int32_t turn = LastSnapshot(1).turn;
    // 205 steps of 0.1 s make 20.5 s, enough for one turn to run out and too little for a second.
    for (int i = 0; i < 205; ++i) Advance(0.1);  // past the 20-second turn
    EXPECT_GT(LastSnapshot(1).turn, turn);
    EXPECT_EQ(LastSnapshot(1).shots, 1);  // the automatic shot
}

TEST_F(MatchServerTest, FloodClosesOnlyTheFloodingConnection) {
    ServerSettings settings;
    settings.messagesPerSecond = 5;
    settings.messageBurst = 10;
    Make(settings);
    Pair(GameMode::Classic, MatchType::Casual);
    Open(3);
    // The 30 messages take 1.5 s, in which a burst of 10 plus 5 a second allows about 17, so the
    // limit is passed well before the end.
    for (int i = 0; i < 30; ++i) Say(3, NetMessage::Make(NetMessage::QueueCancel));
    EXPECT_EQ(LastError(3), MatchServer::FloodMessage);
    EXPECT_TRUE(links.closed[3]);
    EXPECT_FALSE(links.closed[1]);
    EXPECT_EQ(server->LiveBattles(), 1u);
}

TEST_F(MatchServerTest, IdleConnectionsCloseButQueuedOnesStay) {
    ServerSettings settings;
    settings.idleSeconds = 30;
    Make(settings);
    Open(1);
    Open(2);
    // Bob is alone in Extreme, so he stays queued and is silent for as long as Ann.
    Say(2, JoinOf("Bob", GameMode::Extreme, MatchType::Casual));
    Advance(31);
    EXPECT_TRUE(links.closed[1]);
    EXPECT_EQ(LastError(1), MatchServer::IdleMessage);
    EXPECT_FALSE(links.closed[2]);
    // The fake links never report a close back, so the server has dropped the connection from its
    // count by itself.
    EXPECT_EQ(server->Connections(), 1u);
}

TEST_F(MatchServerTest, CapAndShutdownTellPlayersWhy) {
    ServerSettings settings;
    settings.maxConnections = 1;
    Make(settings);
    Open(1);
    // Calls OnOpen directly, because the Open helper requires the connection to be accepted.
    EXPECT_FALSE(server->OnOpen(2, now));
    EXPECT_EQ(LastError(2), MatchServer::FullMessage);
    server->Shutdown();
    EXPECT_EQ(LastError(1), MatchServer::ShutdownMessage);
    EXPECT_TRUE(links.closed[1]);
    // The refused second connection is also counted in the metrics, under its reason.
    EXPECT_NE(server->MetricsText().find("keelwright_refusals_total{reason=\"capacity\"} 1"), std::string::npos);
}

}  // namespace
