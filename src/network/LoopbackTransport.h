#pragma once

#include <deque>
#include <memory>

#include "network/INetTransport.h"

namespace keelwright {

// An in-memory pair of transports, each the other's peer (main thread only). A message sent on one
// end is handed, unserialised, to the other end's next Pump.
class LoopbackTransport final : public INetTransport {
public:
    static void CreatePair(std::shared_ptr<LoopbackTransport>& a, std::shared_ptr<LoopbackTransport>& b);
    ~LoopbackTransport() override;

    bool IsConnected() const override { return _connected; }
    void Connect(const std::string&) override {}
    void Send(const NetMessage& message) override;
    // Delivers the inbox oldest first; while nobody listens the messages wait in it.
    void Pump() override;
    // Closes this end ("closed"), then the peer if it is still connected ("peer closed").
    // Destroying an end without Close leaves the peer disconnected without an event.
    void Close() override;

private:
    std::deque<NetMessage> _inbox;
    std::weak_ptr<LoopbackTransport> _peer;
    bool _connected = false;
};

}  // namespace keelwright
