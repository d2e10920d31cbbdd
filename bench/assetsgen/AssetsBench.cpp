// Cost of the generated art and sound: the sprites the menus and the battle screen draw at start,
// the largest single pictures, every sound effect and a music loop, and the memory the caches hold.
#include <benchmark/benchmark.h>

#include "assetsgen/ProceduralAudio.h"
#include "assetsgen/SpriteFactory.h"
#include "content/DefaultContent.h"

namespace keelwright {
namespace {

// Requests each picture once, so that after a cleared cache the caller can read what a start
// leaves behind. The catalog must hold at least one skin and one arena, because front() is taken
// from both lists.
void StartupSprites(const ContentCatalog& catalog) {
    // The braced list is filled before the loop body first runs, so all eleven shapes are made and
    // held together.
    for (const SpritePtr& s : {SpriteFactory::White(), SpriteFactory::RoundRect(), SpriteFactory::RoundRectOutline(),
                               SpriteFactory::Circle(), SpriteFactory::SoftCircle(), SpriteFactory::Ring(),
                               SpriteFactory::Star(), SpriteFactory::Spark(), SpriteFactory::Diamond(),
                               SpriteFactory::Flame(), SpriteFactory::StrikePlane()})
        benchmark::DoNotOptimize(s);
    SpriteFactory::WaveTexture();
    for (IconId id : EnumValues<IconId>()) benchmark::DoNotOptimize(SpriteFactory::Icon(id));
    for (CardId id : EnumValues<CardId>()) benchmark::DoNotOptimize(SpriteFactory::CardArt(id));
    // A borrowed pointer: the catalog keeps ownership and has to outlive this call.
    const ShipSkinDef* skin = catalog.skins.front().get();
    // Each kind is paired with its length in cells. Submarine and Destroyer share length 3 but are
    // requested separately, and with both skins the six rows make twelve ship requests.
    static constexpr std::pair<ShipKind, int> Fleet[] = {{ShipKind::Dreadnought, 6}, {ShipKind::Battleship, 5},
                                                         {ShipKind::Cruiser, 4},     {ShipKind::Submarine, 3},
                                                         {ShipKind::Destroyer, 3},   {ShipKind::Patrol, 2}};
    for (const auto& [kind, length] : Fleet) {
        benchmark::DoNotOptimize(SpriteFactory::Ship(skin, kind, length));  // own fleet
        benchmark::DoNotOptimize(SpriteFactory::Ship(nullptr, kind, length));  // the enemy's
    }
    for (int v = 0; v < 3; ++v) benchmark::DoNotOptimize(SpriteFactory::Rock(ArenaTheme::Lagoon, v));
    benchmark::DoNotOptimize(SpriteFactory::ArenaBackdrop(*catalog.arenas.front()));
    for (const auto& chest : catalog.chests) benchmark::DoNotOptimize(SpriteFactory::Chest(chest->tint, false));
}

// The catalog is built before timing starts, so the figure covers clearing the cache and drawing
// the sprites.
void BM_StartupSprites(benchmark::State& state) {
    const ContentCatalog catalog = DefaultContent::Build();
    size_t bytes = 0, count = 0;
    for (auto _ : state) {
        // Without this, later iterations would find the sprites of the first one in the cache and
        // time lookups instead of drawing.
        SpriteFactory::ClearCache();
        StartupSprites(catalog);
        bytes = SpriteFactory::CachedPixelBytes();
        count = SpriteFactory::Cache().size();
    }
    // Both counters hold the last iteration's values. As each iteration starts from an empty
    // cache, they describe one start and do not grow with the iteration count.
    state.counters["sprites"] = double(count);
    state.counters["cache_bytes"] = double(bytes);
}
BENCHMARK(BM_StartupSprites)->Unit(benchmark::kMillisecond);

// A subset of the start-up set, three shapes and every icon, which shows how much of that time the
// menu's small pictures take.
void BM_MenuShapesAndIcons(benchmark::State& state) {
    for (auto _ : state) {
        SpriteFactory::ClearCache();
        SpriteFactory::RoundRect();
        SpriteFactory::RoundRectOutline();
        SpriteFactory::Circle();
        for (IconId id : EnumValues<IconId>()) benchmark::DoNotOptimize(SpriteFactory::Icon(id));
    }
}
BENCHMARK(BM_MenuShapesAndIcons)->Unit(benchmark::kMillisecond);

void BM_ArenaBackdrop(benchmark::State& state) {
    const ContentCatalog catalog = DefaultContent::Build();
    for (auto _ : state) {
        SpriteFactory::ClearCache();
        // Index 5 needs a catalog of at least six arenas. The start-up set draws the first arena
        // instead.
        benchmark::DoNotOptimize(SpriteFactory::ArenaBackdrop(*catalog.arenas[5]));
    }
}
BENCHMARK(BM_ArenaBackdrop)->Unit(benchmark::kMillisecond);

// Uses the longest entry of the start-up fleet, without a skin, and clears the cache so that the
// ship is drawn anew each time.
void BM_LongestShip(benchmark::State& state) {
    for (auto _ : state) {
        SpriteFactory::ClearCache();
        benchmark::DoNotOptimize(SpriteFactory::Ship(nullptr, ShipKind::Dreadnought, 6));
    }
}
BENCHMARK(BM_LongestShip)->Unit(benchmark::kMillisecond);

void BM_EverySoundEffect(benchmark::State& state) {
    size_t samples = 0;
    for (auto _ : state) {
        // Reset for each iteration so that the counter below reports one full set of effects,
        // however many iterations run.
        samples = 0;
        for (Sfx sfx : EnumValues<Sfx>())
            samples += ProceduralAudio::SynthesizeEffect(sfx, FxStyle::Standard, ArenaTheme::Lagoon).size();
    }
    // Converts a sample count to bytes, with one float per sample: 1,000 samples count as 4,000
    // bytes where a float takes four.
    state.counters["bytes"] = double(samples * sizeof(float));
}
BENCHMARK(BM_EverySoundEffect)->Unit(benchmark::kMillisecond);

// One effect with a style and theme other than those of the full set above, so the two figures
// cannot be compared by dividing by the number of effects.
void BM_OneSoundEffect(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ProceduralAudio::SynthesizeEffect(Sfx::Explosion, FxStyle::Lava, ArenaTheme::Volcanic));
}
BENCHMARK(BM_OneSoundEffect)->Unit(benchmark::kMillisecond);

void BM_MusicTrack(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ProceduralAudio::SynthesizeMusic(MusicTrack::Menu));
}
BENCHMARK(BM_MusicTrack)->Unit(benchmark::kMillisecond);

// Goes through the Generate calls rather than the Synthesize ones and never clears the cache, so
// sounds kept from the first pass can be reused by later ones. The average therefore leans towards
// the cost of a repeated request as the iterations grow.
void BM_AllTracksAndEffectsCached(benchmark::State& state) {
    for (auto _ : state) {
        for (Sfx sfx : EnumValues<Sfx>()) benchmark::DoNotOptimize(ProceduralAudio::Generate(sfx, FxStyle::Standard, ArenaTheme::Lagoon));
        for (MusicTrack t : {MusicTrack::Menu, MusicTrack::Battle, MusicTrack::Campaign})
            benchmark::DoNotOptimize(ProceduralAudio::GenerateMusic(t));
    }
    // Read once after the loop, when every effect and all three tracks have been requested, so it
    // reports the total held and not an amount per iteration.
    state.counters["cache_bytes"] = double(ProceduralAudio::CachedBytes());
}
BENCHMARK(BM_AllTracksAndEffectsCached)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace keelwright
