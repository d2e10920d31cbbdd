#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "FrameClock.h"
#include "core/Clock.h"

#include "engine/Engine.h"
#include "engine/Graphics.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "ui/screens/MainMenuScreen.h"

namespace {

using namespace keelwright;
using keelwright::bench::Step;
using keelwright::bench::TheClock;

bool Start(int w, int h) {
    TheClock() = ManualClock{};
    Clock::Set(&TheClock());
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    EngineOptions o;
    o.headless = true;
    o.width = w;
    o.height = h;
    if (!Engine::Init(o)) return false;
    KeelWrightApp::Reset();
    RegisterGameScenes();
    Engine::Open("MainMenu");
    Step();
    return true;
}

MainMenuScreen* Menu() {
    Node* n = Engine::FindObject("MainMenu");
    return n ? n->GetComponent<MainMenuScreen>() : nullptr;
}

// The main menu at 1080 × 1920 in the software renderer: rebuild the page, lay out and draw.
void BM_MainMenuRebuildAndDraw(benchmark::State& state) {
    if (!Start(1080, 1920)) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) {
        Menu()->Draw();
        Step();
    }
    state.counters["draw_calls"] = Engine::Draw2D()->DrawCalls();
    Engine::Shutdown();
}
BENCHMARK(BM_MainMenuRebuildAndDraw)->Unit(benchmark::kMillisecond);

// The same menu, a frame at a time without rebuilding: the flagship showcase rocks, the rest stays.
// KW_BENCH_SHOTS=DIR saves twelve frames a twelfth of a second apart (menu_00.png ...), to look
// at the rocking.
void BM_MainMenuDraw(benchmark::State& state) {
    if (!Start(1080, 1920)) {
        state.SkipWithError("no renderer");
        return;
    }
    if (const char* shots = std::getenv("KW_BENCH_SHOTS")) {
        for (int i = 0; i < 12; ++i) {
            for (int k = 0; k < 5; ++k) Step();
            Engine::SaveScreenshot(std::string(shots) + "/menu_" + (i < 10 ? "0" : "") + std::to_string(i) + ".png");
        }
    }
    for (auto _ : state) Step();
    Engine::Shutdown();
}
BENCHMARK(BM_MainMenuDraw)->Unit(benchmark::kMillisecond);

// Process start to the first drawn frame of the main menu: engine, boot scene, start-up, page.
void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        EngineOptions o;
        o.headless = true;
        o.width = 1080;
        o.height = 1920;
        if (!Engine::Init(o)) {
            state.SkipWithError("no renderer");
            return;
        }
        KeelWrightApp::Reset();
        RegisterGameScenes();
        Engine::Open("Boot");
        Engine::Frame();  // boot: start-up, then opens the menu at the frame's end
        Engine::Frame();  // the menu's first drawn frame
        state.PauseTiming();
        Engine::Shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
