#include "network/NetworkRunner.h"

#include <algorithm>

#include "network/INetTransport.h"

namespace keelwright {

void NetworkRunner::Register(INetTransport* transport) {
    if (!transport) return;
    if (std::find(Transports.begin(), Transports.end(), transport) == Transports.end()) Transports.push_back(transport);
}

void NetworkRunner::Unregister(INetTransport* transport) { std::erase(Transports, transport); }

void NetworkRunner::Tick(float deltaSeconds) {
    // Backwards, by index: a pump may unregister its own transport (a closed connection).
    for (size_t i = Transports.size(); i-- > 0;) {
        if (i >= Transports.size()) continue;
        Transports[i]->Pump();
    }
    if (Ticked.HasSubscribers()) Ticked.Raise(deltaSeconds);
}

}  // namespace keelwright
