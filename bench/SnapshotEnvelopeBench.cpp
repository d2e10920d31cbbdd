// The match server's cost of answering one action: both players' snapshots of the battle as it
// stands, each captured for its viewer and encoded as its "snapshot" envelope, and the reading of
// an incoming action's payload.
#include <benchmark/benchmark.h>

#include "core/JsonParse.h"
#include "core/Rng.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/MatchSnapshot.h"
#include "gameplay/WireJson.h"
#include "network/NetMessage.h"

namespace keelwright {
namespace {

// An Extreme battle some thirty turns in; `cursor` is where the last action's events begin.
struct MidBattle {
    BattleEngine engine;
    size_t cursor = 0;

    MidBattle() : engine(Config()) {
        engine.SubmitRandomFleet(PlayerSlot::One);
        engine.SubmitRandomFleet(PlayerSlot::Two);
        engine.Begin();
        Rng choice(3);
        for (int turn = 0; turn < 30 && engine.Phase() == MatchPhase::Battle; ++turn) {
            cursor = engine.History().size();
            const PlayerSlot me = engine.Current();
            engine.Apply(BattleAction::Fire(me, choice.Pick(engine.Opp(me).Board.FireableCells())));
        }
    }
    static BattleConfig Config() {
        BattleConfig config;
        config.mode = GameMode::Extreme;
        config.seed = 7;
        return config;
    }
};

constexpr float Remaining = 17.25f;

// Today's records path: capture a MatchSnapshot, write it into the envelope in one pass.
void BM_SnapshotPairFromRecords(benchmark::State& state) {
    const MidBattle battle;
    int32_t seq = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        for (PlayerSlot viewer : {PlayerSlot::One, PlayerSlot::Two}) {
            const MatchSnapshot snap = MatchSnapshot::Capture(battle.engine, viewer, Remaining, battle.cursor);
            std::string envelope = NetMessage::Encode(NetMessage::Snapshot, ++seq,
                                                      [&snap](JsonWriter& w) { WireJson::Write(w, snap); });
            bytes = envelope.size();
            benchmark::DoNotOptimize(envelope);
        }
    }
    state.counters["bytes/envelope"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SnapshotPairFromRecords)->Unit(benchmark::kMicrosecond);

// The server's path: one snapshot and one text buffer reused for every capture, each envelope
// copied out at its size to be sent.
void BM_SnapshotPairReused(benchmark::State& state) {
    const MidBattle battle;
    MatchSnapshot snap;
    std::string text;
    int32_t seq = 0;
    for (auto _ : state) {
        for (PlayerSlot viewer : {PlayerSlot::One, PlayerSlot::Two}) {
            MatchSnapshot::CaptureInto(snap, battle.engine, viewer, Remaining, battle.cursor);
            text.clear();
            NetMessage::EncodeInto(text, NetMessage::Snapshot, ++seq,
                                   [&snap](JsonWriter& w) { WireJson::Write(w, snap); });
            std::string envelope(text);
            benchmark::DoNotOptimize(envelope);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SnapshotPairReused)->Unit(benchmark::kMicrosecond);

// The document path the one-pass writers replaced, for reference.
void BM_SnapshotPairFromDocument(benchmark::State& state) {
    const MidBattle battle;
    int32_t seq = 0;
    for (auto _ : state) {
        for (PlayerSlot viewer : {PlayerSlot::One, PlayerSlot::Two}) {
            const MatchSnapshot snap = MatchSnapshot::Capture(battle.engine, viewer, Remaining, battle.cursor);
            std::string envelope = NetMessage{std::string(NetMessage::Snapshot), Json(snap).dump(), ++seq}.Encode();
            benchmark::DoNotOptimize(envelope);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SnapshotPairFromDocument)->Unit(benchmark::kMicrosecond);

// An incoming shot's payload as the client sends it.
const std::string ActionText = R"({"type":0,"slot":1,"target":{"x":7,"y":3},"card":0,"arg":0})";

void BM_ActionReadThroughDocument(benchmark::State& state) {
    for (auto _ : state) {
        BattleAction action;
        std::string reason;
        const ParsedJson parsed = ParseJson(ActionText);
        benchmark::DoNotOptimize(parsed && WireJson::Read(parsed.value, action, reason));
    }
}
BENCHMARK(BM_ActionReadThroughDocument);

// What the server does: the compact text read straight from its characters.
void BM_ActionParse(benchmark::State& state) {
    for (auto _ : state) {
        BattleAction action;
        std::string reason;
        benchmark::DoNotOptimize(WireJson::ParseAction(ActionText, action, reason));
    }
}
BENCHMARK(BM_ActionParse);

void BM_ActionEnvelopeDecode(benchmark::State& state) {
    const std::string text = NetMessage{std::string(NetMessage::Action), ActionText, 12}.Encode();
    for (auto _ : state) benchmark::DoNotOptimize(NetMessage::Decode(text));
}
BENCHMARK(BM_ActionEnvelopeDecode);

}  // namespace
}  // namespace keelwright
