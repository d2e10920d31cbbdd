#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "network/INetTransport.h"

namespace keelwright {

// The match server's transport: a WebSocket (ws to a local server, wss with the certificate and
// host name verified against the system's trust store, plus an optional CA file for a private
// server). Connecting, receiving and sending run on a background thread of the transport's own;
// received texts and close reasons wait in queues until Pump() hands them to the listeners on the
// main thread. Sends leave in the order of the Send calls.
class WebSocketTransport final : public INetTransport {
public:
    static constexpr size_t FrameBytes = 16384;
    static constexpr size_t MessageBytes = 65536;

    // `caFile`: a PEM file of extra trusted authorities (empty: the system's store only).
    explicit WebSocketTransport(std::string caFile = {});
    ~WebSocketTransport() override;
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    bool IsConnected() const override;
    // Starts connecting in the background and returns at once (one connection per transport).
    void Connect(const std::string& url) override;
    void Send(const NetMessage& message) override;
    // Main thread only: delivers the received messages, then the close reasons. While nobody
    // listens they stay queued, so a transport handed from the matchmaker to the battle loses
    // nothing in between.
    void Pump() override;
    // Marks the transport closed and tears the connection down at once.
    void Close() override;

    // Called by the network thread.
    struct Sink;

private:
    struct Socket;
    std::shared_ptr<Sink> _sink;  // the inbound texts, close reasons and connected flag, shared with the network thread
    std::shared_ptr<Socket> _ws;
    std::thread _worker;
    std::string _caFile;
};

}  // namespace keelwright
