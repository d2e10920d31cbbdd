// The only translation unit that includes Boost.Beast.
#include <utility>

#include "HttpServer.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include "StateFile.h"

namespace keelwright::cloud {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Control characters never reach the log as they are.
std::string Printable(std::string_view text) {
    std::string out;
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and get
    // escaped too. They pass through unchanged.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            // Room for the backslash, the x, two hex digits and the terminating zero. A newline
            // comes out as \x0A.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Runs the acceptor, the sessions, the save timer and the signal wait on one io_context driven by
// one thread. The counters and flags therefore need no locks, and code between two co_awaits is
// not interrupted by another session. The service and the options are held by reference and must
// outlive this object.
class Server {
public:
    Server(CloudService& service, const ServerOptions& options) : _service(service), _options(options) {}

    // Returns 2 if the server cannot start listening, otherwise the result of the latest save: 0
    // for success or no save, 1 for failure.
    int Run() {
        beast::error_code ec;
        // make_address accepts numeric addresses and does no name lookup, so localhost has to be
        // translated first.
        auto address = asio::ip::make_address(_options.host == "localhost" ? "127.0.0.1" : _options.host, ec);
        if (ec) {
            std::cerr << "[Cloud] bad listen address " << _options.host << ": " << ec.message() << "\n";
            return 2;
        }
        tcp::endpoint endpoint(address, _options.port);
        _acceptor.open(endpoint.protocol(), ec);
        // Each step is skipped once one has failed, so ec still holds the first failure when it is
        // reported.
        if (!ec) _acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) _acceptor.bind(endpoint, ec);
        if (!ec) _acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            std::cerr << "[Cloud] cannot listen on " << _options.host << ":" << _options.port << ": " << ec.message()
                      << "\n";
            return 2;
        }
        // The port is read back from the socket because a configured port of 0 lets the system
        // choose one.
        auto bound = _acceptor.local_endpoint();
        std::cout << "keelwright-cloud listening on http://" << bound.address().to_string() << ":" << bound.port()
                  << std::endl;

        _signals.async_wait([this](const beast::error_code& error, int) {
            if (error) return;
            Stop();
        });
        // This just queues the accept loop; it starts when run is entered below.
        asio::co_spawn(_io, Accept(), asio::detached);
        _io.run();
        // Saves changes whose timer had not fired when the loop stopped, and tries again after an
        // earlier failed save.
        Flush();
        return _exitCode;
    }

private:
    void Stop() {
        beast::error_code ignored;
        _acceptor.close(ignored);
        // Makes run return without waiting for open sessions or the save timer, which is why Run
        // flushes once more by itself.
        _io.stop();
    }

    asio::awaitable<void> Accept() {
        for (;;) {
            beast::error_code ec;
            // redirect_error puts a failure into ec. An exception would leave the coroutine and
            // end the accept loop.
            tcp::socket socket = co_await _acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                // A closed acceptor means Stop was called. Other failures concern one connection
                // attempt, and the loop goes on.
                if (!_acceptor.is_open()) co_return;
                continue;
            }
            // This fails if the client has already gone. Without an address the connection could
            // not be counted, so it is dropped.
            auto peer = socket.remote_endpoint(ec);
            // Both limits are tested before counting: with maxPerAddress at 32, a 33rd connection
            // from one address is closed without a reply.
            if (ec || _connections >= _options.maxConnections || Held(peer.address()) >= _options.maxPerAddress) {
                beast::error_code ignored;
                socket.close(ignored);
                continue;
            }
            // Counted before the session starts, so the next accept already sees it. Session takes
            // both counts back when it ends.
            ++_connections;
            ++_perAddress[peer.address()];
            // Session takes its arguments by value because it lives on after this loop iteration
            // has ended.
            asio::co_spawn(_io, Session(std::move(socket), peer.address()), asio::detached);
        }
    }

    // Open connections from one client address.
    std::size_t Held(const asio::ip::address& address) const {
        // Uses find because operator[] would add an entry for each address asked about.
        auto it = _perAddress.find(address);
        return it == _perAddress.end() ? 0 : it->second;
    }

    static http::status StatusFor(const beast::error_code& ec) {
        if (ec == http::error::body_limit) return http::status::payload_too_large;
        if (ec == http::error::header_limit) return http::status::request_header_fields_too_large;
        return http::status::bad_request;
    }

    static std::string ErrorBody(const std::string& message) { return Node{{"error", message}}.dump(); }

    asio::awaitable<void> WriteError(beast::tcp_stream& stream, http::status status, const std::string& message) {
        http::response<http::string_body> response{status, 11};
        response.set(http::field::server, "keelwright-cloud");
        response.set(http::field::content_type, "application/json; charset=utf-8");
        response.set(http::field::access_control_allow_origin, "*");  // so the page can read the refusal
        // After a malformed request it is unclear where the next one would begin, so the
        // connection is not reused.
        response.keep_alive(false);
        response.body() = ErrorBody(message);
        response.prepare_payload();
        beast::error_code ec;
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
    }

    // A new connection has headerSeconds to send its first request's header; only a connection
    // that completed a request may then stay idle, for idleSeconds, until the next one begins.
    asio::awaitable<void> Session(tcp::socket socket, asio::ip::address peer) {
        beast::tcp_stream stream(std::move(socket));
        // Kept across requests because a read may fetch the start of the next request along with
        // the current one.
        beast::flat_buffer buffer;
        bool served = false;
        for (;;) {
            // A parser handles a single message, so each round needs a new one, with its limits
            // set again.
            http::request_parser<http::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(_options.headerLimit));
            parser.body_limit(_options.bodyLimit);
            beast::error_code ec;
            // Waits for the first bytes separately so that idle time does not use up the header
            // deadline. If the next request has already begun in the buffer, this wait is skipped.
            if (served && buffer.size() == 0) {
                stream.expires_after(std::chrono::seconds(_options.idleSeconds));
                std::size_t n = co_await stream.async_read_some(buffer.prepare(4096),
                                                                asio::redirect_error(asio::use_awaitable, ec));
                if (ec) break;
                buffer.commit(n);
            }
            // One deadline covers the whole header; bytes that trickle in do not extend it.
            stream.expires_after(std::chrono::seconds(_options.headerSeconds));
            co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            // From here a single period of idleSeconds covers the rest of the body and the writing
            // of the reply. It is not restarted until the next round.
            stream.expires_after(std::chrono::seconds(_options.idleSeconds));
            // Such a client may hold back its body until told to proceed, so the interim reply
            // must go out before the body is read.
            if (!ec && parser.get().version() >= 11 &&
                beast::iequals(parser.get()[http::field::expect], "100-continue")) {
                http::response<http::empty_body> proceed{http::status::continue_, 11};
                co_await http::async_write(stream, proceed, asio::redirect_error(asio::use_awaitable, ec));
            }
            // A request without a body is already complete after its header.
            if (!ec && !parser.is_done()) {
                co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            }
            if (ec) {
                // Disconnects and timeouts end the session without a reply or log line. What
                // remains is mostly input the parser refused, which gets an error reply.
                if (ec != http::error::end_of_stream && ec != beast::error::timeout && ec != asio::error::eof &&
                    ec != asio::error::connection_reset && ec != asio::error::operation_aborted) {
                    http::status status = StatusFor(ec);
                    if (!_options.quiet) {
                        std::cout << "[Cloud] refused a malformed request: " << ec.message() << " -> "
                                  << static_cast<int>(status) << "\n";
                    }
                    co_await WriteError(stream, status,
                                        status == http::status::payload_too_large ? "Request body is too large."
                                        : status == http::status::request_header_fields_too_large
                                            ? "Request headers are too large."
                                            : "Malformed HTTP request.");
                }
                break;
            }
            const auto& request = parser.get();
            auto started = std::chrono::steady_clock::now();
            HttpRequest incoming;
            incoming.method = std::string(request.method_string());
            incoming.target = std::string(request.target());
            incoming.body = request.body();
            incoming.contentType = std::string(request[http::field::content_type]);
            incoming.accessControlRequestMethod = std::string(request[http::field::access_control_request_method]);
            incoming.accessControlRequestHeaders = std::string(request[http::field::access_control_request_headers]);
            HttpResponse reply;
            // An exception that escaped would end the coroutine before the counts below are
            // lowered, and the address would keep using up its allowance. The details go to the
            // log and the client gets a general message.
            try {
                reply = _service.Handle(incoming);
            } catch (const std::exception& e) {
                std::cerr << "[Cloud] request failed: " << e.what() << "\n";
                reply = {500, ErrorBody("Internal error."), "application/json; charset=utf-8"};
            }
            if (!_options.quiet) {
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
                // The time is cut, not rounded, to three decimals: 1.23456 ms becomes 1234 and
                // prints as 1.234ms.
                std::cout << "[Cloud] " << Printable(incoming.method) << " "
                          << Printable(CloudService::LogTarget(incoming.target)) << " " << reply.status << " "
                          << static_cast<long>(ms * 1000) / 1000.0 << "ms\n";
            }
            // Done before the reply is written, so a change gets saved even if the client has
            // gone.
            ScheduleFlush();

            http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version()};
            response.set(http::field::server, "keelwright-cloud");
            if (!reply.contentType.empty()) response.set(http::field::content_type, reply.contentType);
            response.set(http::field::cache_control, "no-cache");
            // Set after the defaults, so a header from the service replaces a default of the same
            // name.
            for (const auto& [name, value] : reply.headers) response.set(name, value);
            response.keep_alive(request.keep_alive());
            response.body() = std::move(reply.body);
            response.prepare_payload();
            bool keepAlive = response.keep_alive();
            co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
            if (ec || !keepAlive) break;
            // Set after a complete exchange; this is what earns the connection the longer idle
            // wait.
            served = true;
        }
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        // The ways out of the loop above are breaks, so they all reach this point and undo what
        // Accept counted. Removing entries at zero keeps the map from growing with every address
        // ever seen.
        --_connections;
        if (--_perAddress[peer] == 0) _perAddress.erase(peer);
    }

    // Changes are written to the data file shortly after they happen, at most a few times a
    // second however busy the server is, and once more on shutdown.
    void ScheduleFlush() {
        if (!_service.TakeChanged()) return;
        _dirty = true;
        // A running timer is not pushed back, so steady traffic cannot postpone a save. Changes at
        // 0, 30 and 90 ms share the write at 100 ms.
        if (_options.dataFile.empty() || _flushPending) return;
        _flushPending = true;
        _flushTimer.expires_after(std::chrono::milliseconds(100));
        _flushTimer.async_wait([this](const beast::error_code&) {
            _flushPending = false;
            Flush();
        });
    }

    // Runs on the loop thread without suspending, so no request can alter the state while it is
    // saved. After a failure _dirty stays set, and the next change or the shutdown tries again.
    void Flush() {
        if (!_dirty || _options.dataFile.empty()) return;
        std::string error;
        if (WriteStateFile(_options.dataFile, _service.SaveState(), error)) {
            _dirty = false;
            _exitCode = 0;
        } else {
            std::cerr << "[Cloud] saving failed: " << error << "\n";
            _exitCode = 1;
        }
    }

    CloudService& _service;
    const ServerOptions& _options;
    // Declared before the acceptor, signals and timer, which are built on it and must be destroyed
    // before it.
    asio::io_context _io{1};
    tcp::acceptor _acceptor{_io};
    asio::signal_set _signals{_io, SIGINT, SIGTERM};
    asio::steady_timer _flushTimer{_io};
    std::size_t _connections = 0;
    std::map<asio::ip::address, std::size_t> _perAddress;
    bool _dirty = false;
    bool _flushPending = false;
    int _exitCode = 0;
};

}  // namespace

int RunServer(CloudService& service, const ServerOptions& options) {
    Server server(service, options);
    return server.Run();
}

}  // namespace keelwright::cloud
