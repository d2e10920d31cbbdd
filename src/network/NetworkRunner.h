#pragma once

#include <memory>
#include <vector>

#include "core/Event.h"

namespace keelwright {

class INetTransport;

// The per-frame network pump: drives every registered transport, then raises Ticked with the
// unscaled frame time (which drives matchmaking).
class NetworkRunner {
public:
    // The registered transports, in registration order, and the event raised after they pumped.
    static std::vector<INetTransport*>& Transports();
    static Event<float>& Ticked();

    // Appends the transport unless it is already registered.
    static void Register(INetTransport* transport);
    // Removes it; nothing happens when it is absent.
    static void Unregister(INetTransport* transport);
    // One frame: Pump() on each transport from the last to the first, then Ticked(deltaSeconds).
    static void Tick(float deltaSeconds);
    // Keeps a transport that its owner let go of alive until the end of the next Tick: an owner may
    // drop its transport from inside that transport's own Pump.
    static void Retire(std::shared_ptr<INetTransport> transport);
};

// The pump's transports and subscribers, owned by the installed services.
struct NetworkRunnerState {
    std::vector<INetTransport*> transports;
    Event<float> ticked;
    std::vector<std::shared_ptr<INetTransport>> retired;
};

}  // namespace keelwright
