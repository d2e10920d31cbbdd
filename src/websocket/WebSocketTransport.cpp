/*
 * Runs one WebSocket connection on a thread of its own and hands its texts and close reason to the
 * caller's thread. Connect checks the URL, then starts Run, which looks up the host, connects,
 * does the TLS handshake for wss and stays in Session, reading texts into the Sink. Pump empties
 * the Sink and raises the events. Send and Close go the other way: they post work to the
 * io_context, which runs it on the network thread. The Sink's lock guards the queues both threads
 * use; the Socket's outbox and its open, writing and closing flags need none, as only the network
 * thread touches them.
 */
#include "websocket/WebSocketTransport.h"

#include <utility>  // before Asio: a Boost 1.74 header misses it under C++20

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/Log.h"
#include "core/NetworkSettings.h"

namespace keelwright {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct WebSocketTransport::Sink {
    std::mutex lock;
    std::deque<std::string> inbound;
    size_t inboundBytes = 0;  // the texts' sizes in inbound (guarded by lock)
    std::deque<std::string> closeReasons;
    std::atomic<bool> connected{false};
    bool ended = false;  // one close reason per connection (guarded by lock)

    // False when the text would take the queue past its bounds (the text is dropped).
    bool Text(std::string text) {
        std::lock_guard g(lock);
        // After the end a late text is dropped but still reported as taken, so Session does not
        // mistake it for a full queue.
        if (ended) return true;
        // A text that brings the sum to exactly QueuedBytes still fits.
        if (inbound.size() >= QueuedMessages || inboundBytes + text.size() > QueuedBytes) return false;
        // Counted before the move, which leaves the size of text unspecified.
        inboundBytes += text.size();
        inbound.push_back(std::move(text));
        return true;
    }
    void End(std::string reason) {
        // Cleared before the reason is queued, so the flag is already down when Pump picks the
        // reason up.
        connected = false;
        std::lock_guard g(lock);
        // The first reason stands: after a failed write has told its error, the read that fails
        // later adds nothing.
        if (ended) return;
        ended = true;
        closeReasons.push_back(std::move(reason));
    }
};

namespace {

struct Url {
    bool secure = false;
    std::string host;  // without brackets
    std::string port;
    std::string target = "/";
    std::string hostHeader;
};

// Splits the URL into what the resolver and the handshake need; nullopt refuses it. The scheme
// must be all lower or all upper case, so a mixed "Wss" is refused.
std::optional<Url> ParseUrl(std::string_view url) {
    Url u;
    if (url.rfind("wss://", 0) == 0 || url.rfind("WSS://", 0) == 0) {
        u.secure = true;
        url.remove_prefix(6);
    } else if (url.rfind("ws://", 0) == 0 || url.rfind("WS://", 0) == 0) {
        url.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    const size_t slash = url.find_first_of("/?#");
    std::string_view authority = url.substr(0, slash);
    if (slash != std::string_view::npos) {
        // A query straight after the host gets a leading slash, and the fragment is cut off:
        // "?a=1#b" becomes "/?a=1".
        u.target = std::string(url.substr(slash));
        if (u.target.front() != '/') u.target.insert(0, "/");
        if (const size_t hash = u.target.find('#'); hash != std::string::npos) u.target.erase(hash);
    }
    // Kept as written, with brackets and port, for the handshake's Host header; the resolver needs
    // the bare host.
    u.hostHeader = std::string(authority);
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // With the closing bracket at index 4, the host is the 3 characters from index 1.
        u.host = std::string(authority.substr(1, close - 1));
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            portText = authority.substr(close + 2);
        }
    } else {
        const size_t colon = authority.find(':');
        u.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    if (u.host.empty()) return std::nullopt;
    // A colon with nothing after it also ends here and gets the scheme's default port.
    if (portText.empty()) {
        u.port = u.secure ? "443" : "80";
    } else {
        int port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + (c - '0');
            // Tested after each digit, so a long port cannot overflow the int: 70000 is refused at
            // its fifth digit, before a sixth is read.
            if (port > 65535) return std::nullopt;
        }
        if (port == 0) return std::nullopt;
        u.port = std::string(portText);
    }
    return u;
}

// Only parses the text, with no lookup. The answer decides whether the certificate is matched
// against an IP address or a DNS name.
bool IsAddress(const std::string& host) {
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

using PlainWs = websocket::stream<beast::tcp_stream>;
using SecureWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
// One limit for the TCP connect and, for wss, the TLS handshake together; the name lookup comes
// before it starts.
constexpr auto ConnectLimit = std::chrono::seconds(12);

}  // namespace

// The connection itself; lives on the network thread's io_context.
struct WebSocketTransport::Socket : std::enable_shared_from_this<Socket> {
    // Declared before the resolver, streams and timer built on it: members are destroyed in
    // reverse order, so it outlives them.
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    tcp::resolver resolver{io};
    std::unique_ptr<PlainWs> plain;
    std::unique_ptr<SecureWs> secure;
    std::shared_ptr<Sink> sink;
    std::deque<std::string> outbox;  // network thread only
    bool writing = false;
    bool open = false;
    bool stopped = false;  // the connection is torn down
    bool closing = false;  // Close was called: the outbox drains, then the close handshake
    asio::steady_timer closeLimit{io};
    std::atomic<bool> finished{false};  // the network thread's loop has run out of work

    explicit Socket(std::shared_ptr<Sink> s) : sink(std::move(s)) {}

    template <class Ws>
    void Configure(Ws& ws) {
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        // A larger message fails the read, which ends the connection in Session.
        ws.read_message_max(MessageBytes);
        ws.auto_fragment(true);
        ws.write_buffer_bytes(FrameBytes);
        ws.text(true);
    }

    // Takes the URL by value because the coroutine outlives Connect's local copy; Session's
    // reference then points into this frame. Errors land in ec instead of being thrown.
    asio::awaitable<void> Run(Url url) {
        error_code ec;
        const auto found = co_await resolver.async_resolve(url.host, url.port, asio::redirect_error(asio::use_awaitable, ec));
        // Abort may have run while this waited, so stopped is tested after each wait. It also
        // picks the reason: a lookup cancelled by Close reports "closed", not the cancellation
        // error.
        if (ec || stopped) co_return sink->End(stopped ? "closed" : ec.message());
        if (url.secure) {
            secure = std::make_unique<SecureWs>(io, tls);
            auto& tcpLayer = beast::get_lowest_layer(*secure);
            tcpLayer.expires_after(ConnectLimit);
            co_await tcpLayer.async_connect(found, asio::redirect_error(asio::use_awaitable, ec));
            if (ec || stopped) co_return sink->End(stopped ? "closed" : ec.message());
            SSL* ssl = secure->next_layer().native_handle();
            // The certificate must name the host we asked for: an IP address or a DNS name.
            X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
            if (IsAddress(url.host)) {
                X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str());
            } else {
                // Server name indication carries DNS names only, so the address branch leaves it
                // out.
                SSL_set_tlsext_host_name(ssl, url.host.c_str());
                // A wildcard may stand for a whole label, as in "*.name", but not for part of one,
                // as in "a*.name".
                X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
                X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), 0);
            }
            secure->next_layer().set_verify_mode(asio::ssl::verify_peer);
            co_await secure->next_layer().async_handshake(asio::ssl::stream_base::client,
                                                          asio::redirect_error(asio::use_awaitable, ec));
            if (ec || stopped) co_return sink->End(stopped ? "closed" : ec.message());
            // The WebSocket stream keeps its own timeouts; the connect deadline left in place
            // would cut off a working session.
            tcpLayer.expires_never();
            co_await Session(*secure, url);
        } else {
            plain = std::make_unique<PlainWs>(io);
            auto& tcpLayer = beast::get_lowest_layer(*plain);
            tcpLayer.expires_after(ConnectLimit);
            co_await tcpLayer.async_connect(found, asio::redirect_error(asio::use_awaitable, ec));
            if (ec || stopped) co_return sink->End(stopped ? "closed" : ec.message());
            tcpLayer.expires_never();
            co_await Session(*plain, url);
        }
    }

    template <class Ws>
    asio::awaitable<void> Session(Ws& ws, const Url& url) {
        error_code ec;
        Configure(ws);
        co_await ws.async_handshake(url.hostHeader, url.target, asio::redirect_error(asio::use_awaitable, ec));
        if (ec || stopped) co_return sink->End(stopped ? "closed" : ec.message());
        open = true;
        sink->connected = true;
        beast::flat_buffer message(MessageBytes);
        for (;;) {
            co_await ws.async_read(message, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                const bool asked = closing;
                Abort();
                // After Close any read error counts as the expected end, including the one caused
                // by closeLimit running out.
                co_return sink->End(asked                             ? "closed"
                                    : ec == websocket::error::closed ? "closed by the server"
                                                                     : ec.message());
            }
            if (!ws.got_text()) {
                open = false;
                Abort();
                co_return sink->End("binary frame");
            }
            if (!sink->Text(beast::buffers_to_string(message.data()))) {
                Abort();
                co_return sink->End("too many messages waiting");
            }
            // async_read appends to the buffer, so without this the next text would begin with the
            // old one.
            message.consume(message.size());
        }
    }

    // Network thread: queue one text and start the writer when it is idle.
    void Queue(std::string text) {
        // Checked again here because the connection may have ended between Send's test and this
        // posted call.
        if (!open || closing) return;
        outbox.push_back(std::move(text));
        if (writing) return;
        // Set before the spawn, so there is one writer at a time. Of three texts queued in a row,
        // the first starts it and the others are only appended.
        writing = true;
        asio::co_spawn(io, Writer(shared_from_this()), asio::detached);
    }

    // Holds the Socket by shared_ptr while a write is pending. The text stays at the front until
    // its write ends, because the buffer only points into it; push_back on a deque does not move
    // it.
    static asio::awaitable<void> Writer(std::shared_ptr<Socket> self) {
        while (!self->outbox.empty() && self->open) {
            error_code ec;
            if (self->secure)
                co_await self->secure->async_write(asio::buffer(self->outbox.front()), asio::redirect_error(asio::use_awaitable, ec));
            else
                co_await self->plain->async_write(asio::buffer(self->outbox.front()), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                self->open = false;
                self->sink->End(ec.message());
                break;
            }
            self->outbox.pop_front();
        }
        // Texts left after a failed write or an abort are dropped.
        self->outbox.clear();
        self->writing = false;
        // Shutdown found the writer busy and left the close to it; by now the outbox is empty.
        if (self->closing && self->open) self->StartClose();
    }

    // Network thread, posted by Close behind every Send before it: the close waits for the writer.
    void Shutdown() {
        if (stopped || closing) return;
        closing = true;
        // Before the handshake is done, or after a failed write, there is nothing to flush.
        if (!open) return Abort();
        // Bounds the rest of the outbox and the close handshake together.
        closeLimit.expires_after(std::chrono::milliseconds(CloseFlushMillis));
        closeLimit.async_wait([self = shared_from_this()](error_code ec) {
            // Cancelling the timer in Abort also calls this, with an error, and must not abort
            // again.
            if (!ec) self->Abort();
        });
        if (!writing) StartClose();
    }

    // The close frame is the last write; the pending read ends once the server answers it.
    void StartClose() {
        writing = true;
        asio::co_spawn(io, Closer(shared_from_this()), asio::detached);
    }

    static asio::awaitable<void> Closer(std::shared_ptr<Socket> self) {
        error_code ec;
        if (self->secure)
            co_await self->secure->async_close(websocket::close_code::normal, asio::redirect_error(asio::use_awaitable, ec));
        else
            co_await self->plain->async_close(websocket::close_code::normal, asio::redirect_error(asio::use_awaitable, ec));
        // On success the teardown is left to Session, whose read ends and calls Abort.
        if (ec) self->Abort();
    }

    // Network thread: tear the connection down; pending operations fail.
    void Abort() {
        // The flags are set first, so a coroutine resumed by the failures below sees that the
        // connection is stopped. Calling this twice does no harm.
        open = false;
        stopped = true;
        error_code ignored;
        // A waiting timer counts as work and would keep the network thread running until it
        // expired.
        closeLimit.cancel();
        resolver.cancel();
        if (plain) beast::get_lowest_layer(*plain).socket().close(ignored);
        if (secure) beast::get_lowest_layer(*secure).socket().close(ignored);
    }
};

WebSocketTransport::WebSocketTransport(std::string caFile)
    : _sink(std::make_shared<Sink>()), _caFile(std::move(caFile)) {}

WebSocketTransport::~WebSocketTransport() {
    Close();
    // A close normally ends within a few milliseconds on a live connection, an aborted one at once;
    // neither a name lookup in flight nor a silent server is waited for past the close's bound.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(CloseFlushMillis + 100);
    while (_ws && !_ws->finished && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Makes run() return even with operations pending, so the join below does not wait for them.
    if (_ws) _ws->io.stop();
    if (_worker.joinable()) _worker.join();
}

bool WebSocketTransport::IsConnected() const { return _sink->connected.load(); }

// A refusal is neither returned nor thrown: its reason waits in the Sink until Pump raises Closed.
void WebSocketTransport::Connect(const std::string& url) {
    if (_ws) return;  // one connection per transport
    const auto parsed = ParseUrl(url);
    if (!parsed || !NetworkSettings::AcceptableServerUrl(url)) {
        // Plain ws only to a local server: a session is never sent in the clear over the internet.
        _sink->End(parsed ? "refused: ws:// only to a loopback or private address" : "not a ws:// or wss:// URL");
        return;
    }
    _ws = std::make_shared<Socket>(_sink);
    if (parsed->secure) {
        error_code ec;
        _ws->tls.set_default_verify_paths(ec);
        // Only a warning, because verification stays on: a server whose certificate cannot be
        // traced to a loaded root fails the handshake. The CA file adds to the system's roots.
        if (ec) Log::Warning("[Net] system trust store not loaded: " + ec.message());
        if (!_caFile.empty()) {
            _ws->tls.load_verify_file(_caFile, ec);
            if (ec) Log::Warning("[Net] server CA file not loaded: " + ec.message());
        }
        _ws->tls.set_verify_mode(asio::ssl::verify_peer);
    }
    // The coroutine and the thread work on this shared Socket, not on the transport itself.
    auto socket = _ws;
    // Run holds no reference to its Socket; the one captured in this completion handler keeps it
    // alive until Run ends. The spawn must also come before the thread starts, since run() returns
    // at once when it has no work.
    asio::co_spawn(socket->io, socket->Run(*parsed), [socket](std::exception_ptr e) {
        if (!e) return;
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            socket->sink->End(ex.what());
        }
    });
    _worker = std::thread([socket] {
        try {
            socket->io.run();
        } catch (const std::exception& ex) {
            socket->sink->End(ex.what());
        }
        socket->finished = true;
    });
}

// A message sent while not connected is dropped silently. Encoding happens here on the calling
// thread; only the finished text crosses over.
void WebSocketTransport::Send(const NetMessage& message) {
    if (!_sink->connected.load() || !_ws) return;
    // Posted in call order onto the one network thread, so messages leave in that order.
    asio::post(_ws->io, [socket = _ws, text = message.Encode()]() mutable { socket->Queue(std::move(text)); });
}

void WebSocketTransport::Pump() {
    std::deque<std::string> texts, reasons;
    {
        std::lock_guard g(_sink->lock);
        auto& inbound = _sink->inbound;
        // With no subscriber the texts stay queued and keep counting towards the bounds. A longer
        // backlog is spread over several calls, MessagesPerPump at a time.
        if (Received.HasSubscribers()) {
            while (!inbound.empty() && texts.size() < MessagesPerPump) {
                _sink->inboundBytes -= inbound.front().size();
                texts.push_back(std::move(inbound.front()));
                inbound.pop_front();
            }
        }
        // The close is told after the messages that came before it.
        if (Closed.HasSubscribers() && (inbound.empty() || !Received.HasSubscribers())) reasons.swap(_sink->closeReasons);
    }
    // Raised after the lock is released, so the network thread can go on queueing while
    // subscribers run.
    for (const std::string& text : texts) {
        try {
            const auto message = NetMessage::Decode(text);
            if (!message) continue;
            Received.Raise(*message);
        } catch (const std::exception& e) {
            // Catches what Decode or a subscriber throws, so one message does not stop the rest of
            // the batch.
            Log::Warning(std::string("[Net] bad frame: ") + e.what());
        }
    }
    for (const std::string& reason : reasons) Closed.Raise(reason);
}

// Returns at once; the flush and handshake go on in the network thread. A repeated call is
// harmless, as Shutdown acts once.
void WebSocketTransport::Close() {
    _sink->connected = false;
    // Posted after every Send before it, so those messages leave before the close frame.
    if (_ws) asio::post(_ws->io, [socket = _ws] { socket->Shutdown(); });
}

}  // namespace keelwright
