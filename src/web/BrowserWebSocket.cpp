// The match server's transport in the browser: the page's own WebSocket. The browser connects,
// verifies wss certificates against its own trust store and delivers frames on its event loop
// between frames; the callbacks only queue, and Pump() hands the queue to the listeners, as the
// desktop transport does. The desktop's network thread and CA file have no part here.
#include <emscripten/websocket.h>

#include <deque>
#include <mutex>

#include "core/Log.h"
#include "core/NetworkSettings.h"
#include "websocket/WebSocketTransport.h"

namespace keelwright {

// What the browser delivered, kept apart from the transport: a callback arriving after the
// transport is gone finds the sink marked detached.
struct WebSocketTransport::Sink {
    std::mutex lock;  // the desktop header's contract; everything here runs on the page's one thread
    std::deque<std::string> inbound;
    std::deque<std::string> closeReasons;
    std::atomic<bool> connected{false};
    bool ended = false;
    size_t queuedBytes = 0;

    void End(const std::string& reason) {
        connected = false;
        if (ended) return;
        ended = true;
        closeReasons.push_back(reason);
    }
};

struct WebSocketTransport::Socket {
    EMSCRIPTEN_WEBSOCKET_T handle = 0;
    std::shared_ptr<Sink> sink;
};

namespace {

// The browser calls back with the sink's plain pointer; the transport owns the sink and deletes
// the socket's handle before it.
WebSocketTransport::Sink* SinkOf(void* user) { return static_cast<WebSocketTransport::Sink*>(user); }

EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    if (!SinkOf(user)->ended) SinkOf(user)->connected = true;
    return EM_TRUE;
}

EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    WebSocketTransport::Sink* sink = SinkOf(user);
    if (sink->ended) return EM_TRUE;
    if (!e->isText) {
        Log::Warning("[Net] binary frame ignored");
        return EM_TRUE;
    }
    // The text arrives with its terminating zero counted.
    size_t n = e->numBytes;
    if (n > 0 && e->data[n - 1] == 0) --n;
    if (n > WebSocketTransport::MessageBytes) {
        sink->End("message too large");
        return EM_TRUE;
    }
    // The same bounds as the desktop transport's: a peer that floods ends its own connection.
    if (sink->inbound.size() >= WebSocketTransport::QueuedMessages ||
        sink->queuedBytes + n > WebSocketTransport::QueuedBytes) {
        sink->End("too many messages waiting");
        return EM_TRUE;
    }
    sink->queuedBytes += n;
    sink->inbound.emplace_back(reinterpret_cast<const char*>(e->data), n);
    return EM_TRUE;
}

EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    SinkOf(user)->End("connection failed");
    return EM_TRUE;
}

EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    std::string reason = "closed";
    if (e->reason[0]) reason += std::string(": ") + e->reason;
    else if (!e->wasClean) reason = "connection lost";
    SinkOf(user)->End(reason);
    return EM_TRUE;
}

}  // namespace

WebSocketTransport::WebSocketTransport(std::string caFile) : _sink(std::make_shared<Sink>()), _caFile(std::move(caFile)) {}

WebSocketTransport::~WebSocketTransport() {
    Close();
    if (_ws && _ws->handle > 0) {
        // Deleting the handle drops the socket's event handlers, so no callback reaches the sink
        // after it is gone.
        emscripten_websocket_delete(_ws->handle);
        _ws->handle = 0;
    }
}

bool WebSocketTransport::IsConnected() const { return _sink->connected.load(); }

void WebSocketTransport::Connect(const std::string& url) {
    if (_ws) return;  // one connection per transport
    const bool ws = NetworkSettings::HasScheme(url, "ws://") || NetworkSettings::HasScheme(url, "wss://");
    if (!ws || !NetworkSettings::AcceptableServerUrl(url)) {
        // Plain ws only to a local server: a session is never sent in the clear over the internet.
        _sink->End(ws ? "refused: ws:// only to a loopback or private address" : "not a ws:// or wss:// URL");
        return;
    }
    _ws = std::make_shared<Socket>();
    _ws->sink = _sink;
    if (!emscripten_websocket_is_supported()) {
        _sink->End("this browser has no WebSocket");
        return;
    }
    EmscriptenWebSocketCreateAttributes attr;
    emscripten_websocket_init_create_attributes(&attr);
    attr.url = url.c_str();
    attr.protocols = nullptr;
    const EMSCRIPTEN_WEBSOCKET_T handle = emscripten_websocket_new(&attr);
    if (handle <= 0) {
        _sink->End("cannot open a WebSocket to " + url);
        return;
    }
    _ws->handle = handle;
    void* user = _sink.get();
    emscripten_websocket_set_onopen_callback(handle, user, &OnOpen);
    emscripten_websocket_set_onmessage_callback(handle, user, &OnMessage);
    emscripten_websocket_set_onerror_callback(handle, user, &OnError);
    emscripten_websocket_set_onclose_callback(handle, user, &OnClose);
}

void WebSocketTransport::Send(const NetMessage& message) {
    if (!_sink->connected.load() || !_ws || _ws->handle <= 0) return;
    const std::string text = message.Encode();
    if (emscripten_websocket_send_utf8_text(_ws->handle, text.c_str()) != EMSCRIPTEN_RESULT_SUCCESS)
        _sink->End("send failed");
}

void WebSocketTransport::Pump() {
    std::deque<std::string> texts, reasons;
    auto& inbound = _sink->inbound;
    if (Received.HasSubscribers()) {
        while (!inbound.empty() && texts.size() < MessagesPerPump) {
            _sink->queuedBytes -= inbound.front().size();
            texts.push_back(std::move(inbound.front()));
            inbound.pop_front();
        }
    }
    // The close is told after the messages that came before it.
    if (Closed.HasSubscribers() && (inbound.empty() || !Received.HasSubscribers())) reasons.swap(_sink->closeReasons);
    for (const std::string& text : texts) {
        try {
            const auto message = NetMessage::Decode(text);
            if (!message) continue;
            Received.Raise(*message);
        } catch (const std::exception& e) {
            Log::Warning(std::string("[Net] bad frame: ") + e.what());
        }
    }
    for (const std::string& reason : reasons) Closed.Raise(reason);
}

void WebSocketTransport::Close() {
    _sink->connected = false;
    if (_ws && _ws->handle > 0) {
        unsigned short state = 0;
        emscripten_websocket_get_ready_state(_ws->handle, &state);
        if (state < 2) emscripten_websocket_close(_ws->handle, 1000, "");  // CONNECTING or OPEN
    }
}

}  // namespace keelwright
