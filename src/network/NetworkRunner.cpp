#include "network/NetworkRunner.h"

#include <algorithm>

#include "core/ServiceRegistry.h"
#include "network/INetTransport.h"

namespace keelwright {

namespace {
NetworkRunnerState& Runner() { return ServiceRegistry::Ensure(ServiceRegistry::Current().runner); }
}  // namespace

std::vector<INetTransport*>& NetworkRunner::Transports() { return Runner().transports; }

Event<float>& NetworkRunner::Ticked() { return Runner().ticked; }

void NetworkRunner::Register(INetTransport* transport) {
    if (!transport) return;
    std::vector<INetTransport*>& transports = Runner().transports;
    if (std::find(transports.begin(), transports.end(), transport) == transports.end()) transports.push_back(transport);
}

void NetworkRunner::Unregister(INetTransport* transport) { std::erase(Runner().transports, transport); }

void NetworkRunner::Tick(float deltaSeconds) {
    NetworkRunnerState& runner = Runner();
    // Backwards, by index: a pump may unregister its own transport (a closed connection).
    for (size_t i = runner.transports.size(); i-- > 0;) {
        if (i >= runner.transports.size()) continue;
        runner.transports[i]->Pump();
    }
    if (runner.ticked.HasSubscribers()) runner.ticked.Raise(deltaSeconds);
    // Let go of the transports dropped before or during this frame, now that no Pump is running.
    std::vector<std::shared_ptr<INetTransport>> retired;
    retired.swap(runner.retired);
}

void NetworkRunner::Retire(std::shared_ptr<INetTransport> transport) {
    if (transport) Runner().retired.push_back(std::move(transport));
}

}  // namespace keelwright
