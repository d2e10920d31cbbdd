#pragma once

namespace keelwright {

// A message transport to the match server. The per-frame pump calls Pump() on the main thread,
// which delivers the messages that arrived since the previous frame to their handlers.
// (The message envelope, sending and the connection events join this interface with the transports.)
class INetTransport {
public:
    virtual ~INetTransport() = default;
    virtual void Pump() = 0;
};

}  // namespace keelwright
