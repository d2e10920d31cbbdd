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
    static inline std::vector<INetTransport*> Transports;
    static inline Event<float> Ticked;

    // Appends the transport unless it is already registered.
    static void Register(INetTransport* transport);
    // Removes it; nothing happens when it is absent.
    static void Unregister(INetTransport* transport);
    // One frame: Pump() on each transport from the last to the first, then Ticked(deltaSeconds).
    static void Tick(float deltaSeconds);
    // Keeps a transport that its owner let go of alive until the end of the next Tick: an owner may
    // drop its transport from inside that transport's own Pump.
    static void Retire(std::shared_ptr<INetTransport> transport);

private:
    static inline std::vector<std::shared_ptr<INetTransport>> _retired;
};

}  // namespace keelwright
