#pragma once

#include <string>

#include "core/Event.h"
#include "network/NetMessage.h"

namespace keelwright {

// A message transport to the match server (or between two devices). Transports never call their
// listeners from a network thread: whatever arrives is queued and delivered by Pump(), which the
// per-frame pump calls on the main thread. Destroying a transport closes it.
class INetTransport {
public:
    virtual ~INetTransport() = default;

    virtual bool IsConnected() const = 0;
    // One received message.
    Event<const NetMessage&> Received;
    // The connection is gone; the reason is the platform's and only informs the listener.
    Event<const std::string&> Closed;

    virtual void Connect(const std::string& url) = 0;
    // Dropped silently when not connected.
    virtual void Send(const NetMessage& message) = 0;
    virtual void Pump() = 0;
    virtual void Close() = 0;
    void Dispose() { Close(); }
};

}  // namespace keelwright
