#pragma once

#include <utility>  // before asio (g++ 12)

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <chrono>
#include <optional>
#include <string>

#include "network/NetMessage.h"

namespace keelwright::testing {

// A blocking WebSocket client for tests: every wait has a time limit.
class WsTestClient {
public:
    using tcp = boost::asio::ip::tcp;

    bool Connect(int port, const std::string& path = "/keel-ranked/keelwright",
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        bool ok = false;
        tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
        boost::beast::get_lowest_layer(_ws).async_connect(endpoint, [&](boost::beast::error_code ec) {
            if (ec) return;
            _ws.async_handshake("127.0.0.1:" + std::to_string(port), path,
                                [&](boost::beast::error_code ec2) { ok = !ec2; });
        });
        Run(limit);
        _ws.read_message_max(1 << 20);
        return ok;
    }

    bool SendText(const std::string& text, bool binary = false) {
        bool ok = false;
        _ws.binary(binary);
        _ws.async_write(boost::asio::buffer(text), [&](boost::beast::error_code ec, size_t) { ok = !ec; });
        Run(std::chrono::seconds(5));
        return ok;
    }
    bool Send(const NetMessage& m) { return SendText(m.Encode()); }

    // The next text, nullopt after the limit or when the connection ended (then Closed() is true).
    std::optional<std::string> ReadText(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        if (_closed) return std::nullopt;
        std::optional<std::string> text;
        bool done = false;
        _buffer.clear();
        _ws.async_read(_buffer, [&](boost::beast::error_code ec, size_t) {
            done = true;
            if (ec) _closed = true;
            else text = boost::beast::buffers_to_string(_buffer.cdata());
        });
        Run(limit);
        if (!done) {
            boost::beast::get_lowest_layer(_ws).cancel();
            Run(std::chrono::seconds(1));
        }
        return text;
    }
    std::optional<NetMessage> Read(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto text = ReadText(limit);
        return text ? NetMessage::Decode(*text) : std::nullopt;
    }
    // The next message of `type`, skipping others.
    std::optional<NetMessage> ReadType(std::string_view type, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            auto m = Read(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
            if (!m) return std::nullopt;
            if (m->type == type) return m;
        }
        return std::nullopt;
    }
    // True when the server ends the connection within the limit (messages before it are skipped).
    bool WaitClosed(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!_closed && std::chrono::steady_clock::now() < end)
            ReadText(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
        return _closed;
    }
    bool Closed() const { return _closed; }
    // Drops the connection without a closing handshake.
    void Drop() {
        boost::beast::error_code ec;
        boost::beast::get_lowest_layer(_ws).socket().close(ec);
        _closed = true;
    }

private:
    void Run(std::chrono::milliseconds limit) {
        _io.restart();
        _io.run_for(limit);
    }

    boost::asio::io_context _io;
    boost::beast::websocket::stream<boost::beast::tcp_stream> _ws{_io};
    boost::beast::flat_buffer _buffer;
    bool _closed = false;
};

// One HTTP exchange on loopback; the status and body, or status 0 when there was no answer.
inline std::pair<int, std::string> HttpExchange(int port, boost::beast::http::verb verb, const std::string& target,
                                                const std::string& body = {}) {
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(5));
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!body.empty()) req.set(http::field::content_type, "application/json");
    req.body() = body;
    req.prepare_payload();
    http::response<http::string_body> res;
    boost::beast::flat_buffer buffer;
    int status = 0;
    boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    stream.async_connect(endpoint, [&](boost::beast::error_code ec) {
        if (ec) return;
        http::async_write(stream, req, [&](boost::beast::error_code ec2, size_t) {
            if (ec2) return;
            http::async_read(stream, buffer, res, [&](boost::beast::error_code ec3, size_t) {
                if (!ec3) status = res.result_int();
            });
        });
    });
    io.run_for(std::chrono::seconds(5));
    return {status, res.body()};
}

}  // namespace keelwright::testing
