// The client's cost of one received "snapshot": reading the envelope's payload strictly and
// adopting it as the hosted battle's State (what every server update costs the frame).
#include <benchmark/benchmark.h>

#include "core/Rng.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/MatchSnapshot.h"
#include "gameplay/WireJson.h"
#include "network/HostedBattle.h"
#include "network/LoopbackTransport.h"

namespace keelwright {
namespace {

// An Extreme battle some thirty turns in, as slot One sees it, with the events of the last turn.
std::string MidBattleSnapshot() {
    BattleConfig config;
    config.mode = GameMode::Extreme;
    config.seed = 7;
    BattleEngine engine(config);
    engine.SubmitRandomFleet(PlayerSlot::One);
    engine.SubmitRandomFleet(PlayerSlot::Two);
    engine.Begin();
    Rng choice(3);
    size_t cursor = 0;
    for (int turn = 0; turn < 30 && engine.Phase() == MatchPhase::Battle; ++turn) {
        cursor = engine.History().size();
        const PlayerSlot me = engine.Current();
        engine.Apply(BattleAction::Fire(me, choice.Pick(engine.Opp(me).Board.FireableCells())));
    }
    return WireJson::Text(MatchSnapshot::Capture(engine, PlayerSlot::One, 20.0f, cursor));
}

void BM_HostedSnapshotParseAndAdopt(benchmark::State& state) {
    const std::string text = MidBattleSnapshot();
    std::shared_ptr<LoopbackTransport> client, server;
    LoopbackTransport::CreatePair(client, server);
    MatchTicket ticket;
    ticket.kind = OpponentKind::Human;
    ticket.mode = GameMode::Extreme;
    ticket.transport = client;
    BattleConfig config;
    config.mode = GameMode::Extreme;
    HostedBattle battle(ticket, config);
    int64_t changes = 0;
    battle.Changed.Subscribe([&] { ++changes; });
    int32_t seq = 0;
    for (auto _ : state) {
        server->Send(NetMessage{"snapshot", text, ++seq});
        client->Pump();
    }
    if (changes != seq) state.SkipWithError("a snapshot was not adopted");
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
    state.counters["bytes/snapshot"] = static_cast<double>(text.size());
}
BENCHMARK(BM_HostedSnapshotParseAndAdopt)->Unit(benchmark::kMicrosecond);

// The strict reader alone, for comparison.
void BM_SnapshotParse(benchmark::State& state) {
    const std::string text = MidBattleSnapshot();
    for (auto _ : state) {
        MatchSnapshot s;
        std::string reason;
        benchmark::DoNotOptimize(WireJson::Parse(text, s, reason));
    }
}
BENCHMARK(BM_SnapshotParse)->Unit(benchmark::kMicrosecond);

// Reading the already parsed document: the field checks without the text parse.
void BM_SnapshotRead(benchmark::State& state) {
    const Json document = Json::parse(MidBattleSnapshot());
    for (auto _ : state) {
        MatchSnapshot s;
        std::string reason;
        benchmark::DoNotOptimize(WireJson::Read(document, s, reason));
    }
}
BENCHMARK(BM_SnapshotRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace keelwright
