/*
 * Starts the two server processes and wraps everything one player needs, from sign-in to the last
 * shot, so that a test can run several players in one process. A GameClient goes through Find,
 * which fills in the ticket, then StartBattle, which needs that ticket, and then repeated calls to
 * Play. Nothing here runs by itself: the test has to tick the cloud routines, the search, the
 * battle and the network between those calls. Each client keeps its preferences in memory, so a
 * new client begins with no stored account.
 */
#pragma once

// Game clients for tests against a running keelwright-server and keelwright-cloud: each with its
// own preferences (so its own anonymous account), cloud connection, search and hosted battle.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cards/CardRules.h"
#include "gameplay/Board.h"
#include "match/BattleFactory.h"
#include "websocket/WebSocketTransport.h"
#include "network/FirebaseConnection.h"
#include "network/HostedBattle.h"
#include "network/WebSocketMatchmaker.h"
#include "server/ProcessRunner.h"

namespace keelwright::test {

using namespace std::chrono_literals;
using keelwright::testing::ProcessRunner;

// A keelwright-cloud (sign-in) and a keelwright-server checking tokens with it, on free ports.
struct Services {
    std::unique_ptr<ProcessRunner> cloud, server;
    int cloudPort = 0, serverPort = 0;

    // The cloud has to be up first, because its port goes into the server's --auth address. A
    // process that does not report its port within ten seconds leaves that port at 0, which tests
    // can check before they go on.
    explicit Services(std::vector<std::string> serverExtra = {}) {
        cloud = std::make_unique<ProcessRunner>(KW_CLOUD_EXE, std::vector<std::string>{"--listen", "127.0.0.1:0", "--quiet"});
        if (const auto line = cloud->WaitForLine("listening on", 10s)) cloudPort = ProcessRunner::PortIn(*line);
        std::vector<std::string> args{"--listen", "127.0.0.1:0", "--rate", "100000", "--burst", "100000", "--auth",
                                      "http://127.0.0.1:" + std::to_string(cloudPort) +
                                          "/identitytoolkit.googleapis.com?key=test"};
        // Extra arguments follow the defaults, for example {"--grace", "10"}.
        args.insert(args.end(), serverExtra.begin(), serverExtra.end());
        server = std::make_unique<ProcessRunner>(KW_SERVER_EXE, args);
        if (const auto line = server->WaitForLine("listening on", 10s)) serverPort = ProcessRunner::PortIn(*line);
    }
    ~Services() {
        // The server stops before the cloud it checks tokens with; each gets up to five seconds to
        // exit.
        for (auto* p : {server.get(), cloud.get()}) {
            p->Signal(SIGTERM);
            p->Wait(5s);
        }
    }
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(serverPort) + "/keel-ranked/keelwright"; }
};

// One game client.
struct GameClient {
    std::string name;
    std::map<std::string, std::string> prefs;
    std::unique_ptr<FirebaseConnection> cloud;
    std::shared_ptr<IMatchmaker> search;
    std::vector<std::string> statuses;
    std::optional<MatchTicket> ticket;
    // Kept after StartBattle because Play needs its rocks and fleet to build a layout.
    BattleConfig config;
    std::unique_ptr<HostedBattle> battle;
    std::vector<std::string> errors;
    std::string url;
    // At -1 the client is free to act; any value from 0 up means a request is still waiting for an
    // answer. Play tests only the sign.
    int32_t actedAt = -1;  // the revision at which the last request was sent
    int placeSeed = 1;
    bool cut = false;

    // The callbacks set here, in Find and in StartBattle capture `this`, so a client must stay at
    // the address where it was built for as long as they can be called.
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
        // Another matchmaker can take over the search and replaces the one held here, so whoever
        // ticks `search` should hold a reference of its own during the call.
        links.adopt = [this](std::shared_ptr<IMatchmaker> m) { search = std::move(m); };
        search = std::make_shared<WebSocketMatchmaker>(std::move(links));
        search->Find(
            Request(type), [this](MatchTicket t) { ticket = std::move(t); },
            [this](const std::string& s) { statuses.push_back(s); });
    }
    void StartBattle() {
        HostedBattle::Rejoin rejoin;
        rejoin.newTransport = &NewTransport;
        rejoin.cloud = cloud.get();
        rejoin.serverUrl = url;
        // Rebuilt from the ticket's match type, so a rejoin asks for the same kind of match as the
        // first search.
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
        // One request at a time: until Changed or Error resets actedAt, further calls do nothing,
        // so calling this every frame does not repeat a shot.
        if (!battle || battle->IsClosed() || battle->Reconnecting() || actedAt >= 0) return;
        const MatchSnapshot& s = battle->State();
        const PlayerSlot me = ticket->localSlot;
        if (s.phase == MatchPhase::Placement && !s.fleetReady && battle->Revision() > 0) {
            // A scratch board that only serves to produce a layout clear of the rocks. The seed
            // grows with each try, so a refused fleet is followed by a different draw.
            Board board(s.size);
            Rng rng(placeSeed++);
            board.SetRocks(config.rocks);
            board.RandomizeFleet(config.FleetFor(me), rng, true);
            battle->Place(board.ExportLayout(), CardRules::DefaultDeck());
            actedAt = battle->Revision();
        } else if (s.phase == MatchPhase::Battle && s.current == me) {
            // Row by row from the top left: (0,0), (1,0) and so on, then (0,1). Shots are
            // therefore the same for the same marks.
            for (int32_t y = 0; y < s.size; ++y)
                for (int32_t x = 0; x < s.size; ++x)
                    if (s.TargetAt({x, y}) == Mark::Unknown) {
                        battle->Act(BattleAction::Fire(me, Coord{x, y}));
                        // Set after the call, so a Changed raised inside Act cannot clear it
                        // again.
                        actedAt = battle->Revision();
                        return;
                    }
        }
    }
    bool Over() const { return battle && battle->State().phase == MatchPhase::Over; }
};

}  // namespace keelwright::test
