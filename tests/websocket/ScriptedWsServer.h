#pragma once

// A one-connection WebSocket server on a free loopback port whose answers the test picks by the
// type of what it sends: "echo" comes back unchanged, "size" (json = N) brings an envelope of
// exactly N bytes, "stamp" the moment it was sent, "binary" a binary frame, "split" one envelope in three frames, "junk" two
// unusable texts followed by a good one, "flood" (json = N) N snapshot-sized envelopes at once. The
// types of what arrived are kept in order.
#include <utility>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "network/NetMessage.h"

namespace keelwright::test {

class ScriptedWsServer {
public:
    // `joinReply`: the text a "queue_join" gets back (none when empty), as a match server's answer.
    explicit ScriptedWsServer(std::string joinReply = {})
        : _joinReply(std::move(joinReply)), _acceptor(_io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port = _acceptor.local_endpoint().port();
        _thread = std::thread([this] { Serve(); });
    }
    ~ScriptedWsServer() {
        boost::system::error_code ec;
        if (!_accepted) {
            // Wakes a blocking accept that no client reached.
            boost::asio::io_context io;
            boost::asio::ip::tcp::socket poke(io);
            poke.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
            poke.close(ec);
        }
        {
            std::lock_guard g(_lock);
            if (_socket) _socket->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        }
        if (_thread.joinable()) _thread.join();
    }
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port) + "/keel"; }

    static std::string Envelope(size_t bytes) {
        const std::string head = R"({"type":"big","json":")", tail = R"(","seq":0})";
        return head + std::string(bytes - head.size() - tail.size(), 'a') + tail;
    }

    std::vector<std::string> Types() {
        std::lock_guard g(_lock);
        return _types;
    }

    int port = 0;
    std::atomic<int> received{0};
    std::atomic<bool> closedCleanly{false};  // the client ended with a close frame

private:
    void Serve() {
        namespace websocket = boost::beast::websocket;
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket socket(_io);
        _acceptor.accept(socket, ec);
        _accepted = true;
        if (ec) return;
        {
            std::lock_guard g(_lock);
            _socket = &socket;
        }
        websocket::stream<boost::asio::ip::tcp::socket&> ws(socket);
        ws.read_message_max(1 << 20);
        ws.accept(ec);
        while (!ec) {
            boost::beast::flat_buffer buffer;
            ws.read(buffer, ec);
            if (ec == websocket::error::closed) closedCleanly = true;
            if (ec) break;
            const std::string text = boost::beast::buffers_to_string(buffer.data());
            const auto m = NetMessage::Decode(text);
            {
                std::lock_guard g(_lock);
                _types.push_back(m ? m->type : std::string());
            }
            ++received;
            if (!m) continue;
            ws.text(true);
            if (m->type == "queue_join" && !_joinReply.empty()) {
                ws.write(boost::asio::buffer(_joinReply), ec);
            } else if (m->type == "echo") {
                ws.write(boost::asio::buffer(text), ec);
            } else if (m->type == "size") {
                ws.write(boost::asio::buffer(Envelope(std::stoul(m->json))), ec);
            } else if (m->type == "stamp") {
                // The moment of sending, in steady-clock nanoseconds (for latency measurements).
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                const std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
                ws.write(boost::asio::buffer(NetMessage{"stamp", stamp, 0}.Encode()), ec);
            } else if (m->type == "binary") {
                ws.binary(true);
                ws.write(boost::asio::buffer(std::string("\x01\x02")), ec);
            } else if (m->type == "split") {
                const std::string whole = NetMessage{"whole", "three frames", 5}.Encode();
                const size_t third = whole.size() / 3;
                ws.write_some(false, boost::asio::buffer(whole.substr(0, third)), ec);
                ws.write_some(false, boost::asio::buffer(whole.substr(third, third)), ec);
                ws.write_some(true, boost::asio::buffer(whole.substr(2 * third)), ec);
            } else if (m->type == "flood") {
                const std::string snapshot(2500, 's');
                const int count = std::stoi(m->json);
                for (int i = 0; i < count && !ec; ++i) ws.write(boost::asio::buffer(NetMessage{"snap", snapshot, i}.Encode()), ec);
            } else if (m->type == "junk") {
                ws.write(boost::asio::buffer(std::string("{}")), ec);
                ws.write(boost::asio::buffer(std::string(R"({"type":"","json":"","seq":0})")), ec);
                ws.write(boost::asio::buffer(std::string("not json")), ec);
                ws.write(boost::asio::buffer(NetMessage{"after", "", 0}.Encode()), ec);
            }
        }
        std::lock_guard g(_lock);
        _socket = nullptr;
    }

    const std::string _joinReply;
    boost::asio::io_context _io;
    boost::asio::ip::tcp::acceptor _acceptor;
    std::mutex _lock;
    boost::asio::ip::tcp::socket* _socket = nullptr;
    std::vector<std::string> _types;
    std::atomic<bool> _accepted{false};
    std::thread _thread;
};

}  // namespace keelwright::test
