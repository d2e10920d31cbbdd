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
    // Let go of the transports dropped before or during this frame, now that no Pump is running.
    std::vector<std::shared_ptr<INetTransport>> retired;
    retired.swap(_retired);
}

void NetworkRunner::Retire(std::shared_ptr<INetTransport> transport) {
    if (transport) _retired.push_back(std::move(transport));
}

}  // namespace keelwright
