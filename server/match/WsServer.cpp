#include "WsServer.h"

#include <utility>  // before asio (g++ 12)

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "HttpTokenVerifier.h"
#include "MatchQueue.h"
#include "MatchServer.h"

namespace keelwright {

// Named rather than anonymous: the program builds as one unit, where types of an anonymous
// namespace may not be members of WsServer::Impl.
namespace wsserver {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using net::use_awaitable;

constexpr size_t MaxMessageBytes = 65536;
constexpr size_t MaxQueuedBytes = 4 << 20;  // a player who stops reading is dropped past this
constexpr auto HandshakeTimeout = std::chrono::seconds(10);

// A player's connection as the match logic reaches it, from any thread.
class IConnection {
public:
    virtual ~IConnection() = default;
    virtual void Send(std::string text) = 0;
    virtual void Close() = 0;
};

int ThreadCount(int asked) {
    if (asked > 0) return asked;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace wsserver

using namespace wsserver;

struct WsServer::Impl final : IServerLinks {
    Impl(ServerSettings s, IRatingStore& ratings, RedisMatchQueue* shared, ClusterRelay* clusterRelay)
        : settings(std::move(s)),
          sharedQueue(shared),
          relay(clusterRelay),
          threads(ThreadCount(settings.threads)),
          control(1),
          acceptor(control),
          tick(control),
          signals(control, SIGTERM, SIGINT),
          tls(ssl::context::tls_server) {
        for (int i = 0; i < threads; ++i) events.push_back(std::make_unique<net::io_context>(1));
        if (!settings.authUrl.empty())
            verifier = MakeHttpTokenVerifier(control, settings.authUrl, settings.authTimeoutSeconds);
        if (sharedQueue)  // join times on the wall clock the instances share
            sharedQueue->SetClockOffset(
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        server = std::make_unique<MatchServer>(settings, *this, ratings,
                                               sharedQueue ? static_cast<IMatchQueue&>(*sharedQueue) : queue,
                                               verifier.get());
        if (relay) {
            server->AttachRelay(relay);
            relay->Start([this](std::string_view payload) { server->OnRelayed(payload, Now()); },
                         [this](const std::string& instance) { server->OnInstanceLost(instance, Now()); });
        }
    }
    ~Impl() override {
        if (relay) relay->Stop();
    }

    std::string ClusterMetrics() const {
        if (!relay) return {};
        std::string out = "# HELP keelwright_instance_info This instance of the servers sharing one queue.\n"
                          "# TYPE keelwright_instance_info gauge\n"
                          "keelwright_instance_info{instance=\"" + relay->Instance() + "\"} 1\n";
        out += "# HELP keelwright_relayed_players Players of battles hosted here connected to other instances.\n"
               "# TYPE keelwright_relayed_players gauge\n"
               "keelwright_relayed_players " + std::to_string(server->RelayedPlayers()) + "\n";
        out += "# HELP keelwright_relay_messages_total Messages between instances.\n"
               "# TYPE keelwright_relay_messages_total counter\n"
               "keelwright_relay_messages_total{direction=\"out\"} " + std::to_string(relay->Posted()) + "\n"
               "keelwright_relay_messages_total{direction=\"in\"} " + std::to_string(relay->Received()) + "\n";
        out += "# HELP keelwright_redis_up Whether Redis answered the last call.\n# TYPE keelwright_redis_up gauge\n"
               "keelwright_redis_up " + std::string(relay->Connected() ? "1" : "0") + "\n";
        return out;
    }

    // IServerLinks: the match logic's view of the connections.
    void Send(uint64_t conn, const NetMessage& message) override { SendEncoded(conn, message.Encode()); }
    void SendEncoded(uint64_t conn, std::string envelope) override {
        if (const auto c = Find(conn)) c->Send(std::move(envelope));
    }
    void Close(uint64_t conn) override {
        if (const auto c = Find(conn)) c->Close();
    }
    std::shared_ptr<IConnection> Find(uint64_t conn) {
        std::lock_guard lock(connsLock);
        const auto it = conns.find(conn);
        return it == conns.end() ? nullptr : it->second;
    }

    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); }

    template <class Stream>
    net::awaitable<void> Serve(Stream stream);
    template <class Ws>
    net::awaitable<void> RunSocket(std::shared_ptr<Ws> ws, http::request<http::string_body> request);
    net::awaitable<void> Accept();
    net::awaitable<void> Ticker();
    void Stop();

    ServerSettings settings;
    RedisMatchQueue* sharedQueue;
    ClusterRelay* relay;
    int threads;
    // Accepting, the clock, sign-in checks and stopping on one thread; the connections are dealt out
    // over the event threads, each running its own loop, so a handshake never waits behind battles
    // and a connection's work stays on one thread (battles reach other threads' players by posting).
    net::io_context control;
    std::vector<std::unique_ptr<net::io_context>> events;
    size_t nextEvents = 0;
    tcp::acceptor acceptor;
    net::steady_timer tick;
    net::signal_set signals;
    ssl::context tls;
    bool useTls = false;
    std::atomic<bool> stopping{false};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point stopDeadline;
    MemoryMatchQueue queue;
    std::unique_ptr<ITokenVerifier> verifier;
    std::unique_ptr<MatchServer> server;
    std::mutex connsLock;
    std::unordered_map<uint64_t, std::shared_ptr<IConnection>> conns;
    std::atomic<uint64_t> nextId{1};
};

namespace wsserver {

// One player's WebSocket: reads texts into the match logic and writes its messages one at a time.
template <class Ws>
class WsConnection final : public IConnection, public std::enable_shared_from_this<WsConnection<Ws>> {
public:
    explicit WsConnection(std::shared_ptr<Ws> ws) : _ws(std::move(ws)) {}

    // From any thread: the work moves to the connection's thread (at once when already there).
    void Send(std::string text) override {
        net::dispatch(_ws->get_executor(),
                  [self = this->shared_from_this(), text = std::move(text)]() mutable { self->Queue(std::move(text)); });
    }

    void Close() override {
        net::dispatch(_ws->get_executor(), [self = this->shared_from_this()] { self->CloseNow(); });
    }

private:
    void Queue(std::string text) {
        if (_closing || _broken) return;
        _queuedBytes += text.size();
        if (_queuedBytes > MaxQueuedBytes) {
            std::fprintf(stderr, "[Server] a player stopped reading; dropping the connection\n");
            _broken = true;
            _out.clear();
            beast::get_lowest_layer(*_ws).close();
            return;
        }
        _out.push_back(std::move(text));
        Kick();
    }

    void CloseNow() {
        if (_closing) return;
        _closing = true;
        Kick();
    }

    void Kick() {
        if (!_writing) WriteNext();
    }

    // One message at a time, each write's handler starting the next; the close goes out last.
    void WriteNext() {
        _writing = false;
        if (_broken) return;
        if (!_out.empty()) {
            _writing = true;
            _current = std::move(_out.front());
            _out.pop_front();
            _queuedBytes -= _current.size();
            _ws->text(true);
            _ws->async_write(net::buffer(_current), [self = this->shared_from_this()](beast::error_code ec, size_t) {
                if (ec) self->_broken = true;
                self->WriteNext();
            });
        } else if (_closing && !_closeSent) {
            _writing = true;
            _closeSent = true;
            _ws->async_close(websocket::close_code::normal,
                             [self = this->shared_from_this()](beast::error_code) { self->_writing = false; });
        }
    }

    std::shared_ptr<Ws> _ws;
    std::deque<std::string> _out;
    std::string _current;  // the message being written
    size_t _queuedBytes = 0;
    bool _writing = false;
    bool _closing = false;
    bool _closeSent = false;
    bool _broken = false;
};

// The process's CPU time, for load tests measuring the cost of a battle.
std::string ProcessMetrics() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    char line[160];
    std::snprintf(line, sizeof line,
                  "# HELP process_cpu_seconds_total CPU time of the server process.\n"
                  "# TYPE process_cpu_seconds_total counter\nprocess_cpu_seconds_total %.6f\n",
                  static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9);
    return line;
}

http::response<http::string_body> Plain(const http::request<http::string_body>& req, http::status status,
                                        std::string body, const char* type = "text/plain; charset=utf-8") {
    http::response<http::string_body> res{status, req.version()};
    res.set(http::field::server, "keelwright-server");
    res.set(http::field::content_type, type);
    res.keep_alive(false);
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

std::string PathOf(beast::string_view target) {
    const auto q = target.find('?');
    return std::string(target.substr(0, q));
}

}  // namespace wsserver

template <class Ws>
net::awaitable<void> WsServer::Impl::RunSocket(std::shared_ptr<Ws> ws, http::request<http::string_body> request) {
    if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(beast::get_lowest_layer(*ws))>, tcp::socket>)
        beast::get_lowest_layer(*ws).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = HandshakeTimeout;
    timeouts.idle_timeout = std::chrono::milliseconds(static_cast<int64_t>(settings.pingSeconds * 2000));
    timeouts.keep_alive_pings = true;
    ws->set_option(timeouts);
    ws->read_message_max(MaxMessageBytes);
    ws->auto_fragment(false);
    ws->set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "keelwright-server"); }));
    beast::error_code ec;
    co_await ws->async_accept(request, net::redirect_error(use_awaitable, ec));
    if (ec || stopping) co_return;

    const uint64_t id = nextId++;
    auto conn = std::make_shared<WsConnection<Ws>>(ws);
    {
        std::lock_guard lock(connsLock);
        conns.emplace(id, conn);
    }
    if (server->OnOpen(id, Now())) {
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            co_await ws->async_read(buffer, net::redirect_error(use_awaitable, ec));
            if (ec) {
                if (ec == websocket::error::message_too_big) server->CountRefusal("oversize");
                break;
            }
            if (!ws->got_text()) {
                server->CountRefusal("binary");
                co_await ws->async_close(websocket::close_code::unknown_data, net::redirect_error(use_awaitable, ec));
                break;
            }
            const auto data = buffer.cdata();
            server->OnText(id, std::string_view(static_cast<const char*>(data.data()), data.size()), Now());
        }
        server->OnClosed(id, Now());
    } else {
        // Refused: let the error and the close go out before forgetting it.
        beast::flat_buffer buffer;
        while (!ec) co_await ws->async_read(buffer, net::redirect_error(use_awaitable, ec));
    }
    std::lock_guard lock(connsLock);
    conns.erase(id);
}

template <class Stream>
net::awaitable<void> WsServer::Impl::Serve(Stream stream) {
    beast::error_code ec;
    beast::get_lowest_layer(stream).expires_after(HandshakeTimeout);
    if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
        co_await stream.async_handshake(ssl::stream_base::server, net::redirect_error(use_awaitable, ec));
        if (ec) co_return;
    }
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.header_limit(8192);
    parser.body_limit(8192);
    co_await http::async_read(stream, buffer, parser, net::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    auto request = parser.release();
    const std::string path = PathOf(request.target());

    if (websocket::is_upgrade(request)) {
        if (path != WsServer::Path || stopping) {
            co_await http::async_write(stream, Plain(request, http::status::not_found, "not found\n"),
                                       net::redirect_error(use_awaitable, ec));
            co_return;
        }
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            // Past the handshake a plain connection needs none of tcp_stream's timers (the WebSocket
            // keeps its own), so it runs on the bare socket: every read and write costs less.
            auto ws = std::make_shared<websocket::stream<tcp::socket>>(stream.release_socket());
            co_await RunSocket(std::move(ws), std::move(request));
        } else {
            auto ws = std::make_shared<websocket::stream<Stream>>(std::move(stream));
            co_await RunSocket(std::move(ws), std::move(request));
        }
        co_return;
    }
    http::response<http::string_body> res;
    if (request.method() != http::verb::get && request.method() != http::verb::head)
        res = Plain(request, http::status::method_not_allowed, "method not allowed\n");
    else if (path == "/healthz") {
        // Still 200 while a shared service is down: the server keeps trying it and recovers when it is back.
        auto [up, services] = server->ServicesHealth();
        if (relay) {
            up = up && relay->Connected();
            services += std::string("redis: ") + relay->Health() + "\n";
        }
        res = stopping ? Plain(request, http::status::service_unavailable, "stopping\n")
                       : Plain(request, http::status::ok, (up ? "ok\n" : "degraded\n") + services);
    }
    else if (path == "/metrics")
        res = Plain(request, http::status::ok, server->MetricsText() + ClusterMetrics() + ProcessMetrics(),
                    "text/plain; version=0.0.4; charset=utf-8");
    else
        res = Plain(request, http::status::not_found, "not found\n");
    co_await http::async_write(stream, res, net::redirect_error(use_awaitable, ec));
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_send, ec);
}

net::awaitable<void> WsServer::Impl::Accept() {
    while (!stopping) {
        beast::error_code ec;
        net::io_context& loop = *events[nextEvents++ % events.size()];
        tcp::socket socket = co_await acceptor.async_accept(loop, net::redirect_error(use_awaitable, ec));
        if (ec) {
            if (stopping || ec == net::error::operation_aborted) co_return;
            std::fprintf(stderr, "[Server] accept failed: %s\n", ec.message().c_str());
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        if (useTls)
            net::co_spawn(loop, Serve(beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), tls)),
                          net::detached);
        else
            net::co_spawn(loop, Serve(beast::tcp_stream(std::move(socket))), net::detached);
    }
}

net::awaitable<void> WsServer::Impl::Ticker() {
    beast::error_code ec;
    for (;;) {
        tick.expires_after(std::chrono::milliseconds(100));
        co_await tick.async_wait(net::redirect_error(use_awaitable, ec));
        if (!stopping) {
            server->Tick(Now());
            continue;
        }
        // Stopping: wait for the goodbyes to leave, then end the loop.
        bool empty = false;
        {
            std::lock_guard lock(connsLock);
            empty = conns.empty();
        }
        if (empty || std::chrono::steady_clock::now() >= stopDeadline) {
            for (auto& loop : events) loop->stop();
            control.stop();
            co_return;
        }
    }
}

void WsServer::Impl::Stop() {
    if (stopping) return;
    std::fprintf(stderr, "[Server] stopping: telling %zu players\n", server->Connections());
    stopDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);  // before the flag the clock reads
    stopping = true;
    beast::error_code ec;
    acceptor.close(ec);
    server->Shutdown();
}

WsServer::WsServer(ServerSettings settings, IRatingStore& ratings, RedisMatchQueue* sharedQueue, ClusterRelay* relay)
    : _impl(std::make_unique<Impl>(std::move(settings), ratings, sharedQueue, relay)) {}

WsServer::~WsServer() = default;

int WsServer::Run() {
    Impl& s = *_impl;
    try {
        if (!s.settings.tlsCert.empty() || !s.settings.tlsKey.empty()) {
            s.tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                              ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
            s.tls.use_certificate_chain_file(s.settings.tlsCert);
            s.tls.use_private_key_file(s.settings.tlsKey, ssl::context::pem);
            s.useTls = true;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[Server] cannot load the TLS certificate or key: %s\n", e.what());
        return 2;
    }
    if (!s.settings.authUrl.empty() && !s.verifier) return 2;
    try {
        const auto address = net::ip::make_address(s.settings.host);
        const tcp::endpoint endpoint(address, s.settings.port);
        s.acceptor.open(endpoint.protocol());
        s.acceptor.set_option(net::socket_base::reuse_address(true));
        s.acceptor.bind(endpoint);
        s.acceptor.listen(net::socket_base::max_listen_connections);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[Server] cannot listen on %s:%u: %s\n", s.settings.host.c_str(),
                     static_cast<unsigned>(s.settings.port), e.what());
        return 2;
    }
    const auto bound = s.acceptor.local_endpoint();
    std::cout << "listening on " << bound.address().to_string() << ":" << bound.port() << (s.useTls ? " (wss)" : " (ws)")
              << std::endl;
    if (s.settings.authUrl.empty())
        std::fprintf(stderr, "[Server] no sign-in service given: ranked requests will be refused\n");

    s.signals.async_wait([&s](const beast::error_code& ec, int) {
        if (!ec) s.Stop();
    });
    net::co_spawn(s.control, s.Accept(), net::detached);
    net::co_spawn(s.control, s.Ticker(), net::detached);
    std::fprintf(stderr, "[Server] %d event threads\n", s.threads);
    std::vector<std::thread> workers;
    for (auto& loop : s.events)
        workers.emplace_back([&loop] {
            const auto work = net::make_work_guard(*loop);
            loop->run();
        });
    s.control.run();
    for (auto& loop : s.events) loop->stop();
    for (auto& w : workers) w.join();
    std::fprintf(stderr, "[Server] stopped\n");
    return 0;
}

}  // namespace keelwright
