// Speed of the rules core: shots, random fleets, deck clean-up with a hand cycle, whole battles.
#include <benchmark/benchmark.h>

#include "cards/CardCycle.h"
#include "cards/CardRules.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"

namespace keelwright {
namespace {

// One shot at a board holding the Standard fleet (the board is reset off the clock when shot out).
void BM_BoardFire(benchmark::State& state) {
    Rng rng(7);
    Board board;
    board.RandomizeFleet(FleetRules::Standard(), rng);
    const Board fresh = board;
    std::vector<Coord> cells = board.FireableCells();
    rng.Shuffle(cells);
    size_t next = 0;
    for (auto _ : state) {
        if (next == cells.size()) {
            state.PauseTiming();
            board = fresh;
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(board.Fire(cells[next++]));
    }
}
BENCHMARK(BM_BoardFire);

void BM_RandomizeStandardFleet(benchmark::State& state) {
    Rng rng(11);
    Board board;
    for (auto _ : state) benchmark::DoNotOptimize(board.RandomizeFleet(FleetRules::Standard(), rng));
}
BENCHMARK(BM_RandomizeStandardFleet);

void BM_SanitizeDeckAndHandCycle(benchmark::State& state) {
    Rng rng(3);
    const std::vector<CardId> stored{CardId::Armageddon, CardId::Torpedo, CardId::Torpedo, CardId::Radar,
                                     CardId::Typhoon,    CardId::Smoke,   CardId::Jammer};
    for (auto _ : state) {
        CardCycle cycle(&stored, rng, false, false);
        for (int i = 0; i < 8; ++i) cycle.Play(cycle.Hand()[static_cast<size_t>(i % 4)]);
        benchmark::DoNotOptimize(cycle.NextUp());
    }
}
BENCHMARK(BM_SanitizeDeckAndHandCycle);

// A complete Extreme battle with the expanded cards between two random players. Four times in ten a
// player tries a random card of its hand at a random target (own ships for own-ship cards) and plays
// it when the rules accept it; otherwise it fires at a random fireable cell. The players' own work is
// kept small so that the figure is the engine's.
void BM_RandomExtremeBattle(benchmark::State& state) {
    int32_t seed = 1;
    int64_t events = 0;
    for (auto _ : state) {
        BattleConfig config;
        config.mode = GameMode::Extreme;
        config.expandedCards = true;
        config.seed = seed++;
        BattleEngine engine(config);
        engine.SubmitRandomFleet(PlayerSlot::One);
        engine.SubmitRandomFleet(PlayerSlot::Two);
        engine.Begin();
        Rng choice(seed);
        while (engine.Phase() == MatchPhase::Battle) {
            const PlayerSlot me = engine.Current();
            bool played = false;
            if (choice.Chance(0.4f)) {
                const PlayerState& player = engine.Get(me);
                const CardId card = choice.Pick(player.Cycle->Hand());
                Coord target = engine.AllCells()[static_cast<size_t>(choice.Next(100))];
                const CardTarget kind = CardRules::Get(card).target;
                if (kind == CardTarget::OwnShipCell || kind == CardTarget::OwnDamagedCell ||
                    kind == CardTarget::OwnShipMove) {
                    const auto& ships = player.Board.Ships();
                    const Ship& ship = *ships[static_cast<size_t>(choice.Next(static_cast<int32_t>(ships.size())))];
                    target = ship.CellAt(choice.Next(ship.Size()));
                }
                played = engine.Apply(BattleAction::Play(me, card, target, choice.Next(4))).ok;
            }
            if (!played) engine.Apply(BattleAction::Fire(me, choice.Pick(engine.Opp(me).Board.FireableCells())));
        }
        events += static_cast<int64_t>(engine.History().size());
    }
    state.counters["events/battle"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RandomExtremeBattle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace keelwright
