// What the WebSocket transport adds on loopback: from the server's send to the client's Received,
// with the client pumping as fast as it can (a frame loop pumps once per frame on top of this).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "ScriptedWsServer.h"
#include "websocket/WebSocketTransport.h"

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

// The resident set in megabytes, from /proc.
double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// A hostile server floods snapshot-sized messages while the client pumps once per frame: each
// frame's pump stays short (a bounded batch), the process stays small, and the connection ends.
// Counters: the slowest pump, the resident set at the end, and the messages handed over.
void BM_PumpUnderAFlood(benchmark::State& state) {
    double slowest = 0, resident = 0, delivered = 0;
    for (auto _ : state) {
        test::ScriptedWsServer server;
        WebSocketTransport transport;
        size_t got = 0;
        bool closed = false;
        transport.Received.Subscribe([&](const NetMessage&) { ++got; });
        transport.Closed.Subscribe([&](const std::string&) { closed = true; });
        transport.Connect(server.Url());
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!transport.IsConnected() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        if (!transport.IsConnected()) {
            state.SkipWithError("no connection");
            return;
        }
        transport.Send(NetMessage{"flood", std::to_string(state.range(0)), 0});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!closed && std::chrono::steady_clock::now() < end) {
            const auto start = std::chrono::steady_clock::now();
            transport.Pump();
            slowest = std::max(slowest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));  // the rest of a frame
        }
        resident = std::max(resident, ResidentMegabytes());
        delivered = static_cast<double>(got);
    }
    state.counters["slowest_pump_us"] = slowest;
    state.counters["resident_MB"] = resident;
    state.counters["delivered"] = delivered;
}
BENCHMARK(BM_PumpUnderAFlood)->Arg(630000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keelwright
