#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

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
using keelwright::bench::Step;
using keelwright::bench::TheClock;

// A runtime that shows one scripted moment of a battle.
class FrozenRuntime : public IBattleRuntime {
public:
    MatchSnapshot state;
    const MatchSnapshot& State() const override { return state; }
    float Remaining() const override { return 14.2f; }
    void Tick(float) override {}
    void Place(const FleetLayout&, const std::vector<CardId>&) override {}
    void Act(const BattleAction&) override {}
    void Leave() override {}
    void Publish(MatchSnapshot s) {
        state = std::move(s);
        Changed.Raise();
    }
};

// Mid-battle on a full Extreme board: every ship afloat or burning, marks everywhere, enemy
// wrecks revealed, scans, a hand of cards and an Airstrike in flight.
MatchSnapshot MidBattle() {
    MatchSnapshot s;
    s.phase = MatchPhase::Battle;
    s.current = PlayerSlot::One;
    s.fleetReady = s.otherReady = true;
    s.size = 10;
    s.turn = 14;
    s.energy = 7;
    s.ownAlive = 5;
    s.enemyAlive = 4;
    s.home.assign(100, 0);
    s.target.assign(100, 0);
    s.defenses.assign(100, 0);
    const struct {
        const char* id;
        int y, n;
    } rows[] = {{"dreadnought", 0, 6}, {"battleship", 2, 5}, {"cruiser", 4, 4}, {"submarine", 6, 3}, {"destroyer", 8, 3}, {"patrol", 9, 2}};
    int id = 0;
    for (const auto& r : rows) {
        const int x0 = r.y == 9 ? 7 : 0;
        VisibleShip v{id, r.id, {x0, r.y}, true, false, 0};
        for (int i = 0; i < r.n; i += 2) {
            s.home[size_t(r.y * 10 + x0 + i)] = int(Mark::Hit);
            ++v.hits;
        }
        s.ships.push_back(v);
        ++id;
    }
    for (int i = 0; i < 100; i += 3)
        if (s.home[size_t(i)] == 0) s.home[size_t(i)] = int(Mark::Miss);
    for (int i = 0; i < 100; ++i) s.target[size_t(i)] = i % 4 == 0 ? int(Mark::Miss) : i % 7 == 0 ? int(Mark::Hit) : 0;
    s.revealed.push_back({20, "cruiser", {6, 1}, false, true, 4});
    s.revealed.push_back({21, "submarine", {1, 7}, true, true, 3});
    for (int y = 1; y < 5; ++y) s.target[size_t(y * 10 + 6)] = int(Mark::Sunk);
    for (int x = 1; x < 4; ++x) s.target[size_t(70 + x)] = int(Mark::Sunk);
    s.defenses[15] = MatchSnapshot::DefenseShield;
    s.defenses[33] = MatchSnapshot::DefenseMine;
    s.scans.push_back({{2, 2}, 2, 1, false});
    s.scans.push_back({{5, 5}, 3, 2, false});
    s.hand = {CardId::Radar, CardId::Airstrike, CardId::Shield, CardId::Torpedo};
    return s;
}

MatchSnapshot StrikeInFlight() {
    MatchSnapshot s = MidBattle();
    VisibleEvent card;
    card.type = BattleEventType::CardPlayed;
    card.slot = PlayerSlot::One;
    card.card = CardId::Airstrike;
    card.coord = {8, 0};
    s.events.push_back(card);
    for (int y = 0; y < 10; ++y) {
        VisibleEvent shot;
        shot.type = BattleEventType::ShotFired;
        shot.slot = PlayerSlot::One;
        shot.coord = shot.coord2 = {8, y};
        shot.kind = y == 3 ? ShotKind::Hit : ShotKind::Miss;
        shot.flag2 = true;
        s.events.push_back(shot);
    }
    return s;
}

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
    KeelWrightApp::Reset();
    RegisterGameScenes();
    BattleScreen::OnlineRuntime() = [](const MatchTicket&, const BattleConfig&) {
        auto r = std::make_unique<FrozenRuntime>();
        runtime = r.get();
        return r;
    };
    MatchTicket t;
    t.kind = OpponentKind::Human;
    t.mode = GameMode::Extreme;
    t.opponentName = "Rival";
    BattleFactory::Prepare(t, nullptr);
    screen = &Engine::CreateObject("Battle")->AddComponent<BattleScreen>();
    screen->Fx->layer.Seed(7);  // the same particles in every run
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
