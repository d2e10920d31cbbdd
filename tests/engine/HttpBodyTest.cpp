// The engine's HTTP against a small server on loopback that answers with an endless body, or
// declares one far too long: the transfer stops at the request's bound and fails.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/Http.h"

namespace keelwright::test {
namespace {

using namespace std::chrono_literals;

// Answers every connection with `head`, then (when `endless`) writes body bytes until the client
// goes away or the server is destroyed.
class EndlessServer {
public:
    EndlessServer(std::string head, bool endless) : _head(std::move(head)), _endless(endless) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one. getsockname reads the chosen
        // number back into the same struct, and Url() builds on it.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Starts once the socket is listening, so a client that connects before Serve reaches
        // accept waits in the backlog instead of being refused.
        _thread = std::thread([this] { Serve(); });
    }
    // `_stop` ends the write loop, and shutting down the listener wakes an accept that is still
    // waiting. The join comes last because Serve uses the members until it returns.
    ~EndlessServer() {
        _stop = true;
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/list"; }

    int port = 0;
    std::atomic<size_t> sent{0};

private:
    // Takes one connection, reads from it once without looking at the request, and returns when
    // the answer is written.
    void Serve() {
        const int client = ::accept(_listener, nullptr, nullptr);
        if (client < 0) return;
        char request[4096];
        (void)::recv(client, request, sizeof request, 0);
        ::send(client, _head.data(), _head.size(), MSG_NOSIGNAL);
        const std::string chunk(16384, 'x');
        while (_endless && !_stop) {
            // MSG_NOSIGNAL matters here: the client hangs up on purpose, and a plain send would
            // then raise SIGPIPE and end the test process. With it, send reports an error and the
            // loop stops.
            const ssize_t n = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::close(client);
    }

    std::string _head;
    bool _endless;
    int _listener = -1;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// Polls from the calling thread until the transfer is done or ten seconds pass. On a timeout the
// operation comes back unfinished, so callers assert Done() before they read the response.
std::shared_ptr<HttpOperation> Fetch(const std::string& url, size_t maxBodyBytes) {
    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = maxBodyBytes;
    auto op = Http::Send(request);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!op->Done() && std::chrono::steady_clock::now() < end) {
        Http::Poll();
        std::this_thread::sleep_for(1ms);
    }
    return op;
}

TEST(HttpBody, AnEndlessBodyStopsAtTheBoundAndFails) {
    EndlessServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n", true);
    // No length is declared, so only the arriving bytes can reveal the excess; 65536 is four of
    // the server's chunks.
    const auto op = Fetch(server.Url(), 64 * 1024);
    ASSERT_TRUE(op->Done());
    EXPECT_EQ(op->Response().error, HttpResponse::TooLarge);
    EXPECT_FALSE(op->Response().Success());
    EXPECT_TRUE(op->Response().body.empty());
}

TEST(HttpBody, ADeclaredLengthOverTheBoundFailsAndOneWithinItArrives) {
    {
        EndlessServer server("HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\nConnection: close\r\n\r\n", true);
        const auto op = Fetch(server.Url(), 64 * 1024);
        ASSERT_TRUE(op->Done());
        EXPECT_EQ(op->Response().error, HttpResponse::TooLarge);
    }
    {
        EndlessServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", false);
        // The bound is inclusive: five bytes pass under a limit of five.
        const auto op = Fetch(server.Url(), 5);
        ASSERT_TRUE(op->Done());
        EXPECT_TRUE(op->Response().Success()) << op->Response().error;
        EXPECT_EQ(op->Response().body, "hello");
    }
}

}  // namespace
}  // namespace keelwright::test
