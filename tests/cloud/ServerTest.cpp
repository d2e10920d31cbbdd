// Starts the real keelwright-cloud on a free loopback port and talks HTTP to it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CloudTestSupport.h"
#include "testing/CloudProcess.h"

namespace keelwright::cloud::test {
namespace {

using namespace std::chrono_literals;
using testing::Http;
using testing::Reply;

// The server under test, with the project's rules.
struct ServerProcess : testing::ServerProcess {
    // Each test passes only the command-line options it needs. The program and the rules file are
    // fixed when the tests are built.
    explicit ServerProcess(std::vector<std::string> extra)
        : testing::ServerProcess(KW_CLOUD_BINARY, KW_RULES_FILE, std::move(extra)) {}
};

// Sends raw bytes and returns what comes back before the server closes (or 3 s pass).
std::string Raw(int port, const std::string& bytes) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The limit applies to each recv, not to the whole reply. When it runs out, recv returns -1
    // and the loop ends with whatever has arrived so far.
    timeval timeout{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string reply;
    // When the connection fails the reply stays empty, so a caller searching it for a status line
    // fails its check.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}

// The strings a sign-up returns. idToken goes into the auth parameter of database requests, and
// refreshToken is exchanged for a new idToken once the old one has expired.
struct Player {
    std::string uid, idToken, refreshToken;
};

// Makes a new account on each call. A field absent from the reply becomes an empty string instead
// of throwing, so callers that depend on one check it themselves.
Player SignUp(const ServerProcess& server) {
    auto reply = Http("POST", server.Url("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=test"),
                      R"({"returnSecureToken":true})");
    EXPECT_EQ(reply.status, 200) << reply.body;
    auto json = Node::parse(reply.body);
    // The lifetime comes as text and in seconds. The clock test below advances by the same span in
    // milliseconds, so the two have to change together.
    EXPECT_EQ(json.value("expiresIn", ""), "3600");
    return {json.value("localId", ""), json.value("idToken", ""), json.value("refreshToken", "")};
}

// Path and query are inserted as they are, without escaping, so a query has to begin with "&".
std::string DbUrl(const ServerProcess& server, const std::string& path, const Player& who, const std::string& query = "") {
    return server.Url("/keelwright/v1/" + path + ".json?ns=kw-test&auth=" + who.idToken + query);
}

// A room with no guest child, which leaves the seat free to be claimed. Times are in milliseconds:
// it expires two hours after now (7,200,000) and admits until 20 seconds after now.
Node RoomRecord(const std::string& code, const Player& host, int64_t now) {
    return {{"code", code}, {"mode", 0}, {"version", 1}, {"expires", now + 7'200'000}, {"admitUntil", now + 20'000},
            {"open", false}, {"quick", true}, {"locked", false},
            {"host", {{"uid", host.uid}, {"name", "Host"}, {"skin", "skin.oak"}}}};
}

// Uses the wall clock, not steady_clock, because these times are sent to another process, and
// steady_clock readings have no agreed starting point.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(CloudServer, SignsInServesRoomsAndExpiresTokens) {
    // This option goes with the /__test/clock request below; the other tests move no clock and
    // start without it.
    ServerProcess server({"--test-endpoints"});
    ASSERT_GT(server.port, 0) << server.output;
    Player host = SignUp(server), guest = SignUp(server);
    ASSERT_FALSE(host.uid.empty());
    EXPECT_NE(host.uid, guest.uid);
    EXPECT_NE(host.idToken, guest.idToken);

    const std::string code = "C0FFEE0001";
    auto put = Http("PUT", DbUrl(server, "rooms/" + code, host), RoomRecord(code, host, NowMs()).dump());
    ASSERT_EQ(put.status, 200) << put.body;
    EXPECT_EQ(Node::parse(put.body)["code"], code);
    EXPECT_EQ(Http("GET", DbUrl(server, "rooms/" + code, guest)).status, 200);
    // A location that holds nothing reads as the JSON text null.
    EXPECT_EQ(Http("GET", DbUrl(server, "rooms/" + code + "x", guest)).body, "null");

    // 3,600,000 ms is the full 3600 s token lifetime, so both players' tokens have run out. The
    // room has about another hour before its expires time, so it can still be read with a fresh
    // token.
    auto advance = Http("POST", server.Url("/__test/clock?advanceMs=3600000"));
    ASSERT_EQ(advance.status, 200);
    auto denied = Http("GET", DbUrl(server, "rooms/" + code, guest));
    EXPECT_EQ(denied.status, 401);
    EXPECT_EQ(denied.body, R"({"error":"Permission denied"})");

    // The token service takes a form body, not JSON, and answers with id_token where sign-up
    // answered with idToken.
    auto refresh = Http("POST", server.Url("/securetoken.googleapis.com/v1/token?key=test"),
                        "grant_type=refresh_token&refresh_token=" + guest.refreshToken, "application/x-www-form-urlencoded");
    ASSERT_EQ(refresh.status, 200) << refresh.body;
    Player renewed{guest.uid, Node::parse(refresh.body)["id_token"].get<std::string>(), guest.refreshToken};
    // The same read by the same account works again, which shows that the 401 above came from the
    // expired token and not from the room.
    EXPECT_EQ(Http("GET", DbUrl(server, "rooms/" + code, renewed)).status, 200);
    auto unknown = Http("POST", server.Url("/securetoken.googleapis.com/v1/token?key=test"),
                        "grant_type=refresh_token&refresh_token=unknown", "application/x-www-form-urlencoded");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(Node::parse(unknown.body)["error"]["message"], "INVALID_REFRESH_TOKEN");
    EXPECT_EQ(server.Stop(), 0);
}

TEST(CloudServer, RacingGuestsGetExactlyOneSeat) {
    ServerProcess server({});
    ASSERT_GT(server.port, 0) << server.output;
    Player host = SignUp(server);
    constexpr int Guests = 8;
    std::vector<Player> guests;
    for (int i = 0; i < Guests; ++i) guests.push_back(SignUp(server));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The round number completes a ten-character code (ACE0000000 to ACE0000003), so each
        // round races for the empty seat of a new room.
        const std::string hexCode = "ACE000000" + std::to_string(round);
        ASSERT_EQ(Http("PUT", DbUrl(server, "rooms/" + hexCode, host), RoomRecord(hexCode, host, NowMs()).dump()).status, 200);
        // Holds every thread back until all eight are running. Without it the first claims could
        // be finished before the last threads exist, and there would be no race.
        std::atomic<int> ready{0};
        // Sized before the threads start. Each thread writes only its own element and the results
        // are read after the joins, so no lock is needed.
        std::vector<long> statuses(Guests);
        std::vector<std::thread> threads;
        for (int i = 0; i < Guests; ++i) {
            threads.emplace_back([&, i] {
                Node claim{{"uid", guests[i].uid}, {"name", "G" + std::to_string(i)}, {"skin", "skin.reef"}};
                ++ready;
                while (ready < Guests) std::this_thread::yield();
                statuses[i] = Http("PUT", DbUrl(server, "rooms/" + hexCode + "/guest", guests[i]), claim.dump()).status;
            });
        }
        for (auto& thread : threads) thread.join();
        int winners = 0, winner = -1;
        for (int i = 0; i < Guests; ++i) {
            // A loser has to be refused with 401; any other status means that its request failed
            // for some reason besides losing the race.
            EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 401) << statuses[i];
            if (statuses[i] == 200) {
                ++winners;
                winner = i;
            }
        }
        // This has to stop the test, because with no winner the index is still -1 and
        // guests[winner] below would read outside the vector.
        ASSERT_EQ(winners, 1);
        // Checks the stored seat as well as the replies: a claim that was answered 200 and then
        // overwritten by another guest would show here.
        auto seat = Http("GET", DbUrl(server, "rooms/" + hexCode + "/guest/uid", host));
        EXPECT_EQ(Node::parse(seat.body), guests[winner].uid);
    }
}

TEST(CloudServer, HostileInputNeverCrashesOrChangesTheTree) {
    ServerProcess server({});
    ASSERT_GT(server.port, 0) << server.output;
    Player host = SignUp(server);
    const std::string code = "BADF00D000";
    ASSERT_EQ(Http("PUT", DbUrl(server, "rooms/" + code, host), RoomRecord(code, host, NowMs()).dump()).status, 200);
    // Kept as the exact reply text and compared at the end, so a change anywhere in the room
    // shows, even one made by a request that was answered with an error.
    const std::string before = Http("GET", DbUrl(server, "rooms/" + code, host)).body;

    // Forty objects nested around the number 1, with matching braces. The JSON is well formed, so
    // only its depth can be the reason for refusing it.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "{\"a\":";
    deep += "1" + std::string(40, '}');
    struct Hostile {
        const char* name;
        std::string method, target, body;
        long status;
    };
    const std::string room = "/keelwright/v1/rooms/" + code;
    const std::string auth = "?ns=kw-test&auth=" + host.idToken;
    // The requests aim at a room that exists and carry its host's token, so a missing sign-in
    // cannot explain a refusal. The dot-dot target, for example, would delete this very room if
    // the server folded x/.. away. The huge body holds 2 << 20 = 2,097,152 letters, and %G1 is no
    // escape because G is not a hex digit.
    const Hostile cases[] = {
        {"huge body", "PUT", room + "/host/name.json" + auth, "\"" + std::string(2 << 20, 'x') + "\"", 413},
        {"deep body", "PUT", room + "/host/name.json" + auth, deep, 400},
        {"invalid JSON", "PUT", room + "/host/name.json" + auth, "{\"unterminated", 400},
        {"dot-dot", "DELETE", "/keelwright/v1/rooms/x/../" + code + ".json" + auth, "", 400},
        {"encoded slash", "DELETE", "/keelwright/v1/rooms%2F" + code + ".json" + auth, "", 400},
        {"encoded dots", "DELETE", "/keelwright/v1/rooms/%2e%2e/rooms/" + code + ".json" + auth, "", 400},
        {"bad key", "PATCH", room + ".json" + auth, R"({"host/na#me":"x"})", 400},
        {"bad escape", "DELETE", room + "%G1.json" + auth, "", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = Http(c.method, server.Url(c.target), c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body.substr(0, 200);
        // Both parse and at throw, so this demands a JSON body with an error member for every
        // refusal, not just the right status.
        EXPECT_NO_THROW((void)Node::parse(reply.body).at("error"));
    }
    // These requests are written by hand because an HTTP client would not send a malformed request
    // line, or announce a body and then leave it out.
    EXPECT_NE(Raw(server.port, "GARBAGE\r\n\r\n").find("HTTP/1.1 400"), std::string::npos);
    EXPECT_NE(Raw(server.port, "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(32 << 10, 'a') + "\r\n\r\n")
                  .find("HTTP/1.1 431"),
              std::string::npos);
    // No body follows the announced length, so the 413 has to be decided from the header alone. A
    // server that waited for the body first would leave Raw with an empty reply after 3 s.
    EXPECT_NE(Raw(server.port, "PUT /a.json HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n").find("HTTP/1.1 413"),
              std::string::npos);
    EXPECT_EQ(Http("GET", DbUrl(server, "rooms/" + code, host)).body, before);
    EXPECT_EQ(server.Stop(), 0);
}

// An open loopback connection (closed when the object goes).
struct Connection {
    // from: the loopback address to connect from (127.0.0.1 by default).
    explicit Connection(int port, const char* from = nullptr) : fd(socket(AF_INET, SOCK_STREAM, 0)) {
        // The port stays 0, which lets the system choose a free one; only the source address is
        // fixed.
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            (void)bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{3, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // True as soon as the system completes the handshake, which can happen before the server
        // decides to drop the connection. Tests of the limits therefore also ask ClosedByServer.
        connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // The object owns fd and is constructed in place; a copy would close the same descriptor a
    // second time.
    ~Connection() { close(fd); }
    // True when the server has closed its end.
    bool ClosedByServer() {
        char byte;
        // Waits up to 3 s. Only an orderly close gives 0: a timeout or a reset gives -1 and counts
        // as not closed, and if data is waiting, one byte of it is consumed.
        return recv(fd, &byte, 1, 0) == 0;
    }
    bool Send(const std::string& bytes) {
        // A partial send counts as a failure too.
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The reply to one request sent on this connection (its head and a short body).
    std::string Exchange(const std::string& request) {
        if (!Send(request)) return {};
        std::string reply;
        char buffer[4096];
        // The server may keep the connection open after replying, so the end of the stream cannot
        // mark the end of the reply. The loop stops once the head is complete and the text ends in
        // a brace, which suits JSON object bodies; any other body is returned only after the
        // receive timeout or a close.
        while (reply.find("\r\n\r\n") == std::string::npos || !reply.ends_with("}")) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        return reply;
    }
    int fd;
    bool connected = false;
};

TEST(CloudServer, ConnectionsBeyondTheLimitAreClosed) {
    ServerProcess server({"--max-connections", "2"});
    ASSERT_GT(server.port, 0) << server.output;
    {
        // These two fill the limit and stay open to the end of the block, whose destructors then
        // free the slots.
        Connection first(server.port), second(server.port);
        ASSERT_TRUE(first.connected && second.connected);
        Connection third(server.port);
        EXPECT_TRUE(third.ClosedByServer());
    }
    // Once they close, requests are served again.
    std::this_thread::sleep_for(50ms);
    // A 401 is enough here: the request carries no token, and a connection turned away at the
    // limit would bring no HTTP status at all.
    EXPECT_EQ(Http("GET", server.Url("/x.json")).status, 401);
}

// One address cannot take every slot; others are still served beside it.
TEST(CloudServer, ConnectionsPerAddressAreLimited) {
    ServerProcess server({"--max-per-address", "2"});
    ASSERT_GT(server.port, 0) << server.output;
    Connection first(server.port), second(server.port);
    ASSERT_TRUE(first.connected && second.connected);
    Connection third(server.port);
    EXPECT_TRUE(third.ClosedByServer());
    Connection elsewhere(server.port, "127.0.0.2");
    ASSERT_TRUE(elsewhere.connected);
    EXPECT_NE(elsewhere.Exchange("GET /x.json HTTP/1.1\r\nHost: x\r\n\r\n").find("HTTP/1.1 401"), std::string::npos);
}

// A header must arrive within the header deadline however slowly it trickles in; the longer idle
// time is granted only between requests.
TEST(CloudServer, SlowHeadersAreCutOffAndIdleTimeFollowsARequest) {
    ServerProcess server({"--header-timeout", "1", "--idle-timeout", "4"});
    ASSERT_GT(server.port, 0) << server.output;
    const std::string request = "GET /x.json HTTP/1.1\r\nHost: x\r\n\r\n";
    // Taken before the connections open, so the limits measured from it also cover the time spent
    // connecting.
    auto started = std::chrono::steady_clock::now();
    Connection silent(server.port), trickle(server.port), served(server.port);
    ASSERT_TRUE(silent.connected && trickle.connected && served.connected);
    // Completing a request puts this connection on the 4 s idle time, while the other two are
    // still under the 1 s header deadline.
    EXPECT_NE(served.Exchange(request).find("HTTP/1.1 401"), std::string::npos);
    bool trickleClosed = false;
    // Stops two bytes short, so the blank line that ends the header is never sent. At one byte
    // every 250 ms, a deadline that restarted with each byte would never pass; one counted from
    // the start passes after four or five bytes.
    for (std::size_t i = 0; i < request.size() - 2 && !trickleClosed; ++i) {
        // The first send after the server closes can still succeed, so a failed send alone would
        // notice the close late; the poll below looks for it directly.
        trickleClosed = !trickle.Send(request.substr(i, 1));
        std::this_thread::sleep_for(250ms);
        pollfd p{trickle.fd, POLLIN, 0};
        // Polling without waiting keeps the 250 ms rhythm, since ClosedByServer would otherwise
        // block for up to 3 s on a connection that is still open.
        if (poll(&p, 1, 0) > 0) trickleClosed = trickle.ClosedByServer();
        if (std::chrono::steady_clock::now() - started > 3s) break;
    }
    EXPECT_TRUE(trickleClosed);
    EXPECT_TRUE(silent.ClosedByServer());
    // Three seconds is less than the idle timeout of 4, so the idle time cannot be what closed
    // these two connections.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    // Two seconds after its first request the served connection is still open.
    std::this_thread::sleep_for(2s - (std::chrono::steady_clock::now() - started));
    // By now the connection has been quiet for longer than the 1 s header deadline but less than
    // the 4 s idle time, so an answer shows that the longer limit applies between requests.
    EXPECT_NE(served.Exchange(request).find("HTTP/1.1 401"), std::string::npos);
}

TEST(CloudServer, DataFileKeepsRoomsAndAccountsAcrossRestarts) {
    // The process id keeps test runs going on at the same time out of each other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("kw-cloud-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string data = (folder / "state.json").string();
    // Declared outside the blocks because the account made on the first server is used again on
    // the second.
    Player host;
    const std::string code = "5AFE000000";
    {
        ServerProcess server({"--data", data});
        ASSERT_GT(server.port, 0) << server.output;
        host = SignUp(server);
        ASSERT_EQ(Http("PUT", DbUrl(server, "rooms/" + code, host), RoomRecord(code, host, NowMs()).dump()).status, 200);
        EXPECT_EQ(server.Stop(), 0);
    }
    // Read after the server has stopped, so the file is in its final state.
    const std::string saved = ReadFile(data);
    EXPECT_NE(saved.find(code), std::string::npos);
    EXPECT_EQ(saved.find(host.idToken), std::string::npos);  // tokens are kept only as digests
    EXPECT_EQ(saved.find(host.refreshToken), std::string::npos);
    {
        ServerProcess server({"--data", data});
        ASSERT_GT(server.port, 0) << server.output;
        // The token issued before the restart is still accepted, although the file holds only its
        // digest.
        EXPECT_EQ(Node::parse(Http("GET", DbUrl(server, "rooms/" + code + "/host/uid", host)).body), host.uid);
    }
    // A damaged file stops the start and stays as it was.
    { std::ofstream(data) << "{\"format\":1,"; }
    // The file now holds JSON that breaks off after a comma. A port of 0 means that the server
    // never came up, and the expected exit status is 2.
    ServerProcess broken({"--data", data});
    EXPECT_EQ(broken.port, 0);
    EXPECT_EQ(broken.Wait(), 2);
    // The damaged text has to survive byte for byte; a server that began afresh and saved over it
    // would destroy what could still be recovered.
    EXPECT_EQ(ReadFile(data), "{\"format\":1,");
    // The folder named here does not exist. The start has to fail at once, not later when the
    // first save has nowhere to go.
    ServerProcess nowhere({"--data", (folder / "missing" / "state.json").string()});
    EXPECT_EQ(nowhere.port, 0);
    EXPECT_EQ(nowhere.Wait(), 2);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace keelwright::cloud::test
