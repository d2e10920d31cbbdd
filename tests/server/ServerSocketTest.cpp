// keelwright-server as a program, over real sockets: one file because its cases share the running
// server, the sign-in stand-in and the duel helpers, and each case starts processes of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "MatchServer.h"
#include "ProcessRunner.h"
#include "ServerTestSupport.h"
#include "ServiceFixtures.h"
#include "cards/CardRules.h"
#include "WsTestClient.h"

using namespace keelwright;
using namespace keelwright::testing;
using namespace std::chrono_literals;

namespace {

// The real program on a free loopback port, stopped with SIGTERM at the end.
class RunningServer {
public:
    explicit RunningServer(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--listen", "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        _process = std::make_unique<ProcessRunner>(KW_SERVER_EXE, args);
        const auto line = _process->WaitForLine("listening on", 10s);
        if (line) port = ProcessRunner::PortIn(*line);
    }
    ~RunningServer() {
        _process->Signal(SIGTERM);
        _process->Wait(5s);
    }
    ProcessRunner& Process() { return *_process; }
    int port = 0;

private:
    std::unique_ptr<ProcessRunner> _process;
};

// Test players answer at once, far faster than people: lift the message rate limit for them.
std::vector<std::string> Unlimited(std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--rate", "100000", "--burst", "100000"});
    return args;
}

// A player on its own connection, following its snapshots.
struct Captain {
    WsTestClient ws;
    MatchFoundPayload found;
    MatchSnapshot last;
    int32_t lastSeq = 0;

    PlayerSlot Slot() const { return static_cast<PlayerSlot>(found.slot); }
    bool Join(int port, const std::string& name, GameMode mode, MatchType type, const std::string& token = {}) {
        return ws.Connect(port) && ws.Send(JoinOf(name, mode, type, token));
    }
    bool AwaitMatch() {
        const auto m = ws.ReadType(NetMessage::MatchFound, 10s);
        if (!m) return false;
        found = m->Read<MatchFoundPayload>().value_or(MatchFoundPayload{});
        return !found.sessionId.empty();
    }
    // Reads until a snapshot arrives; checks that seq rises by one each time.
    bool AwaitSnapshot() {
        const auto m = ws.ReadType(NetMessage::Snapshot, 10s);
        if (!m) return false;
        EXPECT_EQ(m->seq, lastSeq + 1);
        lastSeq = m->seq;
        auto s = SnapshotIn(*m);
        if (!s) return false;
        last = std::move(*s);
        return true;
    }
};

struct Duel {
    std::unique_ptr<Captain> a = std::make_unique<Captain>(), b = std::make_unique<Captain>();
    Captain& one() { return *a; }  // by slot once matched
    Captain& two() { return *b; }
};

// Joins two players, returns them ordered by slot, with the starting snapshot read.
bool StartDuel(int port, Duel& d, GameMode mode, MatchType type, const std::string& tokenA = {},
               const std::string& tokenB = {}) {
    Captain& a = *d.a;
    Captain& b = *d.b;
    if (!a.Join(port, "Ann", mode, type, tokenA) || !b.Join(port, "Bob", mode, type, tokenB)) return false;
    if (!a.AwaitMatch() || !b.AwaitMatch()) return false;
    if (a.found.slot == 1) std::swap(d.a, d.b);
    return d.one().found.slot == 0 && d.two().found.slot == 1 && d.one().found.sessionId == d.two().found.sessionId;
}

// Both place, then fire in row order (with one card tried each Extreme turn) until the battle ends.
void PlayToTheEnd(Duel& d, GameMode mode) {
    for (Captain* c : {&d.one(), &d.two()}) {
        ASSERT_TRUE(c->ws.Send(NetMessage::Make(NetMessage::Ready)));
        ASSERT_TRUE(c->AwaitSnapshot());
        EXPECT_EQ(c->last.phase, MatchPhase::Placement);
    }
    std::vector<std::string> deck;
    for (CardId card : CardRules::DefaultDeck()) deck.emplace_back(EnumName(card));
    ASSERT_TRUE(d.one().ws.Send(FleetOf(RandomLayout(5), deck)));
    ASSERT_TRUE(d.one().AwaitSnapshot() && d.two().AwaitSnapshot());
    ASSERT_TRUE(d.two().ws.Send(FleetOf(RandomLayout(6), deck)));
    ASSERT_TRUE(d.one().AwaitSnapshot() && d.two().AwaitSnapshot());
    ASSERT_EQ(d.one().last.phase, MatchPhase::Battle);
    bool cardPlayed = false;
    for (int guard = 0; guard < 500 && d.one().last.phase != MatchPhase::Over; ++guard) {
        Captain& mover = d.one().last.current == PlayerSlot::One ? d.one() : d.two();
        Captain& other = &mover == &d.one() ? d.two() : d.one();
        if (mode == GameMode::Extreme && !cardPlayed) {
            // Cards of the hand aimed at the next open enemy cell: played when one fits, refused with a
            // reason otherwise.
            const std::vector<CardId> hand = mover.last.hand;
            for (CardId card : hand) {
                mover.ws.Send(NetMessage::Make(NetMessage::Action,
                                               BattleAction::Play(mover.Slot(), card, NextShot(mover.last))));
                const auto reply = mover.ws.Read(10s);
                ASSERT_TRUE(reply);
                if (reply->type == NetMessage::Error) {
                    EXPECT_FALSE(reply->Read<ErrorPayload>()->message.empty());
                    continue;
                }
                ASSERT_EQ(reply->type, NetMessage::Snapshot);
                cardPlayed = true;
                EXPECT_EQ(reply->seq, ++mover.lastSeq);
                mover.last = *SnapshotIn(*reply);
                ASSERT_TRUE(other.AwaitSnapshot());
                break;
            }
            if (cardPlayed) continue;
        }
        ASSERT_TRUE(mover.ws.Send(NetMessage::Make(NetMessage::Action, BattleAction::Fire(mover.Slot(), NextShot(mover.last)))));
        ASSERT_TRUE(mover.AwaitSnapshot());
        ASSERT_TRUE(other.AwaitSnapshot());
    }
    ASSERT_EQ(d.one().last.phase, MatchPhase::Over);
    EXPECT_EQ(d.two().last.phase, MatchPhase::Over);
    EXPECT_EQ(d.one().last.winner, d.two().last.winner);
    EXPECT_FALSE(d.one().last.forfeit);
    EXPECT_TRUE(d.one().last.ownAlive == 0 || d.two().last.ownAlive == 0);
    if (mode == GameMode::Extreme) {
        EXPECT_TRUE(cardPlayed);
    }
}

TEST(ServerSocket, ClassicAndExtremeBattlesArePlayedToTheEnd) {
    RunningServer server(Unlimited());
    ASSERT_GT(server.port, 0);
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme}) {
        Duel d;
        ASSERT_TRUE(StartDuel(server.port, d, mode, MatchType::Casual));
        // Each sees the other's name; which of them holds the first slot depends on whose join is read first.
        EXPECT_EQ((std::set<std::string>{d.one().found.opponentName, d.two().found.opponentName}),
                  (std::set<std::string>{"Ann", "Bob"}));
        PlayToTheEnd(d, mode);
        EXPECT_EQ(d.one().last.rating, -1);  // casual battles are not rated
    }
    const auto [status, metrics] = HttpExchange(server.port, "GET", "/metrics");
    EXPECT_EQ(status, 200);
    EXPECT_NE(metrics.find("keelwright_battles_finished_total 2"), std::string::npos);
    EXPECT_EQ(HttpExchange(server.port, "GET", "/healthz"), (std::pair<int, std::string>{200, "ok\n"}));
    EXPECT_EQ(HttpExchange(server.port, "GET", "/elsewhere").first, 404);
}

// Joins the two players on two instances, returns them ordered by slot, matched with each other.
bool StartDuelAcross(int portA, int portB, Duel& d, GameMode mode, MatchType type, const std::string& tokenA = {},
                     const std::string& tokenB = {}) {
    Captain& a = *d.a;
    Captain& b = *d.b;
    if (!a.Join(portA, "Ann", mode, type, tokenA) || !b.Join(portB, "Bob", mode, type, tokenB)) return false;
    if (!a.AwaitMatch() || !b.AwaitMatch()) return false;
    if (a.found.slot == 1) std::swap(d.a, d.b);
    return d.one().found.slot == 0 && d.two().found.slot == 1 && d.one().found.sessionId == d.two().found.sessionId;
}

// The figure of a metric line, or -1.
long Metric(int port, const std::string& name) {
    const auto [status, text] = HttpExchange(port, "GET", "/metrics");
    const auto at = text.find("\n" + name + " ");
    return status == 200 && at != std::string::npos ? std::atol(text.c_str() + at + name.size() + 2) : -1;
}

// Two instances on one Redis: players on different instances meet, and the battle is played through the relay.
TEST(ServerSocket, PlayersOnTwoInstancesPlayThroughTheRelay) {
    RedisFixture redis;
    if (!redis.Ready()) GTEST_SKIP() << redis.Why();
    RunningServer north(Unlimited({"--redis", redis.Address(), "--threads", "2"}));
    RunningServer south(Unlimited({"--redis", redis.Address(), "--threads", "2"}));
    ASSERT_GT(north.port, 0);
    ASSERT_GT(south.port, 0);
    EXPECT_EQ(HttpExchange(north.port, "GET", "/healthz"), (std::pair<int, std::string>{200, "ok\nredis: connected\n"}));
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme}) {
        Duel d;
        ASSERT_TRUE(StartDuelAcross(north.port, south.port, d, mode, MatchType::Casual));
        EXPECT_NE(d.one().found.opponentName, d.two().found.opponentName);
        // One instance hosts the battle and relays the player connected to the other.
        EXPECT_EQ(Metric(north.port, "keelwright_relayed_players") + Metric(south.port, "keelwright_relayed_players"), 1);
        PlayToTheEnd(d, mode);
    }
    EXPECT_EQ(Metric(north.port, "keelwright_battles_finished_total") +
                  Metric(south.port, "keelwright_battles_finished_total"),
              2);
}

// Seven players join two instances on one Redis at once: both instances pair from the one queue on
// their own clocks, and each player is paired once (three battles, one player still waiting).
TEST(ServerSocket, InstancesRacingToPairPairEachPlayerOnce) {
    RedisFixture redis;
    if (!redis.Ready()) GTEST_SKIP() << redis.Why();
    RunningServer north(Unlimited({"--redis", redis.Address()}));
    RunningServer south(Unlimited({"--redis", redis.Address()}));
    ASSERT_GT(north.port, 0);
    ASSERT_GT(south.port, 0);
    std::vector<std::unique_ptr<Captain>> players;
    for (int i = 0; i < 7; ++i) {
        players.push_back(std::make_unique<Captain>());
        ASSERT_TRUE(players.back()->ws.Connect(i % 2 ? south.port : north.port));
    }
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(players[i]->ws.Send(JoinOf("P" + std::to_string(i), GameMode::Classic, MatchType::Casual)));
    std::map<std::string, std::vector<int>> seats;  // session → slots taken
    int unmatched = 0;
    for (auto& p : players) {
        const auto found = p->ws.ReadType(NetMessage::MatchFound, 1000ms);
        if (!found) {
            ++unmatched;
            continue;
        }
        const auto payload = found->Read<MatchFoundPayload>();
        ASSERT_TRUE(payload);
        seats[payload->sessionId].push_back(payload->slot);
        EXPECT_FALSE(p->ws.ReadType(NetMessage::MatchFound, 50ms));  // never a second match
    }
    EXPECT_EQ(unmatched, 1);
    ASSERT_EQ(seats.size(), 3u);
    for (auto& [session, slots] : seats) {
        std::sort(slots.begin(), slots.end());
        EXPECT_EQ(slots, (std::vector<int>{0, 1})) << session;
    }
    EXPECT_EQ(Metric(north.port, "keelwright_battles_started_total") +
                  Metric(south.port, "keelwright_battles_started_total"),
              3);
}

TEST(ServerSocket, BattlesRunSideBySideOnSeveralThreads) {
    RunningServer server(Unlimited({"--threads", "4"}));
    ASSERT_GT(server.port, 0);
    // Paired one after the other (the queue pairs whoever waits), then played all at once.
    std::vector<std::unique_ptr<Duel>> duels;
    for (int i = 0; i < 6; ++i) {
        duels.push_back(std::make_unique<Duel>());
        ASSERT_TRUE(StartDuel(server.port, *duels.back(), i % 2 ? GameMode::Extreme : GameMode::Classic,
                              MatchType::Casual));
    }
    std::vector<std::thread> players;
    for (int i = 0; i < 6; ++i)
        players.emplace_back([&duels, i] {
            // Every snapshot of each battle arrives in order (AwaitSnapshot checks seq).
            PlayToTheEnd(*duels[static_cast<size_t>(i)], i % 2 ? GameMode::Extreme : GameMode::Classic);
        });
    for (auto& t : players) t.join();
    const auto [status, metrics] = HttpExchange(server.port, "GET", "/metrics");
    EXPECT_NE(metrics.find("keelwright_battles_finished_total 6"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("process_cpu_seconds_total "), std::string::npos);
    // Players who joined one after the other started on different threads: each battle moved one of
    // them to the other's thread, and played on in order.
    EXPECT_GE(Metric(server.port, "keelwright_connections_moved_total"), 1);
    EXPECT_GT(Metric(server.port, "process_resident_memory_bytes"), 0);
}

#ifdef KW_CLOUD_EXE
// Anonymous accounts of a running sign-in service.
std::string SignUp(int cloudPort) {
    const auto [status, body] = HttpExchange(cloudPort, "POST",
                                             "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=test",
                                             R"({"returnSecureToken":true})");
    if (status != 200) return {};
    return Json::parse(body).value("idToken", "");
}

TEST(ServerSocket, RankedBattleChecksTokensAndStoresRatings) {
    ProcessRunner cloud(KW_CLOUD_EXE, {"--listen", "127.0.0.1:0", "--quiet"});
    const auto line = cloud.WaitForLine("listening on", 10s);
    ASSERT_TRUE(line);
    const int cloudPort = ProcessRunner::PortIn(*line);
    const std::string auth =
        "http://127.0.0.1:" + std::to_string(cloudPort) + "/identitytoolkit.googleapis.com?key=test";
    const auto db = std::filesystem::temp_directory_path() / ("kw_ranked_" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(db);
    const std::string tokenA = SignUp(cloudPort), tokenB = SignUp(cloudPort);
    ASSERT_FALSE(tokenA.empty());
    std::string winnerName;
    {
        RunningServer server(Unlimited({"--auth", auth, "--db", db.string()}));
        ASSERT_GT(server.port, 0);
        Captain forged;
        ASSERT_TRUE(forged.Join(server.port, "Eve", GameMode::Classic, MatchType::Ranked, "forged-token"));
        const auto refused = forged.ws.ReadType(NetMessage::Error, 10s);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Read<ErrorPayload>()->message, MatchServer::TokenRejectedMessage);

        Duel d;
        ASSERT_TRUE(StartDuel(server.port, d, GameMode::Classic, MatchType::Ranked, tokenA, tokenB));
        EXPECT_EQ(d.one().found.opponentTrophies, 0);  // new accounts start at 0 whatever they claim
        PlayToTheEnd(d, GameMode::Classic);
        const int32_t winnerSlot = d.one().last.winner;
        const Captain& winner = winnerSlot == 0 ? d.one() : d.two();
        const Captain& loser = winnerSlot == 0 ? d.two() : d.one();
        winnerName = loser.found.opponentName;
        EXPECT_EQ(winner.last.ratingDelta, 25);
        EXPECT_EQ(winner.last.rating, 25);
        EXPECT_EQ(loser.last.rating, 0);  // never below zero
        EXPECT_EQ(loser.last.ratingDelta, 0);
    }
    {
        // A new server on the same file knows the ratings.
        RunningServer server({"--auth", auth, "--db", db.string()});
        Duel d;
        ASSERT_TRUE(StartDuel(server.port, d, GameMode::Extreme, MatchType::Ranked, tokenA, tokenB));
        // The two sign-ins are checked side by side, so either account may take the first seat now:
        // the winner is found by name.
        const bool winnerIsTwo = d.one().found.opponentName == winnerName;
        EXPECT_TRUE(winnerIsTwo || d.two().found.opponentName == winnerName) << winnerName;
        const int32_t winnerTrophies = winnerIsTwo ? d.one().found.opponentTrophies : d.two().found.opponentTrophies;
        EXPECT_FALSE(winnerName.empty());
        EXPECT_EQ(winnerTrophies, 25);
    }
    cloud.Signal(SIGTERM);
    cloud.Wait(5s);
    std::filesystem::remove(db);
    std::filesystem::remove(db.string() + "-wal");
    std::filesystem::remove(db.string() + "-shm");
}

// Two instances at once on one PostgreSQL: a ranked result stored by one is read back by the other.
TEST(ServerSocket, InstancesShareRatingsInPostgres) {
    PostgresFixture postgres;
    if (!postgres.Ready()) GTEST_SKIP() << postgres.Why();
    ProcessRunner cloud(KW_CLOUD_EXE, {"--listen", "127.0.0.1:0", "--quiet"});
    const auto line = cloud.WaitForLine("listening on", 10s);
    ASSERT_TRUE(line);
    const int cloudPort = ProcessRunner::PortIn(*line);
    const std::string auth =
        "http://127.0.0.1:" + std::to_string(cloudPort) + "/identitytoolkit.googleapis.com?key=test";
    const std::string tokenA = SignUp(cloudPort), tokenB = SignUp(cloudPort);
    ASSERT_FALSE(tokenA.empty());
    RunningServer north(Unlimited({"--auth", auth, "--postgres", postgres.Url()}));
    RunningServer south(Unlimited({"--auth", auth, "--postgres", postgres.Url()}));
    ASSERT_GT(north.port, 0);
    ASSERT_GT(south.port, 0);
    EXPECT_EQ(HttpExchange(south.port, "GET", "/healthz"),
              (std::pair<int, std::string>{200, "ok\npostgresql: connected\n"}));
    std::string winnerName;
    {
        Duel d;
        ASSERT_TRUE(StartDuel(north.port, d, GameMode::Classic, MatchType::Ranked, tokenA, tokenB));
        PlayToTheEnd(d, GameMode::Classic);
        const Captain& loser = d.one().last.winner == 0 ? d.two() : d.one();
        winnerName = loser.found.opponentName;
    }
    Duel d;
    ASSERT_TRUE(StartDuel(south.port, d, GameMode::Classic, MatchType::Ranked, tokenA, tokenB));
    const bool winnerIsTwo = d.one().found.opponentName == winnerName;
    EXPECT_TRUE(winnerIsTwo || d.two().found.opponentName == winnerName) << winnerName;
    EXPECT_EQ(winnerIsTwo ? d.one().found.opponentTrophies : d.two().found.opponentTrophies,
              25);
    EXPECT_EQ(winnerIsTwo ? d.two().found.opponentTrophies : d.one().found.opponentTrophies, 0);
    cloud.Signal(SIGTERM);
    cloud.Wait(5s);
}

// Both place, then fire in row order for `turns` turns (or to the end).
void Fire(Duel& d, int turns) {
    for (int turn = 0; turn < turns && d.one().last.phase != MatchPhase::Over; ++turn) {
        Captain& mover = d.one().last.current == PlayerSlot::One ? d.one() : d.two();
        Captain& other = &mover == &d.one() ? d.two() : d.one();
        ASSERT_TRUE(mover.ws.Send(ActionOf(BattleAction::Fire(mover.Slot(), NextShot(mover.last)))));
        ASSERT_TRUE(mover.AwaitSnapshot());
        ASSERT_TRUE(other.AwaitSnapshot());
    }
}

// A ranked player signs in again on `port` and takes back seat `slot` of the battle it left, its
// snapshots numbered on from `seq`.
std::unique_ptr<Captain> SignInAgain(int port, const std::string& name, const std::string& token, int slot,
                                     const std::string& session, int32_t seq) {
    auto again = std::make_unique<Captain>();
    EXPECT_TRUE(again->Join(port, name, GameMode::Classic, MatchType::Ranked, token));
    EXPECT_TRUE(again->AwaitMatch());
    EXPECT_EQ(again->found.sessionId, session);
    EXPECT_EQ(again->found.slot, slot);
    again->lastSeq = seq;
    EXPECT_TRUE(again->ws.Send(NetMessage::Make(NetMessage::Ready)));
    EXPECT_TRUE(again->AwaitSnapshot());
    return again;
}

// Two instances, north and south, sharing one Redis and one PostgreSQL behind one sign-in service,
// and a ranked Classic battle between Ann (joined north) and Bob (joined south), both fleets placed.
struct RankedAcross {
    RedisFixture redis;
    PostgresFixture postgres;
    std::unique_ptr<ProcessRunner> cloud;
    std::string tokenA, tokenB;
    std::unique_ptr<RunningServer> north, south;
    Duel d;
    bool northHosts = false;

    ~RankedAcross() {
        if (!cloud) return;
        cloud->Signal(SIGTERM);
        cloud->Wait(5s);
    }
    bool Ready() const { return redis.Ready() && postgres.Ready(); }
    std::string Why() const { return redis.Ready() ? postgres.Why() : redis.Why(); }
    RunningServer& Host() { return northHosts ? *north : *south; }
    RunningServer& Other() { return northHosts ? *south : *north; }
    // The player connected to the host, and the one relayed through the other instance.
    std::string HostedName() const { return northHosts ? "Ann" : "Bob"; }
    std::string RelayedName() const { return northHosts ? "Bob" : "Ann"; }
    const std::string& TokenOf(const std::string& name) const { return name == "Ann" ? tokenA : tokenB; }
    int SlotOf(const std::string& name) { return d.one().found.opponentName == name ? 1 : 0; }
    std::unique_ptr<Captain>& Seat(int slot) { return slot == 0 ? d.a : d.b; }

    void Start() {
        cloud = std::make_unique<ProcessRunner>(KW_CLOUD_EXE, std::vector<std::string>{"--listen", "127.0.0.1:0",
                                                                                       "--quiet"});
        const auto line = cloud->WaitForLine("listening on", 10s);
        ASSERT_TRUE(line);
        const int cloudPort = ProcessRunner::PortIn(*line);
        const std::string auth =
            "http://127.0.0.1:" + std::to_string(cloudPort) + "/identitytoolkit.googleapis.com?key=test";
        tokenA = SignUp(cloudPort);
        tokenB = SignUp(cloudPort);
        ASSERT_FALSE(tokenA.empty());
        const std::vector<std::string> shared{"--auth", auth, "--postgres", postgres.Url(), "--redis",
                                              redis.Address(), "--threads", "2"};
        north = std::make_unique<RunningServer>(Unlimited(shared));
        south = std::make_unique<RunningServer>(Unlimited(shared));
        ASSERT_GT(north->port, 0);
        ASSERT_GT(south->port, 0);
        ASSERT_TRUE(StartDuelAcross(north->port, south->port, d, GameMode::Classic, MatchType::Ranked, tokenA, tokenB));
        northHosts = Metric(north->port, "keelwright_relayed_players") == 1;
        ASSERT_TRUE(northHosts || Metric(south->port, "keelwright_relayed_players") == 1);
        for (Captain* c : {&d.one(), &d.two()}) {
            ASSERT_TRUE(c->ws.Send(NetMessage::Make(NetMessage::Ready)));
            ASSERT_TRUE(c->AwaitSnapshot());
        }
        ASSERT_TRUE(d.one().ws.Send(FleetOf(RandomLayout(5))));
        ASSERT_TRUE(d.one().AwaitSnapshot() && d.two().AwaitSnapshot());
        ASSERT_TRUE(d.two().ws.Send(FleetOf(RandomLayout(6))));
        ASSERT_TRUE(d.one().AwaitSnapshot() && d.two().AwaitSnapshot());
        ASSERT_EQ(d.one().last.phase, MatchPhase::Battle);
    }
};

// The instance relaying one player dies mid-battle: the player signs in again on the instance hosting
// the battle, takes the seat back and finishes; the result is stored in the shared PostgreSQL.
TEST(ServerSocket, APlayerWhoseRelayingInstanceDiesFinishesOnTheOther) {
    RankedAcross c;
    if (!c.Ready()) GTEST_SKIP() << c.Why();
    ASSERT_NO_FATAL_FAILURE(c.Start());
    Duel& d = c.d;
    const std::string relayed = c.RelayedName();
    const int relayedSlot = c.SlotOf(relayed);

    // The relaying instance dies without a word.
    c.Other().Process().Signal(SIGKILL);
    auto& back = c.Seat(relayedSlot);
    back = SignInAgain(c.Host().port, relayed, c.TokenOf(relayed), relayedSlot, back->found.sessionId, back->lastSeq);

    ASSERT_NO_FATAL_FAILURE(Fire(d, 500));
    ASSERT_EQ(d.one().last.phase, MatchPhase::Over);
    EXPECT_FALSE(d.one().last.forfeit);
    const Captain& winner = d.one().last.winner == 0 ? d.one() : d.two();
    EXPECT_EQ(winner.last.rating, 25);
    EXPECT_EQ(Metric(c.Host().port, "keelwright_battles_finished_total"), 1);
}

// The instance HOSTING a battle dies mid-battle. The other instance takes the battle over from its
// journal in Redis: the player connected to it plays on (its snapshots numbered on without a gap),
// the player whose connection died signs in there again and takes its seat back, and the battle is
// finished with its ratings stored once. Before that, the relayed player drops and takes its seat
// back through its own instance while the host still runs.
TEST(ServerSocket, ABattleWhoseHostDiesIsTakenOverAndFinished) {
    RankedAcross c;
    if (!c.Ready()) GTEST_SKIP() << c.Why();
    ASSERT_NO_FATAL_FAILURE(c.Start());
    Duel& d = c.d;
    RunningServer& survivor = c.Other();
    const std::string hostedName = c.HostedName(), relayedName = c.RelayedName();
    const int hostedSlot = c.SlotOf(hostedName);
    const std::string session = d.one().found.sessionId;
    ASSERT_NO_FATAL_FAILURE(Fire(d, 3));

    // The relayed player drops and signs in again on its own instance: seated again through the host.
    {
        auto& relayed = c.Seat(1 - hostedSlot);
        const int32_t seq = relayed->lastSeq;
        relayed.reset();
        relayed = SignInAgain(survivor.port, relayedName, c.TokenOf(relayedName), 1 - hostedSlot, session, seq);
    }
    ASSERT_NO_FATAL_FAILURE(Fire(d, 4));

    // The host dies without a word.
    c.Host().Process().Signal(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    Captain& stays = *c.Seat(1 - hostedSlot);
    ASSERT_TRUE(stays.AwaitSnapshot());  // the battle as it stands, from its new host
    const auto takenOver = std::chrono::steady_clock::now() - killed;
    std::fprintf(stderr, "[Test] battle taken over %lld ms after its host was killed\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(takenOver).count()));
    EXPECT_EQ(Metric(survivor.port, "keelwright_battles_taken_over_total"), 1);
    {
        auto& hosted = c.Seat(hostedSlot);
        hosted = SignInAgain(survivor.port, hostedName, c.TokenOf(hostedName), hostedSlot, session, hosted->lastSeq);
    }
    EXPECT_EQ(d.one().last.current, d.two().last.current);
    ASSERT_NO_FATAL_FAILURE(Fire(d, 500));
    ASSERT_EQ(d.one().last.phase, MatchPhase::Over);
    EXPECT_FALSE(d.one().last.forfeit);
    const Captain& winner = d.one().last.winner == 0 ? d.one() : d.two();
    const Captain& loser = d.one().last.winner == 0 ? d.two() : d.one();
    EXPECT_EQ(winner.last.rating, 25);
    EXPECT_EQ(Metric(survivor.port, "keelwright_battles_finished_total"), 1);

    // The ratings were stored once: the next battle starts from them.
    const std::string winnerName = loser.found.opponentName;
    Duel next;
    ASSERT_TRUE(StartDuel(survivor.port, next, GameMode::Classic, MatchType::Ranked, c.tokenA, c.tokenB));
    const bool winnerIsTwo = next.one().found.opponentName == winnerName;
    EXPECT_EQ(winnerIsTwo ? next.one().found.opponentTrophies : next.two().found.opponentTrophies,
              25);
}
#endif

TEST(ServerSocket, RankedIsRefusedWithoutASignInService) {
    RunningServer server;
    Captain c;
    ASSERT_TRUE(c.Join(server.port, "Ann", GameMode::Classic, MatchType::Ranked, "some-token"));
    const auto m = c.ws.ReadType(NetMessage::Error);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Read<ErrorPayload>()->message, MatchServer::SignInUnavailableMessage);
}

TEST(ServerSocket, ADroppedConnectionLosesByForfeitAfterTheGracePeriod) {
    RunningServer server({"--grace", "0.5"});
    Duel d;
    ASSERT_TRUE(StartDuel(server.port, d, GameMode::Classic, MatchType::Casual));
    d.two().ws.Drop();
    ASSERT_TRUE(d.one().ws.Send(NetMessage::Make(NetMessage::Ready)));
    ASSERT_TRUE(d.one().AwaitSnapshot());
    ASSERT_TRUE(d.one().AwaitSnapshot());  // the forfeit
    EXPECT_EQ(d.one().last.phase, MatchPhase::Over);
    EXPECT_EQ(d.one().last.winner, 0);
    EXPECT_TRUE(d.one().last.forfeit);
}

TEST(ServerSocket, HostileFramesEndOnlyTheirOwnConnection) {
    RunningServer server;
    Duel d;
    ASSERT_TRUE(StartDuel(server.port, d, GameMode::Classic, MatchType::Casual));

    WsTestClient malformed;
    ASSERT_TRUE(malformed.Connect(server.port));
    ASSERT_TRUE(malformed.SendText("{\"type\":\"queue_join\",\"json\":\"{\\\"mode\\\":null}\"}"));
    auto m = malformed.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Read<ErrorPayload>()->message, MatchServer::UnreadableMessage);
    ASSERT_TRUE(malformed.SendText("[1,2,3]"));
    m = malformed.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Read<ErrorPayload>()->message, MatchServer::RejectedMessage);
    // Exactly the size limit is still read (and refused as malformed); one byte more ends the connection.
    ASSERT_TRUE(malformed.SendText(std::string(65536, 'x')));
    m = malformed.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, "error");
    malformed.SendText(std::string(65537, 'x'));
    EXPECT_TRUE(malformed.WaitClosed());

    WsTestClient binary;
    ASSERT_TRUE(binary.Connect(server.port));
    binary.SendText(JoinOf("Bin", GameMode::Classic, MatchType::Casual).Encode(), true);
    EXPECT_TRUE(binary.WaitClosed());

    WsTestClient wrongPath;
    EXPECT_FALSE(wrongPath.Connect(server.port, "/somewhere-else"));

    // The battle goes on.
    ASSERT_TRUE(d.one().ws.Send(NetMessage::Make(NetMessage::Ready)));
    ASSERT_TRUE(d.one().AwaitSnapshot());
    EXPECT_EQ(d.one().last.phase, MatchPhase::Placement);
    // A refusal is counted once its connection's closing handshake is over, which the client may see first.
    std::string metrics;
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(10ms)) {
        metrics = HttpExchange(server.port, "GET", "/metrics").second;
        if (metrics.find("reason=\"oversize\"} 1") != std::string::npos &&
            metrics.find("reason=\"binary\"} 1") != std::string::npos)
            break;
    }
    EXPECT_NE(metrics.find("reason=\"oversize\"} 1"), std::string::npos);
    EXPECT_NE(metrics.find("reason=\"binary\"} 1"), std::string::npos);
    EXPECT_NE(metrics.find("keelwright_live_battles 1"), std::string::npos);
}

TEST(ServerSocket, AFloodIsCutOff) {
    RunningServer server({"--rate", "5", "--burst", "5"});
    WsTestClient c;
    ASSERT_TRUE(c.Connect(server.port));
    for (int i = 0; i < 20; ++i) c.Send(NetMessage::Make(NetMessage::QueueCancel));
    const auto m = c.ReadType(NetMessage::Error);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Read<ErrorPayload>()->message, MatchServer::FloodMessage);
    EXPECT_TRUE(c.WaitClosed());
}

TEST(ServerSocket, SigtermTellsPlayersAndExitsCleanly) {
    RunningServer server;
    Captain c;
    ASSERT_TRUE(c.Join(server.port, "Ann", GameMode::Extreme, MatchType::Casual));
    bool queued = false;
    for (int i = 0; i < 100 && !queued; ++i)
        queued = HttpExchange(server.port, "GET", "/metrics")
                     .second.find("keelwright_queued_players{mode=\"extreme\",type=\"casual\"} 1") != std::string::npos;
    ASSERT_TRUE(queued);
    server.Process().Signal(SIGTERM);
    const auto m = c.ws.ReadType(NetMessage::Error);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Read<ErrorPayload>()->message, MatchServer::ShutdownMessage);
    EXPECT_TRUE(c.ws.WaitClosed());
    EXPECT_EQ(server.Process().Wait(5s), 0);
}

TEST(ServerSocket, CommandLineMistakesAreExplained) {
    ProcessRunner bad(KW_SERVER_EXE, {"--listen", "nowhere"});
    EXPECT_EQ(bad.Wait(5s), 2);
    for (const char* threads : {"0", "1.5", "many"}) {
        ProcessRunner badThreads(KW_SERVER_EXE, {"--threads", threads});
        EXPECT_EQ(badThreads.Wait(5s), 2) << threads;
    }
    // Shared services: a malformed address, two stores at once, and services that do not answer.
    const std::vector<std::vector<std::string>> services = {
        {"--redis", "nowhere"},
        {"--redis", "127.0.0.1:0"},
        {"--db", "ratings.db", "--postgres", "postgresql://kw@127.0.0.1/kw"},
        {"--redis", "127.0.0.1:1"},
        {"--postgres", "postgresql://kw@127.0.0.1:1/kw?connect_timeout=2"},
    };
    for (const auto& args : services) {
        ProcessRunner refused(KW_SERVER_EXE, args);
        EXPECT_EQ(refused.Wait(5s), 2) << args[1];
    }
    ProcessRunner help(KW_SERVER_EXE, {"--help"});
    EXPECT_TRUE(help.WaitForLine("--listen HOST:PORT", 5s));
    EXPECT_EQ(help.Wait(5s), 0);
}

}  // namespace
