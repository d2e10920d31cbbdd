// Two game clients, each with its own account and cloud connection, find each other through a
// running keelwright-server after signing in to a running keelwright-cloud, and play whole battles
// through their HostedBattle runtimes (driven directly, as the battle screen would drive them).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "ProcessRunner.h"
#include "cards/CardRules.h"
#include "core/NetworkSettings.h"
#include "engine/CurlCloudHttp.h"
#include "engine/Http.h"
#include "gameplay/Board.h"
#include "match/BattleFactory.h"
#include "net/WebSocketTransport.h"
#include "network/FirebaseConnection.h"
#include "network/HostedBattle.h"
#include "network/NetworkRunner.h"
#include "network/OfflineMatchmaker.h"
#include "network/WebSocketMatchmaker.h"

namespace keelwright::test {
namespace {

using namespace std::chrono_literals;
using testing::ProcessRunner;

// Runs both server processes for one test. The cloud comes up first because the server is given
// its port for checking sign-ins. Port 0 lets the system pick a free port, which is then read from
// the process's "listening on" line; if that line does not come within 10 seconds the port stays
// 0, which is why tests assert serverPort before going on.
struct Services {
    std::unique_ptr<ProcessRunner> cloud, server;
    int cloudPort = 0, serverPort = 0;

    explicit Services(std::vector<std::string> serverExtra = {}) {
        cloud = std::make_unique<ProcessRunner>(KW_CLOUD_EXE, std::vector<std::string>{"--listen", "127.0.0.1:0", "--quiet"});
        if (const auto line = cloud->WaitForLine("listening on", 10s)) cloudPort = ProcessRunner::PortIn(*line);
        std::vector<std::string> args{"--listen", "127.0.0.1:0", "--rate", "100000", "--burst", "100000", "--auth",
                                      "http://127.0.0.1:" + std::to_string(cloudPort) +
                                          "/identitytoolkit.googleapis.com?key=test"};
        args.insert(args.end(), serverExtra.begin(), serverExtra.end());
        server = std::make_unique<ProcessRunner>(KW_SERVER_EXE, args);
        if (const auto line = server->WaitForLine("listening on", 10s)) serverPort = ProcessRunner::PortIn(*line);
    }
    ~Services() {
        // The server is stopped before the cloud it depends on, and each process gets up to 5
        // seconds to finish after SIGTERM.
        for (auto* p : {server.get(), cloud.get()}) {
            p->Signal(SIGTERM);
            p->Wait(5s);
        }
    }
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(serverPort) + "/keel-ranked/keelwright"; }
};

// One game client: its own preferences (so its own anonymous account), cloud connection, search and battle.
struct GameClient {
    std::string name;
    std::map<std::string, std::string> prefs;
    // Declared before search and battle, which receive its raw pointer, so it is destroyed after
    // them; prefs in turn stands above it because the preference callbacks use it.
    std::unique_ptr<FirebaseConnection> cloud;
    std::shared_ptr<IMatchmaker> search;
    std::vector<std::string> statuses;
    std::optional<MatchTicket> ticket;
    BattleConfig config;
    std::unique_ptr<HostedBattle> battle;
    std::vector<std::string> errors;
    std::string url;
    int32_t actedAt = -1;  // the revision at which the last request was sent
    // Grows with each placement, so a refused fleet is followed by a different seed, yet the
    // sequence is the same in every run.
    int placeSeed = 1;
    bool cut = false;

    // The callbacks capture this, so a client must stay where it was built; the fixture also keeps
    // plain pointers to it.
    GameClient(std::string n, ICloudHttp& http, int cloudPort, std::string serverUrl)
        : name(std::move(n)), url(std::move(serverUrl)) {
        CloudPreferences p;
        p.get = [this](std::string_view k) { return prefs[std::string(k)]; };
        p.setAndFlush = [this](std::string_view k, std::string_view v) { prefs[std::string(k)] = v; };
        const std::string address = "127.0.0.1:" + std::to_string(cloudPort);
        cloud = std::make_unique<FirebaseConnection>(
            FirebaseConnection::Config{"test", "https://kw-test.firebaseio.com"},
            CloudEndpoints::For("https://kw-test.firebaseio.com", address.c_str(), address.c_str()), http, p);
    }
    MatchRequest Request(MatchType type) const {
        MatchRequest r;
        r.playerName = name;
        r.profileKey = "key-" + name;
        r.trophies = 100;
        r.mode = static_cast<int32_t>(GameMode::Extreme);
        r.type = static_cast<int32_t>(type);
        return r;
    }
    static std::shared_ptr<INetTransport> NewTransport() { return std::make_shared<WebSocketTransport>(); }

    void Find(MatchType type) {
        WebSocketMatchmaker::Links links;
        links.newTransport = &NewTransport;
        links.cloud = cloud.get();
        links.serverUrl = url;
        // A search may hand over to another matchmaker; adopt makes that one the search the frame
        // loop ticks from then on.
        links.adopt = [this](std::shared_ptr<IMatchmaker> m) { search = std::move(m); };
        search = std::make_shared<WebSocketMatchmaker>(std::move(links));
        search->Find(
            Request(type), [this](MatchTicket t) { ticket = std::move(t); },
            [this](const std::string& s) { statuses.push_back(s); });
    }
    // Needs a ticket. The rejoin data repeats what the search used, so that after a lost
    // connection the battle can open a new transport to the same server with the same kind of
    // request.
    void StartBattle() {
        HostedBattle::Rejoin rejoin;
        rejoin.newTransport = &NewTransport;
        rejoin.cloud = cloud.get();
        rejoin.serverUrl = url;
        rejoin.request = Request(ticket->type);
        config = BattleFactory::Build(*ticket, nullptr);
        battle = std::make_unique<HostedBattle>(*ticket, config, std::move(rejoin));
        battle->Error.Subscribe([this](const std::string& e) {
            errors.push_back(e);
            actedAt = -1;  // refused: try again with the next snapshot's view
        });
        battle->Changed.Subscribe([this] { actedAt = -1; });
    }
    // What a player would do now: place a fleet, or fire at the first unknown cell on their turn.
    void Play() {
        // An actedAt of 0 or more means a request is still unanswered. Waiting for Changed or
        // Error to set it back to -1 keeps the client from sending the same move again on the next
        // frame.
        if (!battle || battle->IsClosed() || battle->Reconnecting() || actedAt >= 0) return;
        const MatchSnapshot& s = battle->State();
        const PlayerSlot me = ticket->localSlot;
        // Waits for a revision above 0, because the board size is taken from the snapshot.
        if (s.phase == MatchPhase::Placement && !s.fleetReady && battle->Revision() > 0) {
            Board board(s.size);
            Rng rng(placeSeed++);
            board.SetRocks(config.rocks);
            board.RandomizeFleet(config.FleetFor(me), rng, true);
            battle->Place(board.ExportLayout(), CardRules::DefaultDeck());
            actedAt = battle->Revision();
        } else if (s.phase == MatchPhase::Battle && s.current == me) {
            // Scans row by row from the top left and sends one shot: if {0, 0} to {2, 0} are
            // already marked, the next is {3, 0}. The return leaves both loops, since otherwise
            // more shots would go out before the first is answered.
            for (int32_t y = 0; y < s.size; ++y)
                for (int32_t x = 0; x < s.size; ++x)
                    if (s.TargetAt({x, y}) == Mark::Unknown) {
                        battle->Act(BattleAction::Fire(me, Coord{x, y}));
                        actedAt = battle->Revision();
                        return;
                    }
        }
    }
    bool Over() const { return battle && battle->State().phase == MatchPhase::Over; }
};

struct OnlineMatch : ::testing::Test {
    CurlCloudHttp curl;
    // Points at clients that live in the test body, so Frame must not run once they are gone.
    std::vector<GameClient*> clients;

    // The transport list is static and so shared by the tests in this process; clearing it on both
    // sides keeps a connection of one test out of the next.
    void SetUp() override { NetworkRunner::Transports.clear(); }
    void TearDown() override { NetworkRunner::Transports.clear(); }

    // One pass of the game loop: HTTP first, so that cloud routines can see replies that have just
    // come in, then the transports, then searches and battles. Game time moves 0.01 seconds per 10
    // ms of sleep, so it keeps close to the real time on which the server processes run.
    void Frame() {
        Http::Poll();
        for (GameClient* c : clients) c->cloud->Routines().Tick();
        NetworkRunner::Tick(0.01f);
        for (GameClient* c : clients) {
            // Holds its own reference, since Tick may call adopt, which replaces c->search and
            // could otherwise destroy the matchmaker while it is running.
            if (auto s = c->search) s->Tick(0.01f);
            if (c->battle) c->battle->Tick(0.01f);
        }
        std::this_thread::sleep_for(10ms);
    }
    // The condition is tested before each frame and once more after the limit, so one met by the
    // last frame still counts. A condition with side effects, such as the one that makes the
    // players move, therefore runs once per frame. The limit is real time, not game time.
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            Frame();
        }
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
        // The exact sequence matters: a ranked search signs in before it connects, whereas the
        // casual one below starts with Connecting.
        EXPECT_EQ(a.statuses, (std::vector<std::string>{MatchmakingText::SigningIn, MatchmakingText::Connecting,
                                                        MatchmakingText::SearchingRanked, MatchmakingText::Found}));
        a.StartBattle();
        b.StartBattle();
    }
    // everyTurn is called once per frame rather than once per turn, before the players move, with
    // a frame number that starts at 1.
    void PlayToTheEnd(GameClient& a, GameClient& b, const std::function<void(int)>& everyTurn = {}) {
        int frames = 0;
        ASSERT_TRUE(RunUntil(
            [&] {
                if (everyTurn) everyTurn(++frames);
                a.Play();
                b.Play();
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
    // The rating fields are told from the snapshot owner's side, so pick the winner's own: with
    // winner 1 and Ann in slot index 0, that is Bob's.
    const MatchSnapshot& winner = sa.winner == SlotIndex(ann.ticket->localSlot) ? sa : sb;
    EXPECT_GT(winner.ratingDelta, 0);
    EXPECT_EQ(winner.rating, winner.ratingDelta);  // new accounts start at 0
    EXPECT_TRUE(ann.errors.empty() || ann.errors.size() < 5);
    // The end is final: a closed connection after it shows nothing.
    ann.battle->Dispose();
    // The condition is never true, so this just runs one second of frames in which Bob's side can
    // notice Ann's closed connection.
    RunUntil([] { return false; }, 1s);
    EXPECT_TRUE(bob.errors.size() < 5);
    for (const auto& e : bob.errors) EXPECT_NE(e, HostedBattle::ConnectionLost);
}

TEST_F(OnlineMatch, ADroppedClientTakesItsSeatBackAndFinishes) {
    Services services({"--grace", "10"});
    ASSERT_GT(services.serverPort, 0);
    GameClient ann("Ann", curl, services.cloudPort, services.Url()), bob("Bob", curl, services.cloudPort, services.Url());
    clients = {&ann, &bob};
    Meet(ann, bob);
    bool rejoined = false;
    PlayToTheEnd(ann, bob, [&](int) {
        // Cut Ann's socket once the battle is under way.
        if (!ann.cut && ann.battle->State().phase == MatchPhase::Battle && ann.battle->State().turn >= 6) {
            // Without this flag the condition would hold again after the rejoin and cut the new
            // connection as well.
            ann.cut = true;
            // Closing the transport beneath the battle, instead of disposing of the battle, makes
            // it look like a lost connection, which the battle then has to repair by itself.
            ann.battle->Transport()->Close();
        }
        if (ann.cut && !ann.battle->Reconnecting() && !ann.battle->IsClosed()) rejoined = true;
    });
    EXPECT_TRUE(ann.cut);
    EXPECT_TRUE(rejoined);
    for (const auto& e : ann.errors) EXPECT_NE(e, HostedBattle::ConnectionLost);
    EXPECT_GE(ann.battle->State().winner, 0);
    EXPECT_FALSE(ann.battle->State().forfeit);
}

TEST_F(OnlineMatch, ACasualSearchWithNobodyElseEndsAgainstTheComputer) {
    Services services;
    ASSERT_GT(services.serverPort, 0);
    GameClient ann("Ann", curl, services.cloudPort, services.Url());
    clients = {&ann};
    ann.Find(MatchType::Casual);
    ASSERT_TRUE(RunUntil([&] { return ann.ticket.has_value(); }, 15s));
    EXPECT_EQ(ann.ticket->kind, OpponentKind::Bot);
    // No SigningIn appears, and Searching comes twice: once for the online search and again after
    // NoPlayersNearby, before the bot is found.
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
    // No ticket will come, so wait for the search to give up; a ranked search must not fall back
    // to a bot as a casual one does.
    ASSERT_TRUE(RunUntil([&] { return !eve.search->IsSearching(); }, 20s));
    EXPECT_FALSE(eve.ticket);
    EXPECT_EQ(eve.statuses.back(), MatchmakingText::SignInFailed);
}

}  // namespace
}  // namespace keelwright::test
