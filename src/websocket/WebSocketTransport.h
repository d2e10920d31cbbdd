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
    // What may wait between the network thread and the frame. A match sends a snapshot of about
    // 2.5 KB a few times a second, and a transport waits unpumped only for a handover between the
    // matchmaker and the battle or a slow frame: 256 messages is a minute of play, and 4 MiB holds
    // 64 messages of the largest size. A peer that outruns this is broken or hostile: the
    // connection is closed as lost.
    static constexpr size_t QueuedMessages = 256;
    static constexpr size_t QueuedBytes = 4u << 20;
    // At most this many received messages reach the listeners per Pump, so a flood cannot stall a
    // frame (a match needs a handful per second).
    static constexpr size_t MessagesPerPump = 64;
    // How long a Close waits for the messages sent before it to leave and the server to answer the
    // close, before it drops the connection.
    static constexpr int CloseFlushMillis = 1000;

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
    // Marks the transport closed at once; on the network thread, the messages sent before leave
    // first, then the connection closes (dropped after CloseFlushMillis at most).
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
