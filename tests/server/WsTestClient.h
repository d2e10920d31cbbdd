#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "network/NetMessage.h"

namespace keelwright::testing {

// A blocking WebSocket client for tests: every wait has a time limit. The networking code lives in
// WsTestClient.cpp, compiled once for all the tests.
class WsTestClient {
public:
    WsTestClient();
    ~WsTestClient();
    WsTestClient(const WsTestClient&) = delete;
    WsTestClient& operator=(const WsTestClient&) = delete;

    bool Connect(int port, const std::string& path = "/keel-ranked/keelwright",
                 std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool SendText(const std::string& text, bool binary = false);
    bool Send(const NetMessage& m) { return SendText(m.Encode()); }

    // The next text, nullopt after the limit or when the connection ended (then Closed() is true).
    std::optional<std::string> ReadText(std::chrono::milliseconds limit = std::chrono::seconds(5));
    std::optional<NetMessage> Read(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto text = ReadText(limit);
        return text ? NetMessage::Decode(*text) : std::nullopt;
    }
    // The next message of `type`, skipping others.
    std::optional<NetMessage> ReadType(std::string_view type, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // True when the server ends the connection within the limit (messages before it are skipped).
    bool WaitClosed(std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool Closed() const { return _closed; }
    // Drops the connection without a closing handshake.
    void Drop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    bool _closed = false;
};

// One HTTP exchange on loopback ("GET", "POST", ...); the status and body, or status 0 when there
// was no answer.
std::pair<int, std::string> HttpExchange(int port, std::string_view method, const std::string& target,
                                         const std::string& body = {});

}  // namespace keelwright::testing
