// What the WebSocket transport adds on loopback: from the server's send to the client's Received,
// with the client pumping as fast as it can (a frame loop pumps once per frame on top of this).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "ScriptedWsServer.h"
#include "net/WebSocketTransport.h"

namespace keelwright {
namespace {

void BM_ServerSendToReceived(benchmark::State& state) {
    test::ScriptedWsServer server;
    WebSocketTransport transport;
    int64_t sentAt = -1;
    transport.Received.Subscribe([&](const NetMessage& m) { sentAt = std::stoll(m.json); });
    transport.Connect(server.Url());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!transport.IsConnected() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    if (!transport.IsConnected()) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        sentAt = -1;
        transport.Send(NetMessage{"stamp", "", 0});
        while (sentAt < 0) transport.Pump();
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
        state.SetIterationTime(static_cast<double>(now - sentAt) * 1e-9);
    }
}
BENCHMARK(BM_ServerSendToReceived)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace keelwright
