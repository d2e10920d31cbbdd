// The WebSocket transport against a scripted server and a TLS keelwright-server: delivery on
// Pump only, the size limits, frames, order, refused certificates and plain ws beyond the LAN.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "ProcessRunner.h"
#include "ScriptedWsServer.h"
#include "websocket/WebSocketTransport.h"

namespace keelwright::test {
namespace {

using namespace std::chrono_literals;

// Records what the transport reports, in order of arrival, so a test can check counts and
// sequence. The callbacks capture this, so a Listener has to stay where it was built. It
// subscribes on construction; the tests build it before calling Connect, so that even an immediate
// refusal is recorded.
struct Listener {
    std::vector<NetMessage> got;
    std::vector<std::string> closed;
    explicit Listener(INetTransport& t) {
        t.Received.Subscribe([this](const NetMessage& m) { got.push_back(m); });
        t.Closed.Subscribe([this](const std::string& r) { closed.push_back(r); });
    }
};

// Pumps until `done` or five seconds.
bool PumpUntil(INetTransport& t, const std::function<bool()>& done) {
    // The steady clock keeps the limit true if the system time is changed during a run.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
        t.Pump();
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    // One last look, for a condition that another thread made true during the final sleep.
    return done();
}

struct WebSocket : ::testing::Test {
    ScriptedWsServer server;
    WebSocketTransport transport;
    // Declared after the transport because members are built in order and this one subscribes to
    // it.
    Listener l{transport};
    void Open() {
        transport.Connect(server.Url());
        // Waiting for either outcome lets a refused connection fail here at once instead of using
        // up the five seconds; the next line then tells the two apart.
        ASSERT_TRUE(PumpUntil(transport, [&] { return transport.IsConnected() || !l.closed.empty(); }));
        ASSERT_TRUE(transport.IsConnected());
    }
};

TEST_F(WebSocket, SendsArriveInCallOrderAndComeBackOnlyThroughPump) {
    transport.Send(NetMessage{"echo", "before connecting", 0});  // dropped
    Open();
    for (int i = 1; i <= 50; ++i) transport.Send(NetMessage{"echo", std::to_string(i), i});
    // Time for the echoes to come back. A transport that called its listeners from the network
    // thread would have filled got by now.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(l.got.empty());  // nothing without a pump
    ASSERT_TRUE(PumpUntil(transport, [&] { return l.got.size() >= 50; }));
    ASSERT_EQ(l.got.size(), 50u);
    // The seq values sent were 1 to 50, so index 0 must hold 1 and index 49 must hold 50; a swap
    // or a gap shows up at its own index.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(l.got[i].seq, i + 1);
    // Exactly 50 and not 51: the message sent before Connect was neither delivered nor held back
    // for later.
    EXPECT_EQ(server.received.load(), 50);
}

TEST_F(WebSocket, AMessageOfExactlyTheLimitArrivesAndOneByteMoreEndsTheConnection) {
    Open();
    transport.Send(NetMessage{"size", std::to_string(WebSocketTransport::MessageBytes), 0});
    ASSERT_TRUE(PumpUntil(transport, [&] { return !l.got.empty(); }));
    // The limit counts the whole encoded message, not just its json, so the size is measured on
    // Encode().
    EXPECT_EQ(l.got[0].Encode().size(), WebSocketTransport::MessageBytes);
    transport.Send(NetMessage{"size", std::to_string(WebSocketTransport::MessageBytes + 1), 0});
    ASSERT_TRUE(PumpUntil(transport, [&] { return !l.closed.empty(); }));
    // Still only the first message: the oversized one ends the connection without reaching the
    // listener.
    EXPECT_EQ(l.got.size(), 1u);
    EXPECT_FALSE(transport.IsConnected());
}

TEST_F(WebSocket, SplitMessagesArriveWholeJunkIsSkippedAndBinaryEnds) {
    Open();
    transport.Send(NetMessage{"split", "", 0});
    transport.Send(NetMessage{"junk", "", 0});
    // Two messages are expected from two requests: the joined one and the one that follows the
    // junk. The second also proves that junk leaves the connection open.
    ASSERT_TRUE(PumpUntil(transport, [&] { return l.got.size() >= 2; }));
    ASSERT_EQ(l.got.size(), 2u);
    EXPECT_EQ(l.got[0].type, "whole");
    EXPECT_EQ(l.got[0].json, "three frames");
    EXPECT_EQ(l.got[1].type, "after");
    transport.Send(NetMessage{"binary", "", 0});
    ASSERT_TRUE(PumpUntil(transport, [&] { return !l.closed.empty(); }));
    // Comparing the whole vector checks the reason and that it was reported just once.
    EXPECT_EQ(l.closed, std::vector<std::string>{"binary frame"});
}

TEST_F(WebSocket, AListenerThatFailsDoesNotStopTheNextMessage) {
    bool thrown = false;
    // A second subscriber beside the Listener, throwing on the first message only. If the
    // exception escaped Pump it would end the test, and if it broke delivery the second echo would
    // never be counted.
    transport.Received.Subscribe([&](const NetMessage&) {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("listener failed");
        }
    });
    Open();
    transport.Send(NetMessage{"echo", "1", 1});
    transport.Send(NetMessage{"echo", "2", 2});
    ASSERT_TRUE(PumpUntil(transport, [&] { return l.got.size() >= 2; }));
    EXPECT_TRUE(thrown);
}

TEST_F(WebSocket, CloseEndsTheConnectionAndReportsOnce) {
    Open();
    transport.Close();
    // The state changes within Close itself, before any pump, while the report to Closed still
    // waits for one.
    EXPECT_FALSE(transport.IsConnected());
    transport.Send(NetMessage{"echo", "late", 0});
    ASSERT_TRUE(PumpUntil(transport, [&] { return !l.closed.empty(); }));
    // A further pause and pump give a duplicate report, or an echo of the late message, the chance
    // to appear before the counts are checked.
    std::this_thread::sleep_for(50ms);
    transport.Pump();
    EXPECT_EQ(l.closed.size(), 1u);
    EXPECT_TRUE(l.got.empty());
}

TEST_F(WebSocket, AFloodPastTheQueueBoundEndsTheConnectionAndPumpsStayBounded) {
    Open();
    transport.Send(NetMessage{"flood", "5000", 0});
    // Nobody pumps: the network thread itself must give up on the peer.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (transport.IsConnected() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    ASSERT_FALSE(transport.IsConnected());
    // A single call instead of PumpUntil, because the next check measures how much one Pump hands
    // out.
    transport.Pump();
    EXPECT_EQ(l.got.size(), WebSocketTransport::MessagesPerPump);
    EXPECT_TRUE(l.closed.empty());  // the messages before the close come first
    ASSERT_TRUE(PumpUntil(transport, [&] { return !l.closed.empty(); }));
    // Everything queued before the limit was hit is still delivered, and the rest of the flood is
    // not.
    EXPECT_EQ(l.got.size(), WebSocketTransport::QueuedMessages);
    EXPECT_EQ(l.closed, std::vector<std::string>{"too many messages waiting"});
}

// The other side of the bound: a burst of exactly QueuedMessages must not count as too many.
TEST_F(WebSocket, ABurstAsLargeAsTheQueueArrivesWhole) {
    Open();
    transport.Send(NetMessage{"flood", std::to_string(WebSocketTransport::QueuedMessages), 0});
    ASSERT_TRUE(PumpUntil(transport, [&] { return l.got.size() >= WebSocketTransport::QueuedMessages; }));
    EXPECT_TRUE(transport.IsConnected());
    EXPECT_TRUE(l.closed.empty());
}

// What a player's last word (leaving, cancelling a search) must do: reach the server although the
// transport is closed, or even destroyed, right after sending it.
TEST(WebSocketClose, MessagesSentJustBeforeTheCloseReachTheServer) {
    // Odd attempts send "leave", even ones "queue_cancel". Attempts 0, 4, 8, 12 and 16 pump until
    // the close is reported; the other fifteen destroy the transport straight after Close.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // A new server each time, so received, Types() and closedCleanly describe this attempt
        // alone. It sits outside the inner block to outlive the transport.
        ScriptedWsServer server;
        {
            WebSocketTransport transport;
            Listener l(transport);
            transport.Connect(server.Url());
            ASSERT_TRUE(PumpUntil(transport, [&] { return transport.IsConnected() || !l.closed.empty(); }));
            ASSERT_TRUE(transport.IsConnected());
            transport.Send(NetMessage{"ready", "", 1});
            transport.Send(NetMessage{attempt % 2 ? "leave" : "queue_cancel", "", 2});
            transport.Close();
            if (attempt % 4 == 0) {
                ASSERT_TRUE(PumpUntil(transport, [&] { return !l.closed.empty(); }));
            }
        }  // destroyed at once on the other attempts
        const auto end = std::chrono::steady_clock::now() + 5s;
        // Both conditions are needed: the two messages must arrive and the close must complete, in
        // whichever order the server's thread records them.
        while ((server.received < 2 || !server.closedCleanly) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        EXPECT_EQ(server.Types(), (std::vector<std::string>{"ready", attempt % 2 ? "leave" : "queue_cancel"}))
            << "attempt " << attempt;
        EXPECT_TRUE(server.closedCleanly) << "attempt " << attempt;
    }
}

TEST(WebSocketRefusals, PlainWsBeyondTheLocalNetworkAndRefusedPortsAreReported) {
    // A plain ws address outside the local network, a scheme that is not WebSocket, and a local
    // port where no listener is expected. Each must end in a Closed report instead of an exception
    // or silence.
    for (const std::string url : {"ws://203.0.113.9:80/keel", "http://127.0.0.1:1/", "ws://127.0.0.1:1/keel"}) {
        SCOPED_TRACE(url);
        WebSocketTransport t;
        Listener l(t);
        t.Connect(url);
        ASSERT_TRUE(PumpUntil(t, [&] { return !l.closed.empty(); }));
        EXPECT_FALSE(t.IsConnected());
    }
}

// A wss keelwright-server with a self-signed certificate made for the test.
class TlsServer {
public:
    // names becomes the certificate's subjectAltName, which decides the hosts it is valid for. If
    // openssl fails or the server does not announce itself within ten seconds, port stays 0, so
    // tests check it first.
    TlsServer(const std::filesystem::path& dir, const std::string& names) {
        std::filesystem::create_directories(dir);
        cert = (dir / "cert.pem").string();
        key = (dir / "key.pem").string();
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=keelwright-test"
                                    " -addext subjectAltName=" + names + " -keyout " + key + " -out " + cert +
                                    " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        // Listening on port 0 lets the system choose a free one; the real number is read back from
        // the server's output.
        _process = std::make_unique<testing::ProcessRunner>(
            KW_SERVER_EXE, std::vector<std::string>{"--listen", "127.0.0.1:0", "--tls-cert", cert, "--tls-key", key});
        if (const auto line = _process->WaitForLine("listening on", 10s)) port = testing::ProcessRunner::PortIn(*line);
    }
    ~TlsServer() {
        // Null when the certificate could not be made and no server was started.
        if (!_process) return;
        _process->Signal(SIGTERM);
        _process->Wait(5s);
    }
    std::string Url() const { return "wss://127.0.0.1:" + std::to_string(port) + "/keel-ranked/keelwright"; }
    std::string cert, key;
    int port = 0;

private:
    std::unique_ptr<testing::ProcessRunner> _process;
};

TEST(WebSocketTls, ASelfSignedServerIsRefusedUnlessItsAuthorityIsConfigured) {
    // The process id keeps test processes running at the same time out of each other's
    // certificates.
    const auto dir = std::filesystem::temp_directory_path() / ("kw_tls_" + std::to_string(::getpid()));
    {
        TlsServer server(dir / "good", "IP:127.0.0.1,DNS:localhost");
        ASSERT_GT(server.port, 0);
        {
            WebSocketTransport t;  // the system's store only
            Listener l(t);
            t.Connect(server.Url());
            ASSERT_TRUE(PumpUntil(t, [&] { return !l.closed.empty() || t.IsConnected(); }));
            EXPECT_FALSE(t.IsConnected());
            ASSERT_EQ(l.closed.size(), 1u);
            EXPECT_NE(l.closed[0].find("certificate verify failed"), std::string::npos) << l.closed[0];
        }
        {
            // A self-signed certificate is its own issuer, so naming it as the authority is enough
            // for the chain to verify.
            WebSocketTransport t(server.cert);
            Listener l(t);
            t.Connect(server.Url());
            ASSERT_TRUE(PumpUntil(t, [&] { return !l.closed.empty() || t.IsConnected(); }));
            EXPECT_TRUE(t.IsConnected()) << (l.closed.empty() ? "" : l.closed[0]);
            // The server answers over TLS: a refused request comes back as an error.
            t.Send(NetMessage{"queue_join", "[", 0});
            // The json "[" is not valid, so the expected reply is an error, which shows that data
            // passes both ways after the handshake.
            ASSERT_TRUE(PumpUntil(t, [&] { return !l.got.empty(); }));
            EXPECT_EQ(l.got[0].type, "error");
        }
    }
    {
        // Trusted, but made out for another host: the name check refuses it.
        TlsServer server(dir / "other", "DNS:elsewhere.example");
        ASSERT_GT(server.port, 0);
        // Trusting the certificate leaves the name as the only reason to refuse: the URL uses an
        // IP address, while the certificate lists just a DNS name.
        WebSocketTransport t(server.cert);
        Listener l(t);
        t.Connect(server.Url());
        ASSERT_TRUE(PumpUntil(t, [&] { return !l.closed.empty() || t.IsConnected(); }));
        EXPECT_FALSE(t.IsConnected());
        ASSERT_EQ(l.closed.size(), 1u);
        EXPECT_NE(l.closed[0].find("certificate verify failed"), std::string::npos) << l.closed[0];
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace keelwright::test
