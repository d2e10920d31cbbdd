#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "BattleScene.h"
#include "FrameClock.h"
#include "core/Clock.h"
#include "engine/Engine.h"
#include "assetsgen/ArtViews.h"
#include "engine/Graphics.h"
#include "match/BattleFactory.h"
#include "match/GameSession.h"
#include "profile/SaveService.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "ui/screens/BattleScreen.h"

namespace {

using namespace keelwright;
using keelwright::bench::FrozenRuntime;
using keelwright::bench::MidBattle;
using keelwright::bench::Step;
using keelwright::bench::StrikeInFlight;
using keelwright::bench::TheClock;

FrozenRuntime* runtime = nullptr;
int strikeFrame = 0;  // frames since the strike was published

// The strike, from the start: whatever is still scheduled plays out in one jump of the clock, then
// the board is published without and with the strike and twenty frames take the plane halfway.
void StartStrike() {
    TheClock().delta = 1.0f / 60.0f;
    TheClock().Advance(5.0);
    Engine::Frame();
    runtime->Publish(MidBattle());
    Engine::Frame();
    runtime->Publish(StrikeInFlight());
    for (int i = 0; i < 20; ++i) Step();
    strikeFrame = 20;
}

// Measured frames are frames 20 to 39 of the strike (the plane takes 80 to cross): every run of
// them shows the same moment.
constexpr int LastMeasuredFrame = 40;

void NextStrikeFrame(benchmark::State& state) {
    if (strikeFrame >= LastMeasuredFrame) {
        state.PauseTiming();
        StartStrike();
        state.ResumeTiming();
    }
}

// The battle screen at `w` × `h`, twenty frames into the strike. KW_BENCH_SHOTS=DIR saves the frame
// (battle_WxH.png) and the frame after 30 more animated frames (battle_WxH_later.png), for
// comparing the pixels of two builds byte for byte.
BattleScreen* Battle(int w, int h) {
    static BattleScreen* screen = nullptr;
    static int width = 0, height = 0;
    if (screen && width == w && height == h) return screen;
    if (screen) Engine::Shutdown();
    screen = nullptr;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto dir = std::filesystem::temp_directory_path() / "kw-battle-bench";
    std::filesystem::create_directories(dir);
    setenv("KEELWRIGHT_DATA_DIR", dir.c_str(), 1);
    TheClock() = ManualClock{};
    Clock::Set(&TheClock());
    EngineOptions o;
    // KW_BENCH_WINDOW=1 draws in a real window with the accelerated renderer (under Xvfb: Mesa's GL).
    o.headless = std::getenv("KW_BENCH_WINDOW") == nullptr;
    o.width = w;
    o.height = h;
    if (!Engine::Init(o)) return nullptr;
    screen = OpenFrozenBattle(runtime);
    width = w;
    height = h;
    Engine::Frame();
    runtime->Publish(MidBattle());
    Engine::Frame();
    runtime->Publish(StrikeInFlight());
    for (int i = 0; i < 20; ++i) Step();  // the plane is halfway across
    strikeFrame = 20;
    if (const char* shots = std::getenv("KW_BENCH_SHOTS")) {
        const std::string stem = std::string(shots) + "/battle_" + std::to_string(w) + "x" + std::to_string(h);
        Engine::SaveScreenshot(stem + ".png");
        for (int i = 0; i < 30; ++i) Step();
        Engine::SaveScreenshot(stem + "_later.png");
        StartStrike();
    }
    return screen;
}

Node* BattleRoot() { return Engine::FindObject("Battle"); }

// A whole frame while the strike flies, fires burn and the vessels rock: input, update, layout and
// drawing, with the clock moving on by one 60 fps frame.
void BM_BattleFrame(benchmark::State& state) {
    if (!Battle(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no renderer");
        return;
    }
    int64_t redrawn = 0;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(Engine::Renderer(), &info) == 0) state.SetLabel(info.name);
    uint8_t px[4];
    for (auto _ : state) {
        NextStrikeFrame(state);
        Step();
        ++strikeFrame;
        Engine::ReadPixel(0, 0, px);  // waits until the renderer has drawn the frame
        redrawn += Engine::Draw2D()->RedrawnPixels();
    }
    state.counters["redrawn_px"] = benchmark::Counter(static_cast<double>(redrawn), benchmark::Counter::kAvgIterations);
    state.counters["draw_calls"] = Engine::Draw2D()->DrawCalls();
}
BENCHMARK(BM_BattleFrame)->Args({1080, 1920})->Args({720, 1280})->Args({1080, 2400})->Args({1920, 1080})->Unit(benchmark::kMillisecond);


BattleScreen* Sized(benchmark::State& state) {
    BattleScreen* s = Battle(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!s) state.SkipWithError("no renderer");
    return s;
}

// The parts of one frame of the strike, one at a time: update (components, animations), layout
// (the battle screen's pages rebuilt) and drawing every command (what a frame costs when everything
// on it changed).
void BM_BattleFrameUpdate(benchmark::State& state) {
    if (!Sized(state)) return;
    Node* root = BattleRoot();
    const Vec2 size{float(state.range(0)), float(state.range(1))};
    // The clock stands still: every iteration updates the same moment of the strike.
    for (auto _ : state) {
        TheClock().delta = 1.0f / 60.0f;
        root->SetRootSize(size);
        root->UpdateTree(TheClock().delta);
    }
}

void BM_BattleFrameLayout(benchmark::State& state) {
    BattleScreen* s = Sized(state);
    if (!s) return;
    for (auto _ : state) {
        s->Relayout();
        Node::CollectDestroyed();
    }
    // The next benchmark starts its strike again from a page of the usual make.
    strikeFrame = LastMeasuredFrame;
}

void BM_BattleFrameDraw(benchmark::State& state) {
    if (!Sized(state)) return;
    Node* root = BattleRoot();
    Renderer2D* r = Engine::Draw2D();
    uint8_t px[4];
    for (auto _ : state) {
        r->DrawTree(*root);
        r->Flush();
        Engine::ReadPixel(0, 0, px);
    }
    state.counters["draw_calls"] = r->DrawCalls();
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1080, 1920})->Args({720, 1280})->Args({1080, 2400})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_BattleFrameUpdate)->Apply(Sizes);
BENCHMARK(BM_BattleFrameLayout)->Apply(Sizes);
BENCHMARK(BM_BattleFrameDraw)->Apply(Sizes);

}  // namespace
