/*
 * Drives coroutine routines frame by frame and checks what they leave behind in a log, in counters
 * or in a response. The fixture supplies one node with a routine host; each test starts coroutines
 * on it and then steps the manual clock with Frames. The coroutines write through references and
 * pointers to the test's own variables, so those must outlive every resume. The HTTP tests use
 * real loopback sockets, with TinyServer answering from its own thread, so they mix simulated
 * frames with short real sleeps.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/Http.h"
#include "engine/Routine.h"
#include "TestSupport.h"

namespace keelwright {
namespace {

class RoutineTest : public test::EngineTest {
protected:
    void SetUp() override {
        // The base class initialises the engine, which has to be up before CreateObject is called.
        EngineTest::SetUp();
        hostNode = Engine::CreateObject("Host");
        host = &hostNode->AddComponent<Runner>();
    }
    Node::Ptr hostNode;
    // Non-owning: it points at the component added to hostNode, and tests that destroy the node do
    // not use it afterwards.
    RoutineHost* host = nullptr;
    std::vector<std::string> log;
};

// The name is taken by value so that the coroutine frame keeps its own copy across waits; the log
// is only referenced.
Routine Steps(std::vector<std::string>& log, std::string name, int frames) {
    log.push_back(name + " start");
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame{};
        log.push_back(name + " " + std::to_string(i + 1));
    }
    log.push_back(name + " end");
}

TEST_F(RoutineTest, RunsToFirstWaitAtOnceThenOncePerFrame) {
    host->StartRoutine(Steps(log, "a", 2));
    host->StartRoutine(Steps(log, "b", 1));
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "b start"}));
    Frames();
    // Routines resume in the order they were started. With one frame to wait for, b logs its step
    // and its end in the same resume, while a still has a second frame to go.
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "b start", "a 1", "b 1", "b end"}));
    Frames();
    EXPECT_EQ(log.back(), "a end");
    EXPECT_EQ(host->Running(), 0u);
}

Routine Waiter(double seconds, int& resumedAtFrame, const int& frame) {
    co_await WaitSeconds{seconds};
    // Reads the caller's loop counter at the moment of resuming, which is why it is passed by
    // reference rather than by value.
    resumedAtFrame = frame;
}

TEST_F(RoutineTest, WaitSecondsUsesAnAbsoluteDeadline) {
    // Accumulated float frame times would drift past 30 frames; the deadline must not.
    int frame = 0, resumed = -1;
    host->StartRoutine(Waiter(0.5, resumed, frame));
    // Each pass advances the clock by 1/60 s, so 0.5 s is due at frame 30. The bound of 40 ends
    // the loop if the wait never finishes.
    for (frame = 1; frame <= 40 && resumed < 0; ++frame) Frames();
    EXPECT_EQ(resumed, 30);
}

Routine Child(std::vector<std::string>& log) {
    co_await NextFrame{};
    co_await NextFrame{};
    log.push_back("child done");
}

Routine Parent(std::vector<std::string>& log) {
    log.push_back("parent start");
    co_await Child(log);
    log.push_back("parent after child");
}

TEST_F(RoutineTest, AwaitsNestedRoutinesAndHandles) {
    auto parent = host->StartRoutine(Parent(log));
    // The child needs two frames. Running three means the test does not fix the exact frame in
    // which the parent takes over again.
    Frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child done", "parent after child"}));
    EXPECT_TRUE(parent->Done());

    // Waiting on another routine's handle.
    log.clear();
    auto other = host->StartRoutine(Steps(log, "x", 2));
    // The lambda captures nothing, so the suspended coroutine does not depend on the lambda
    // object; the handle is a parameter and is kept in the coroutine frame.
    auto waiter = [](RoutineHandle h, std::vector<std::string>& log) -> Routine {
        co_await h;
        log.push_back("waiter");
    };
    host->StartRoutine(waiter(other, log));
    Frames(3);
    // Stops the test here on a short log, because size() - 2 would wrap around below.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "x end");
    EXPECT_EQ(log.back(), "waiter");
}

// Counts live instances through a shared counter. Held as a local in a coroutine that never
// returns, it is destroyed only when the coroutine frame is, so a count of zero shows that the
// frame was freed.
struct Tracker {
    int* alive;
    explicit Tracker(int* a) : alive(a) { ++*alive; }
    ~Tracker() { --*alive; }
};

Routine Forever(int* alive, int* ticks) {
    Tracker t(alive);
    while (true) {
        ++*ticks;
        co_await NextFrame{};
    }
}

TEST_F(RoutineTest, StoppingAndDestroyingTheHostEndRoutines) {
    int alive = 0, ticks = 0;
    auto h = host->StartRoutine(Forever(&alive, &ticks));
    Frames(2);
    // One tick comes from the immediate run up to the first wait, and two more from the two
    // frames.
    EXPECT_EQ(ticks, 3);
    host->StopRoutine(h);
    EXPECT_TRUE(h->Done());
    EXPECT_EQ(alive, 0) << "the frame and its locals are released";
    Frames(2);
    EXPECT_EQ(ticks, 3);
    host->StopRoutine(h);         // a finished handle: nothing
    host->StopRoutine(nullptr);   // an absent handle: nothing

    // Nested routines stop with their parent.
    int childAlive = 0, childTicks = 0;
    auto outer = [](int* a, int* t) -> Routine { co_await Forever(a, t); };
    auto o = host->StartRoutine(outer(&childAlive, &childTicks));
    Frames();
    host->StopRoutine(o);
    // The tracker lives in the inner coroutine's frame, so this holds only if stopping the outer
    // routine also frees the one it awaits.
    EXPECT_EQ(childAlive, 0);

    // Routines end with their host.
    host->StartRoutine(Forever(&alive, &ticks));
    // Taken after the start, which has already ticked once, so any later difference comes from a
    // resume after the host was destroyed.
    const int before = ticks;
    hostNode->Destroy();
    Frames(3);
    EXPECT_EQ(ticks, before);
    EXPECT_EQ(alive, 0);
}

Routine SelfDestroying(Node* node, int* after) {
    co_await NextFrame{};
    node->Destroy();  // the routine's own host goes while it runs
    // Still runs, since Destroy returns into the running coroutine. The second increment must not,
    // as the wait before it is never resumed, so the count ends at 1.
    ++*after;
    co_await NextFrame{};
    ++*after;
}

TEST_F(RoutineTest, ARoutineMayDestroyItsOwnHost) {
    int after = 0;
    host->StartRoutine(SelfDestroying(hostNode.get(), &after));
    Frames(4);
    EXPECT_EQ(after, 1);
}

// A one-shot HTTP server on 127.0.0.1 that records the request and answers with `reply`.
class TinyServer {
public:
    explicit TinyServer(std::string reply) : _reply(std::move(reply)) {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back below.
        a.sin_port = 0;
        bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Listening starts before the constructor returns, so a client can connect even if the
        // thread has not reached accept yet.
        listen(_fd, 1);
        socklen_t len = sizeof a;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        _thread = std::thread([this] {
            const int c = accept(_fd, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            std::string got;
            // HeaderEnd and ContentLength look at request, not got. They are evaluated only once
            // got holds the blank line, and by then the previous pass has copied got into request.
            while (got.find("\r\n\r\n") == std::string::npos || got.size() < HeaderEnd() + ContentLength()) {
                const ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
                request = got;
            }
            request = got;
            (void)!write(c, _reply.data(), _reply.size());
            close(c);
        });
    }
    ~TinyServer() {
        // Wakes a thread still blocked in accept, which then returns on the negative result;
        // otherwise join would wait forever when no client came.
        shutdown(_fd, SHUT_RDWR);
        close(_fd);
        _thread.join();
    }
    int port = 0;
    std::string request;

private:
    size_t HeaderEnd() const { return request.find("\r\n\r\n") + 4; }
    size_t ContentLength() const {
        const auto p = request.find("Content-Length: ");
        // The header name, colon and space take 16 characters, and stoul stops at the carriage
        // return. Without the header the length is 0, so reading ends at the blank line.
        return p == std::string::npos ? 0 : std::stoul(request.substr(p + 16));
    }
    std::string _reply;
    int _fd = -1;
    std::thread _thread;
};

// The request is owned by the coroutine frame, and out must stay valid until the routine is done,
// as it is written only after the wait.
Routine Fetch(HttpRequest r, HttpResponse* out) {
    auto op = Http::Send(std::move(r));
    co_await op;
    *out = op->Response();
}

TEST_F(RoutineTest, AwaitsAnHttpRequest) {
    HttpResponse response;
    {
        TinyServer server("HTTP/1.1 201 Created\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        HttpRequest r;
        r.method = "PUT";
        r.url = "http://127.0.0.1:" + std::to_string(server.port) + "/rooms/a";
        r.body = "{\"x\":1}";
        r.contentType = "application/json";
        // The second header name contains a line break, and the check below expects no part of it
        // to reach the server.
        r.headers = {{"X-Test", "yes"}, {"Bad\r\nInjected", "no"}};
        auto h = host->StartRoutine(Fetch(r, &response));
        for (int i = 0; i < 600 && !h->Done(); ++i) {
            Frames();
            // The frame clock is simulated but the transfer is not, so each pass gives the network
            // a little real time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(h->Done());
        EXPECT_NE(server.request.find("PUT /rooms/a"), std::string::npos);
        EXPECT_NE(server.request.find("Content-Type: application/json"), std::string::npos);
        EXPECT_NE(server.request.find("X-Test: yes"), std::string::npos);
        EXPECT_EQ(server.request.find("Injected"), std::string::npos);
        EXPECT_NE(server.request.find("{\"x\":1}"), std::string::npos);
    }
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "hello");
    EXPECT_TRUE(response.Success());
}

TEST_F(RoutineTest, HttpFailuresAreValues) {
    // A port nobody listens on.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    // The socket was bound only to obtain a port number and never listened, so connecting to that
    // port is refused.
    close(fd);
    HttpResponse response;
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    auto h = host->StartRoutine(Fetch(r, &response));
    for (int i = 0; i < 600 && !h->Done(); ++i) {
        Frames();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(h->Done());
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
    EXPECT_FALSE(response.Success());

    HttpRequest bad;
    bad.url = "file:///etc/passwd";  // only http and https
    auto op = Http::Send(bad);
    // This operation belongs to no routine, so it is polled directly without running frames.
    for (int i = 0; i < 100 && !op->Done(); ++i) Http::Poll();
    EXPECT_TRUE(op->Done());
    EXPECT_FALSE(op->Response().Success());
    EXPECT_TRUE(op->Response().body.empty());
}

}  // namespace
}  // namespace keelwright
