// Speed of the computer opponent and the snapshot: one decision per strength, mode and stage of a
// battle; a snapshot with its JSON text; a whole Admiral-against-Admiral Extreme battle.
#include <benchmark/benchmark.h>

#include <memory>

#include "ai/BotRoster.h"
#include "ai/SmartBot.h"
#include "gameplay/BattleClock.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/MatchSnapshot.h"
#include "gameplay/WireJson.h"
#include "network/NetMessage.h"

namespace keelwright {
namespace {

// A battle between two Admirals played until `stage` (0 start, 1 middle, 2 end) of slot Two's fleet.
struct Position {
    // The clock is built on a reference to this engine, so the engine sits behind a pointer that
    // keeps its address, and it is declared first because members are destroyed in reverse order
    // and the clock must go before it.
    std::unique_ptr<BattleEngine> engine;
    std::unique_ptr<BattleClock> clock;
    // Fixed seeds, together with the fixed battle seed, make the benchmarks start from a
    // repeatable position. Each slot draws its fleet, its deck and its bot's choices from its own
    // generator.
    Rng rngOne{101}, rngTwo{202};

    // Places both fleets and decks, lets two Admirals play until slot Two's fleet is worn down to
    // the stage's limit, then passes the move to slot One. Callers build it before their timing
    // loop, so none of this play is measured.
    Position(GameMode mode, int stage) {
        BattleConfig config;
        config.mode = mode;
        config.seed = 77;
        engine = std::make_unique<BattleEngine>(config);
        clock = std::make_unique<BattleClock>(*engine);
        // The pairs carry pointers because an initializer list copies its elements. With plain
        // values the fleets and decks would come from copies, and the members would not move on
        // before the bots receive them.
        for (auto [slot, rng] : {std::pair{PlayerSlot::One, &rngOne}, std::pair{PlayerSlot::Two, &rngTwo}}) {
            Board draft;
            draft.RandomizeFleet(config.FleetFor(slot), *rng);
            clock->Place(slot, draft.ExportLayout(), BotRoster::RandomDeck(*rng));
        }
        SmartBot one(BotDifficulty::Admiral, rngOne), two(BotDifficulty::Admiral, rngTwo);
        // Read after both placements, while slot Two's fleet is still whole, so it is the full
        // segment count that the stages are measured against.
        const int32_t total = engine->Get(PlayerSlot::Two).Board.RemainingSegments();
        // Stage 0 stops at the full count, so the loop below never runs. Stage 1 stops at half,
        // rounded down: a fleet of 17 segments would stop at 8. Any other stage stops at 3. One
        // action may destroy several segments, so the position can end below its limit.
        const int32_t stop = stage == 0 ? total : stage == 1 ? total / 2 : 3;
        // The phase test also ends the loop when the battle is decided before the limit is
        // reached.
        while (engine->Phase() == MatchPhase::Battle &&
               engine->Get(PlayerSlot::Two).Board.RemainingSegments() > stop) {
            const PlayerSlot side = engine->Current();
            SmartBot& bot = side == PlayerSlot::One ? one : two;
            BattleAction action = bot.Decide(engine->BuildView(side));
            // A refused decision is replaced by a plain shot, chosen from a freshly built view, so
            // that the turn still gets a move and the loop does not depend on the first action
            // being accepted.
            if (!clock->Apply(action).ok) clock->Apply(BattleAction::Fire(side, bot.ChooseShot(engine->BuildView(side))));
        }
        // Hand the move to slot One so that every stage measures the same seat.
        while (engine->Phase() == MatchPhase::Battle && engine->Current() != PlayerSlot::One)
            clock->Apply(BattleAction::Fire(PlayerSlot::Two, engine->Opp(PlayerSlot::Two).Board.FireableCells().back()));
    }
};

// Times Decide alone: the position, the view and the bot are made once before the loop, and every
// iteration decides on the same view. The bot under test is a new one of the requested strength,
// while the position was always played out by Admirals.
void BM_Decide(benchmark::State& state) {
    // The arguments are cast straight to the enums, so the argument lists at the registration must
    // follow the enumerators' numeric values.
    const auto difficulty = static_cast<BotDifficulty>(state.range(0));
    const auto mode = static_cast<GameMode>(state.range(1));
    const Position position(mode, static_cast<int>(state.range(2)));
    const PlayerView view = position.engine->BuildView(PlayerSlot::One);
    Rng rng(5);
    SmartBot bot(difficulty, rng);
    for (auto _ : state) benchmark::DoNotOptimize(bot.Decide(view));
}
// The product of the lists gives 3 strengths × 2 modes × 3 stages = 18 separate runs, each
// building its own position.
BENCHMARK(BM_Decide)
    ->ArgNames({"strength", "extreme", "stage"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2}});

// The baseline for the snapshot benchmarks below, which use the same position and capture
// arguments. Subtracting this time from theirs leaves the cost of producing the text.
void BM_SnapshotCapture(benchmark::State& state) {
    const Position position(GameMode::Extreme, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(MatchSnapshot::Capture(*position.engine, PlayerSlot::One, 12.5f,
                                                        position.engine->History().size() - 12));
}
BENCHMARK(BM_SnapshotCapture);

void BM_SnapshotCaptureAndText(benchmark::State& state) {
    const Position position(GameMode::Extreme, 1);
    for (auto _ : state) {
        const MatchSnapshot s =
            MatchSnapshot::Capture(*position.engine, PlayerSlot::One, 12.5f, position.engine->History().size() - 12);
        benchmark::DoNotOptimize(WireJson::Text(s));
    }
}
BENCHMARK(BM_SnapshotCaptureAndText);

// What the match server does per snapshot: capture, then the envelope with the payload written
// and escaped in one pass.
void BM_SnapshotCaptureAndEnvelope(benchmark::State& state) {
    const Position position(GameMode::Extreme, 1);
    int32_t seq = 0;
    for (auto _ : state) {
        const MatchSnapshot s =
            MatchSnapshot::Capture(*position.engine, PlayerSlot::One, 12.5f, position.engine->History().size() - 12);
        benchmark::DoNotOptimize(
            NetMessage::Encode(NetMessage::Snapshot, ++seq, [&](JsonWriter& w) { WireJson::Write(w, s); }));
    }
}
BENCHMARK(BM_SnapshotCaptureAndEnvelope);

// The same through documents: the snapshot's document dumped, then the envelope's document dumped.
void BM_SnapshotCaptureAndEnvelopeByDocument(benchmark::State& state) {
    // Same position and arguments as the one-pass benchmark, so the difference in time is the
    // route to the text. Here the payload becomes a complete string first, and the outer dump has
    // to go over it again to escape it.
    const Position position(GameMode::Extreme, 1);
    int32_t seq = 0;
    for (auto _ : state) {
        const MatchSnapshot s =
            MatchSnapshot::Capture(*position.engine, PlayerSlot::One, 12.5f, position.engine->History().size() - 12);
        benchmark::DoNotOptimize(Json(NetMessage{std::string(NetMessage::Snapshot), Json(s).dump(), ++seq}).dump());
    }
}
BENCHMARK(BM_SnapshotCaptureAndEnvelopeByDocument);

void BM_SnapshotParse(benchmark::State& state) {
    const Position position(GameMode::Extreme, 1);
    // Captured and written once, outside the loop, so only parsing is timed.
    const std::string text = WireJson::Text(
        MatchSnapshot::Capture(*position.engine, PlayerSlot::One, 12.5f, position.engine->History().size() - 12));
    std::string reason;
    for (auto _ : state) {
        // A new snapshot for each iteration, so no parse starts from the fields or the storage
        // left by the one before.
        MatchSnapshot s;
        benchmark::DoNotOptimize(WireJson::Parse(text, s, reason));
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_SnapshotParse);

// Setup, view building, decisions and the engine's work are all timed here, since the whole battle
// is created inside the loop.
void BM_AdmiralBattleExtreme(benchmark::State& state) {
    int32_t seed = 1;
    for (auto _ : state) {
        BattleConfig config;
        config.mode = GameMode::Extreme;
        // Each iteration plays a different battle, in the same sequence on every run. The
        // increment happens here, before the generators are seeded: the first battle has seed 1
        // and generators 6 and 10, the second has seed 2 and generators 9 and 15.
        config.seed = seed++;
        BattleEngine engine(config);
        BattleClock clock(engine);
        Rng rngOne(seed * 3), rngTwo(seed * 5);
        for (auto [slot, rng] : {std::pair{PlayerSlot::One, &rngOne}, std::pair{PlayerSlot::Two, &rngTwo}}) {
            Board draft;
            draft.RandomizeFleet(config.FleetFor(slot), *rng);
            clock.Place(slot, draft.ExportLayout(), BotRoster::RandomDeck(*rng));
        }
        SmartBot one(BotDifficulty::Admiral, rngOne), two(BotDifficulty::Admiral, rngTwo);
        while (engine.Phase() == MatchPhase::Battle) {
            const PlayerSlot side = engine.Current();
            SmartBot& bot = side == PlayerSlot::One ? one : two;
            // As in Position, a refused decision falls back to a plain shot so that the side to
            // move still acts.
            if (!clock.Apply(bot.Decide(engine.BuildView(side))).ok)
                clock.Apply(BattleAction::Fire(side, bot.ChooseShot(engine.BuildView(side))));
        }
        benchmark::DoNotOptimize(engine.Winner());
    }
}
BENCHMARK(BM_AdmiralBattleExtreme)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keelwright
