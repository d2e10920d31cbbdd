// The match server's CPU per action without sockets: a BattleSession reading each "action" envelope,
// applying it and encoding both players' snapshots, over whole ranked Extreme battles replayed from
// one script (the same shots every time).
#include <benchmark/benchmark.h>

#include "BattleSession.h"
#include "core/Rng.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"
#include "gameplay/WireJson.h"
#include "network/FleetMessage.h"

namespace keelwright {
namespace {

constexpr int32_t Seed = 11;

struct Script {
    std::array<NetMessage, 2> fleets;
    std::vector<std::pair<PlayerSlot, NetMessage>> actions;
};

struct Outbox {
    std::array<std::string, 2> last;  // the last envelope each player got
    int64_t bytes = 0;
    int errors = 0;
};

std::unique_ptr<BattleSession> NewSession(Outbox& box) {
    return std::make_unique<BattleSession>(
        "bench", GameMode::Extreme, MatchType::Ranked, Seed,
        std::array<BattleSession::Seat, 2>{BattleSession::Seat{"Ann"}, BattleSession::Seat{"Bo"}},
        [&box](PlayerSlot to, std::string_view type, std::string envelope) {
            box.bytes += static_cast<int64_t>(envelope.size());
            if (type == NetMessage::Error) ++box.errors;
            box.last[static_cast<size_t>(to)] = std::move(envelope);
        },
        nullptr);
}

MatchSnapshot LastSnapshot(const Outbox& box, PlayerSlot slot) {
    MatchSnapshot s;
    std::string reason;
    const auto m = NetMessage::Decode(box.last[static_cast<size_t>(slot)]);
    if (m) WireJson::Parse(m->json, s, reason);
    return s;
}

// Plays one battle to its end with random shots, writing down every message.
Script Record() {
    Script script;
    Outbox box;
    auto session = NewSession(box);
    Rng rng(5);
    session->Receive(PlayerSlot::One, NetMessage::Make(NetMessage::Ready));
    const int32_t size = LastSnapshot(box, PlayerSlot::One).size;
    for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) {
        Board board(size);
        board.RandomizeFleet(FleetRules::Standard(), rng);
        FleetMessage fleet{board.ExportLayout(), {}};
        NetMessage m = NetMessage::Make(NetMessage::Fleet, fleet);
        session->Receive(slot, m);
        script.fleets[static_cast<size_t>(slot)] = m;
    }
    while (!session->IsOver() && script.actions.size() < 2000) {
        const PlayerSlot me = LastSnapshot(box, PlayerSlot::One).current;
        const MatchSnapshot view = LastSnapshot(box, me);
        std::vector<Coord> open;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                if (view.TargetAt({x, y}) == Mark::Unknown) open.push_back({x, y});
        if (open.empty()) break;
        NetMessage m = NetMessage::Make(NetMessage::Action, BattleAction::Fire(me, rng.Pick(open)));
        session->Receive(me, m);
        script.actions.emplace_back(me, std::move(m));
    }
    return script;
}

// Range 0: without a journal (one instance); 1: journaled, each entry (with its state digest) kept
// in memory as the host keeps it, so the figure is the session's own cost of journaling, not Redis's.
void BM_BattleSessionAction(benchmark::State& state) {
    const bool journaled = state.range(0) == 1;
    const Script script = Record();
    // The texts as they arrive, decoded by the server before the session sees them.
    std::vector<std::pair<PlayerSlot, std::string>> arriving;
    for (const auto& [slot, m] : script.actions) arriving.emplace_back(slot, m.Encode());
    Outbox box;
    int64_t actions = 0;
    std::vector<std::string> entries;
    for (auto _ : state) {
        auto session = NewSession(box);
        entries.clear();
        if (journaled)
            session->SetJournal([&entries](std::string_view entry) {
                entries.emplace_back(entry);
                return true;
            });
        session->Receive(PlayerSlot::One, script.fleets[0]);
        session->Receive(PlayerSlot::Two, script.fleets[1]);
        for (const auto& [slot, text] : arriving) {
            const auto message = NetMessage::Decode(text);
            session->Receive(slot, *message);
        }
        if (!session->IsOver()) state.SkipWithError("the replayed battle did not end");
        actions += static_cast<int64_t>(arriving.size());
    }
    if (box.errors) state.SkipWithError("an action was refused");
    state.SetItemsProcessed(actions);
    state.counters["actions/battle"] = static_cast<double>(arriving.size());
}
BENCHMARK(BM_BattleSessionAction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keelwright
