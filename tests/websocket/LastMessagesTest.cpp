// A search cancelled, and a hosted battle taking a dropped seat back, over real WebSocket
// connections to a scripted server:
// the last words of an attempt it gives up ("leave" when the server paired it anew, "queue_cancel"
// when the attempt is refused) reach the server before the connection closes, every time.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "ScriptedWsServer.h"
#include "match/BattleFactory.h"
#include "websocket/WebSocketTransport.h"
#include "network/FakeTransport.h"
#include "network/FirebaseConnection.h"
#include "network/HostedBattle.h"
#include "network/MatchMessages.h"
#include "network/NetworkRunner.h"
#include "network/ScriptedHttp.h"
#include "network/WebSocketMatchmaker.h"

namespace keelwright::test {
namespace {

using namespace std::chrono_literals;

struct Case {
    const char* name;
    std::string reply;  // the server's answer to the rejoin's queue_join
    std::vector<std::string> expected;
};

// Encodes the answer of a server that has paired the player; the session id decides whether it is
// the battle being rejoined.
std::string Found(std::string session, int32_t slot) {
    MatchFoundPayload p;
    p.sessionId = std::move(session);
    p.slot = slot;
    return NetMessage::Make(NetMessage::MatchFound, p).Encode();
}

// Drops a hosted battle's first connection so that it rejoins over a real socket, answers that
// rejoin with something it cannot use, and compares what the server heard. In the first case the
// answer names session "another-match" while the ticket holds "match-1", so "leave" has to go out
// ahead of "queue_cancel".
TEST(HostedRejoinClose, TheLastWordsOfAGivenUpAttemptReachTheServer) {
    const Case cases[] = {
        {"re-paired", Found("another-match", 0), {"queue_join", "leave", "queue_cancel"}},
        {"refused", NetMessage::Make(NetMessage::Error, ErrorPayload{"This account is already searching or playing a match."}).Encode(),
         {"queue_join", "queue_cancel"}},
    };
    for (const Case& c : cases) {
        // The server reads on its own thread, so the timing differs from run to run; repeating
        // gives a lost last message more chances to show.
        for (int attempt = 0; attempt < 20; ++attempt) {
            SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(attempt));
            // The transport list is shared through NetworkRunner and outlives an attempt, so it is
            // emptied before each one and again after the loop.
            NetworkRunner::Transports().clear();
            ScriptedWsServer server(c.reply);
            ScriptedHttp http;
            // Whatever the request, the reply is a successful sign-in, so the rejoin gets its
            // token without a network.
            http.script = [](const CloudRequest&) {
                return ScriptedReply{200, R"({"localId":"u1","idToken":"fresh-token","refreshToken":"r1"})"};
            };
            // The two callbacks below hold this map by reference. It is declared before the
            // connection and so destroyed after it.
            std::map<std::string, std::string> prefs;
            CloudPreferences p;
            p.get = [&](std::string_view k) { return prefs[std::string(k)]; };
            p.setAndFlush = [&](std::string_view k, std::string_view v) { prefs[std::string(k)] = v; };
            FirebaseConnection cloud(FirebaseConnection::Config{"key", "https://kw.firebaseio.com"},
                                     CloudEndpoints::For("https://kw.firebaseio.com", nullptr, nullptr), http, p);
            HostedBattle::Rejoin rejoin;
            rejoin.newTransport = [] { return std::make_shared<WebSocketTransport>(); };
            rejoin.cloud = &cloud;
            rejoin.serverUrl = server.Url();
            rejoin.request.playerName = "Ann";
            // The test keeps its own reference so that it can drop the connection after the battle
            // has taken the ticket.
            auto first = std::make_shared<FakeTransport>();
            first->connected = true;
            MatchTicket ticket;
            ticket.kind = OpponentKind::Human;
            ticket.mode = GameMode::Extreme;
            ticket.type = MatchType::Ranked;
            ticket.localSlot = PlayerSlot::Two;
            ticket.sessionId = "match-1";
            ticket.transport = first;
            {
                // The inner block ends the battle while the server is still running, so the
                // closing handshake has a peer to answer it.
                HostedBattle battle(ticket, BattleFactory::Build(ticket, nullptr), std::move(rejoin));
                first->Drop();
                const auto end = std::chrono::steady_clock::now() + 5s;
                // Waits for the number of messages only, three or two depending on the case; their
                // content is compared after the close. On a timeout the loop just ends and the
                // comparison reports what is absent.
                while (server.Types().size() < c.expected.size() && std::chrono::steady_clock::now() < end) {
                    cloud.Routines().Tick();
                    battle.Tick(0.02f);
                    NetworkRunner::Tick(0.02f);
                    std::this_thread::sleep_for(2ms);
                }
            }
            NetworkRunner::Tick(0.02f);  // lets the retired connections go
            // A fresh five seconds, whatever the first wait used up. The flag is set by the
            // server's thread when its read ends with a close frame, so a socket that merely
            // breaks off leaves it false.
            const auto end = std::chrono::steady_clock::now() + 5s;
            while (!server.closedCleanly && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
            EXPECT_EQ(server.Types(), c.expected);
            EXPECT_TRUE(server.closedCleanly);
        }
    }
    NetworkRunner::Transports().clear();
}

// CANCEL during a search: the server hears queue_cancel before the connection closes.
TEST(SearchCancel, QueueCancelReachesTheServerBeforeTheClose) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE(attempt);
        NetworkRunner::Transports().clear();
        // Without a reply text the server leaves "queue_join" unanswered, so the search is still
        // pending when it is cancelled.
        ScriptedWsServer server;
        WebSocketMatchmaker::Links links;
        links.newTransport = [] { return std::make_shared<WebSocketTransport>(); };
        links.serverUrl = server.Url();
        auto search = std::make_shared<WebSocketMatchmaker>(std::move(links));
        MatchRequest request;
        request.playerName = "Ann";
        request.type = static_cast<int32_t>(MatchType::Casual);
        search->Find(request, [](MatchTicket) {}, [](const std::string&) {});
        const auto end = std::chrono::steady_clock::now() + 5s;
        // The server records the type before it raises this counter, so once it reads 1,
        // "queue_join" is already in Types().
        while (server.received < 1 && std::chrono::steady_clock::now() < end) {
            NetworkRunner::Tick(0.02f);
            search->Tick(0.02f);
            std::this_thread::sleep_for(2ms);
        }
        search->Cancel();
        NetworkRunner::Tick(0.02f);  // the frame after: the retired connection goes
        // Gives up the test's reference before the wait, so the clean close must not depend on the
        // matchmaker being held here.
        search.reset();
        const auto closing = std::chrono::steady_clock::now() + 5s;
        while (!server.closedCleanly && std::chrono::steady_clock::now() < closing) std::this_thread::sleep_for(2ms);
        EXPECT_EQ(server.Types(), (std::vector<std::string>{"queue_join", "queue_cancel"}));
        EXPECT_TRUE(server.closedCleanly);
    }
    NetworkRunner::Transports().clear();
}

}  // namespace
}  // namespace keelwright::test
