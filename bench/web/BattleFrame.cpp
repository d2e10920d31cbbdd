// The battle frame benchmark in the browser: the scene of bench/engine/battle_frame.cpp (the same
// board, strike and particles) drawn on the page's canvas by the browser's renderer, frames 20
// to 39 of the strike timed again and again with the clock moving by one 60 fps step per frame.
// The page reads the result from window.kwBench; bench/web/page.mjs drives it.
#include <emscripten.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../engine/BattleScene.h"
#include "../engine/FrameClock.h"
#include "assetsgen/ArtViews.h"
#include "engine/Engine.h"
#include "match/BattleFactory.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "ui/screens/BattleScreen.h"

namespace {

using namespace keelwright;
using bench::FrozenRuntime;
using bench::OpenFrozenBattle;
using bench::Step;
using bench::TheClock;

FrozenRuntime* runtime = nullptr;

void StartStrike() {
    TheClock().delta = 1.0f / 60.0f;
    TheClock().Advance(5.0);
    Engine::Frame();
    runtime->Publish(bench::MidBattle());
    Engine::Frame();
    runtime->Publish(bench::StrikeInFlight());
    for (int i = 0; i < 20; ++i) Step();
}

}  // namespace

int main(int argc, char** argv) {
    // The page passes its address: bench.html?frames=N.
    int frames = 200;
    if (argc > 1) {
        const std::string page = argv[1];
        if (const size_t at = page.find("frames="); at != std::string::npos)
            frames = std::clamp(std::atoi(page.c_str() + at + 7), 20, 2000);
    }
    TheClock() = ManualClock{};
    Clock::Set(&TheClock());
    EngineOptions o;  // the canvas's own size, at the device's pixels
    if (!Engine::Init(o)) return 1;
    OpenFrozenBattle(runtime);
    StartStrike();

    // Every frame ends with a pixel read, which waits until the renderer has drawn it.
    std::vector<double> times;
    uint8_t px[4];
    int strikeFrame = 20;
    for (int i = 0; i < frames; ++i) {
        if (strikeFrame >= 40) {
            StartStrike();
            strikeFrame = 20;
        }
        const double start = emscripten_get_now();
        Step();
        Engine::ReadPixel(0, 0, px);
        SDL_RenderPresent(Engine::Renderer());
        times.push_back(emscripten_get_now() - start);
        ++strikeFrame;
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double v : times) sum += v;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(Engine::Renderer(), &info);
    char json[256];
    std::snprintf(json, sizeof json,
                  "{\"frames\":%d,\"meanMs\":%.3f,\"medianMs\":%.3f,\"width\":%d,\"height\":%d,\"renderer\":\"%s\"}", frames,
                  sum / frames, times[times.size() / 2], Screen::Width(), Screen::Height(), info.name);
    EM_ASM({ window.kwBench = JSON.parse(UTF8ToString($0)); }, json);
    return 0;
}
