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
#include <iostream>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "HttpTokenVerifier.h"
#include "core/Log.h"
#include "MatchQueue.h"
#include "MatchServer.h"
#include "ServerOptions.h"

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

// A player's socket names its event loop's own executor type rather than the type-erased
// any_io_executor, so each read and write hands its completion to the loop directly.
using EventExecutor = net::io_context::executor_type;
using Socket = net::basic_stream_socket<tcp, EventExecutor>;
using PlainStream = beast::basic_stream<tcp, EventExecutor>;
using TlsStream = beast::ssl_stream<PlainStream>;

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

// What a connection reports to the server, on its own event thread.
class IConnectionEvents {
public:
    virtual ~IConnectionEvents() = default;
    virtual void Received(uint64_t conn, std::string_view text) = 0;
    // The player is gone for the match logic (closed, dropped or refused a frame).
    virtual void Left(uint64_t conn) = 0;
    // Nothing more is read: the connection is forgotten.
    virtual void Ended(uint64_t conn) = 0;
    virtual void Refused(std::string_view reason) = 0;
};

int ThreadCount(int asked) {
    if (asked > 0) return asked;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace wsserver

using namespace wsserver;

struct WsServer::Impl final : IServerLinks, IConnectionEvents {
    Impl(ServerSettings s, IRatingStore& ratings, RedisMatchQueue* shared, ClusterRelay* clusterRelay,
         IRatingOutbox* ratingOutbox)
        : settings(std::move(s)),
          sharedQueue(shared),
          relay(clusterRelay),
          threads(ThreadCount(settings.threads)),
          control(1),
          acceptor(control),
          tick(control),
          signals(control, SIGTERM, SIGINT),
          tls(ssl::context::tls_server) {
        for (int i = 0; i < threads; ++i) {
            events.push_back(std::make_unique<net::io_context>(1));
            shards.push_back(std::make_unique<Shard>());
        }
        if (!settings.authUrl.empty())
            verifier = MakeHttpTokenVerifier(control, settings.authUrl, settings.authTimeoutSeconds);
        if (sharedQueue)  // join times on the wall clock the instances share
            sharedQueue->SetClockOffset(
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        server = std::make_unique<MatchServer>(settings, *this, ratings,
                                               sharedQueue ? static_cast<IMatchQueue&>(*sharedQueue) : queue,
                                               verifier.get());
        server->AttachRatingOutbox(ratingOutbox);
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
    // A connection's id tells its event thread (id % threads), so each thread keeps its own table.
    size_t Home(uint64_t conn) const override { return static_cast<size_t>(conn % static_cast<uint64_t>(threads)); }
    std::shared_ptr<IConnection> Find(uint64_t conn) {
        Shard& shard = *shards[Home(conn)];
        std::lock_guard lock(shard.lock);
        const auto it = shard.conns.find(conn);
        return it == shard.conns.end() ? nullptr : it->second;
    }
    bool NoConnections() {
        for (auto& shard : shards) {
            std::lock_guard lock(shard->lock);
            if (!shard->conns.empty()) return false;
        }
        return true;
    }

    // IConnectionEvents
    void Received(uint64_t conn, std::string_view text) override { server->OnText(conn, text, Now()); }
    void Left(uint64_t conn) override { server->OnClosed(conn, Now()); }
    void Ended(uint64_t conn) override {
        Shard& shard = *shards[Home(conn)];
        std::lock_guard lock(shard.lock);
        shard.conns.erase(conn);
    }
    void Refused(std::string_view reason) override { server->CountRefusal(reason); }

    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); }

    template <class Stream>
    net::awaitable<void> Serve(Stream stream, size_t home);
    template <class Ws>
    net::awaitable<void> RunSocket(std::shared_ptr<Ws> ws, http::request<http::string_body> request, size_t home);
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
    // The connections of one event thread, found from any thread.
    struct Shard {
        std::mutex lock;
        std::unordered_map<uint64_t, std::shared_ptr<IConnection>> conns;
    };
    std::vector<std::unique_ptr<Shard>> shards;  // one per event thread
    std::atomic<uint64_t> nextId{1};
};

namespace wsserver {

// One player's WebSocket on its event thread: reads texts straight from one reused buffer into the
// match logic, and writes its messages one at a time in the order they were sent, whichever thread
// sent them. A message sent on the connection's own thread starts writing at once; one sent from
// another thread is handed over with at most one pending post.
template <class Ws>
class WsConnection final : public IConnection, public std::enable_shared_from_this<WsConnection<Ws>> {
public:
    WsConnection(std::shared_ptr<Ws> ws, net::io_context::executor_type thread)
        : _ws(std::move(ws)), _thread(thread) {}

    // Reads until the connection ends; `listening` false reads only to let the goodbye go out.
    void Start(IConnectionEvents& events, uint64_t id, bool listening) {
        _events = &events;
        _id = id;
        _listening = listening;
        Read();
    }

    void Send(std::string text) override {
        {
            std::lock_guard lock(_outLock);
            if (_closing || _broken) return;
            _queuedBytes += text.size();
            if (_queuedBytes > MaxQueuedBytes) {
                Log::Warning("[Server] a player stopped reading; dropping the connection");
                _broken = true;
                _out.clear();
            } else {
                _out.push_back(std::move(text));
            }
        }
        Wake();
    }

    void Close() override { CloseWith(websocket::close_code::normal); }

private:
    void CloseWith(websocket::close_code code) {
        {
            std::lock_guard lock(_outLock);
            if (_closing) return;
            _closing = true;
            _closeCode = code;
        }
        Wake();
    }

    void Read() {
        _in.clear();
        _ws->async_read(_in, [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            if (_listening && ec == websocket::error::message_too_big) _events->Refused("oversize");
            Leave();
            _events->Ended(_id);
            return;
        }
        if (_listening && !_ws->got_text()) {
            _events->Refused("binary");
            Leave();
            CloseWith(websocket::close_code::unknown_data);
        } else if (_listening) {
            const auto data = _in.cdata();
            _events->Received(_id, std::string_view(static_cast<const char*>(data.data()), data.size()));
        }
        Read();  // until the close handshake or an error ends it
    }

    void Leave() {
        if (!_listening) return;
        _listening = false;
        _events->Left(_id);
    }

    // From any thread: makes the connection's thread write what is queued.
    void Wake() {
        if (_thread.running_in_this_thread()) {
            WriteNext();
        } else if (!_wakePosted.exchange(true)) {
            net::post(_thread, [self = this->shared_from_this()] {
                self->_wakePosted = false;
                self->WriteNext();
            });
        }
    }

    // On the connection's thread: the next message, then the close once everything went out.
    void WriteNext() {
        bool close = false;
        {
            std::lock_guard lock(_outLock);
            if (_broken) {
                // Closing the socket also ends a write stuck behind a player who stopped reading.
                if (!_dropped) {
                    _dropped = true;
                    beast::close_socket(beast::get_lowest_layer(*_ws));
                }
                return;
            }
            if (_writing) return;
            if (_next == _sending.size()) {
                _sending.clear();
                _next = 0;
                _sending.swap(_out);
            }
            close = _sending.empty() && _closing && !_closeSent;
            _closeSent = _closeSent || close;
        }
        if (_next < _sending.size()) {
            _writing = true;
            const std::string& text = _sending[_next];
            _ws->async_write(net::buffer(text), [self = this->shared_from_this()](beast::error_code ec, size_t) {
                self->Written(ec);
            });
        } else if (close) {
            _writing = true;
            _ws->async_close(_closeCode,
                             [self = this->shared_from_this()](beast::error_code) { self->_writing = false; });
        }
    }

    void Written(beast::error_code ec) {
        _writing = false;
        std::string done = std::move(_sending[_next++]);
        {
            std::lock_guard lock(_outLock);
            _queuedBytes -= done.size();
            if (ec) _broken = true;
        }
        WriteNext();
    }

    std::shared_ptr<Ws> _ws;
    net::io_context::executor_type _thread;
    IConnectionEvents* _events = nullptr;
    uint64_t _id = 0;
    bool _listening = false;
    beast::flat_buffer _in;  // the message being read, reused for every message

    std::mutex _outLock;  // what any thread may touch of the writing side
    std::vector<std::string> _out;  // waiting, in the order sent
    size_t _queuedBytes = 0;
    bool _closing = false;
    bool _broken = false;
    websocket::close_code _closeCode = websocket::close_code::normal;
    std::atomic<bool> _wakePosted{false};

    // The connection's thread only.
    std::vector<std::string> _sending;  // taken from _out, written from _next on
    size_t _next = 0;
    bool _writing = false;
    bool _closeSent = false;
    bool _dropped = false;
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
net::awaitable<void> WsServer::Impl::RunSocket(std::shared_ptr<Ws> ws, http::request<http::string_body> request,
                                               size_t home) {
    if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(beast::get_lowest_layer(*ws))>, Socket>)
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

    const uint64_t id = nextId++ * static_cast<uint64_t>(threads) + home;
    auto conn = std::make_shared<WsConnection<Ws>>(ws, events[home]->get_executor());
    {
        Shard& shard = *shards[home];
        std::lock_guard lock(shard.lock);
        shard.conns.emplace(id, conn);
    }
    // Refused (the server is full): the connection reads on only until the error and the close are out.
    conn->Start(*this, id, server->OnOpen(id, Now()));
}

template <class Stream>
net::awaitable<void> WsServer::Impl::Serve(Stream stream, size_t home) {
    beast::error_code ec;
    beast::get_lowest_layer(stream).expires_after(HandshakeTimeout);
    if constexpr (!std::is_same_v<Stream, PlainStream>) {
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
        // A browser names the page that opens the socket; only loopback and configured pages may.
        const beast::string_view origin = request[http::field::origin];
        if (!ServerOptions::OriginAllowed(std::string_view(origin.data(), origin.size()), settings.allowedOrigins)) {
            co_await http::async_write(stream, Plain(request, http::status::forbidden, "origin not allowed\n"),
                                       net::redirect_error(use_awaitable, ec));
            co_return;
        }
        if constexpr (std::is_same_v<Stream, PlainStream>) {
            // Past the handshake a plain connection needs none of tcp_stream's timers (the WebSocket
            // keeps its own), so it runs on the bare socket: every read and write costs less.
            auto ws = std::make_shared<websocket::stream<Socket>>(stream.release_socket());
            co_await RunSocket(std::move(ws), std::move(request), home);
        } else {
            auto ws = std::make_shared<websocket::stream<Stream>>(std::move(stream));
            co_await RunSocket(std::move(ws), std::move(request), home);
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
        const size_t home = nextEvents++ % events.size();
        net::io_context& loop = *events[home];
        Socket socket(loop.get_executor());
        co_await acceptor.async_accept(socket, net::redirect_error(use_awaitable, ec));
        if (ec) {
            if (stopping || ec == net::error::operation_aborted) co_return;
            Log::Warning("[Server] accept failed: " + ec.message());
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        if (useTls)
            net::co_spawn(loop, Serve(TlsStream(PlainStream(std::move(socket)), tls), home), net::detached);
        else
            net::co_spawn(loop, Serve(PlainStream(std::move(socket)), home), net::detached);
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
        if (NoConnections() || std::chrono::steady_clock::now() >= stopDeadline) {
            for (auto& loop : events) loop->stop();
            control.stop();
            co_return;
        }
    }
}

void WsServer::Impl::Stop() {
    if (stopping) return;
    Log::Info("[Server] stopping: telling " + std::to_string(server->Connections()) + " players");
    stopDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);  // before the flag the clock reads
    stopping = true;
    beast::error_code ec;
    acceptor.close(ec);
    server->Shutdown();
}

WsServer::WsServer(ServerSettings settings, IRatingStore& ratings, RedisMatchQueue* sharedQueue, ClusterRelay* relay,
                   IRatingOutbox* ratingOutbox)
    : _impl(std::make_unique<Impl>(std::move(settings), ratings, sharedQueue, relay, ratingOutbox)) {}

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
        Log::Error(std::string("[Server] cannot load the TLS certificate or key: ") + e.what());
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
        Log::Error("[Server] cannot listen on " + s.settings.host + ":" + std::to_string(s.settings.port) + ": " + e.what());
        return 2;
    }
    const auto bound = s.acceptor.local_endpoint();
    std::cout << "listening on " << bound.address().to_string() << ":" << bound.port() << (s.useTls ? " (wss)" : " (ws)")
              << std::endl;
    if (s.settings.authUrl.empty())
        Log::Warning("[Server] no sign-in service given: ranked requests will be refused");

    s.signals.async_wait([&s](const beast::error_code& ec, int) {
        if (!ec) s.Stop();
    });
    net::co_spawn(s.control, s.Accept(), net::detached);
    net::co_spawn(s.control, s.Ticker(), net::detached);
    Log::Info("[Server] " + std::to_string(s.threads) + " event threads");
    std::vector<std::thread> workers;
    for (auto& loop : s.events)
        workers.emplace_back([&loop] {
            const auto work = net::make_work_guard(*loop);
            loop->run();
        });
    s.control.run();
    for (auto& loop : s.events) loop->stop();
    for (auto& w : workers) w.join();
    Log::Info("[Server] stopped");
    return 0;
}

}  // namespace keelwright
