/*
 * Turns Beast's asynchronous WebSocket and HTTP calls into blocking ones with a time limit. A
 * connect, send or read starts an async call whose handler writes the outcome into locals, then
 * runs the io_context on the calling thread until the work is done or the time is up. Connect
 * comes first, then sends and reads on the same stream. A read error or Drop sets _closed, after
 * which ReadText returns at once.
 */
#include "WsTestClient.h"

#include <utility>  // before asio (g++ 12)

#include <boost/asio.hpp>
#include <boost/beast.hpp>

namespace keelwright::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct WsTestClient::Impl {
    void Run(std::chrono::milliseconds limit) {
        // A context that ran out of work stays stopped, and run_for would return at once without
        // this restart.
        io.restart();
        io.run_for(limit);
    }

    // Declared before ws, which is built on it and must be destroyed first.
    net::io_context io;
    beast::websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
};

WsTestClient::WsTestClient() : _impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
WsTestClient::~WsTestClient() = default;

bool WsTestClient::Connect(int port, const std::string& path, std::chrono::milliseconds limit) {
    bool ok = false;
    auto& ws = _impl->ws;
    tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    beast::get_lowest_layer(ws).async_connect(endpoint, [&](beast::error_code ec) {
        if (ec) return;
        // The handshake starts only once TCP is connected; a failed connect leaves no work, so Run
        // returns early with ok still false.
        ws.async_handshake("127.0.0.1:" + std::to_string(port), path, [&](beast::error_code ec2) { ok = !ec2; });
    });
    _impl->Run(limit);
    ws.read_message_max(1 << 20);
    return ok;
}

bool WsTestClient::SendText(const std::string& text, bool binary) {
    bool ok = false;
    _impl->ws.binary(binary);
    _impl->ws.async_write(net::buffer(text), [&](beast::error_code ec, size_t) { ok = !ec; });
    _impl->Run(std::chrono::seconds(5));
    return ok;
}

std::optional<std::string> WsTestClient::ReadText(std::chrono::milliseconds limit) {
    if (_closed) return std::nullopt;
    std::optional<std::string> text;
    bool done = false;
    auto& buffer = _impl->buffer;
    // async_read appends to the buffer, so the previous message has to go first.
    buffer.clear();
    _impl->ws.async_read(buffer, [&](beast::error_code ec, size_t) {
        done = true;
        if (ec) _closed = true;
        else text = beast::buffers_to_string(buffer.cdata());
    });
    _impl->Run(limit);
    if (!done) {
        // The pending read still refers to this call's locals. Cancelling completes it with an
        // error, and the second run lets its handler finish before they go out of scope.
        beast::get_lowest_layer(_impl->ws).cancel();
        _impl->Run(std::chrono::seconds(1));
    }
    return text;
}

std::optional<NetMessage> WsTestClient::ReadType(std::string_view type, std::chrono::milliseconds limit) {
    // One deadline covers the whole search: if skipped messages take 2 of 5 seconds, the next read
    // gets 3.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        auto m = Read(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
        if (!m) return std::nullopt;
        if (m->type == type) return m;
    }
    return std::nullopt;
}

bool WsTestClient::WaitClosed(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!_closed && std::chrono::steady_clock::now() < end)
        ReadText(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    return _closed;
}

void WsTestClient::Drop() {
    beast::error_code ec;
    beast::get_lowest_layer(_impl->ws).socket().close(ec);
    _closed = true;
}

std::pair<int, std::string> HttpExchange(int port, std::string_view method, const std::string& target,
                                         const std::string& body) {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(5));
    http::request<http::string_body> req{http::string_to_verb(beast::string_view(method.data(), method.size())), target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!body.empty()) req.set(http::field::content_type, "application/json");
    req.body() = body;
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    req.prepare_payload();
    http::response<http::string_body> res;
    beast::flat_buffer buffer;
    int status = 0;
    tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    // Connect, write and read are chained, and status is set only after a whole response, so a
    // failure at any step leaves it 0.
    stream.async_connect(endpoint, [&](beast::error_code ec) {
        if (ec) return;
        http::async_write(stream, req, [&](beast::error_code ec2, size_t) {
            if (ec2) return;
            http::async_read(stream, buffer, res, [&](beast::error_code ec3, size_t) {
                if (!ec3) status = res.result_int();
            });
        });
    });
    io.run_for(std::chrono::seconds(5));
    return {status, res.body()};
}

}  // namespace keelwright::testing
