#pragma once

// The battle scene the frame benchmarks draw, on the desktop and in the browser: a full Extreme
// board mid-battle with an Airstrike in flight, shown through a runtime that only replays it.
#include <vector>

#include "assetsgen/ArtViews.h"
#include "engine/Engine.h"
#include "gameplay/IBattleRuntime.h"
#include "gameplay/MatchSnapshot.h"
#include "match/BattleFactory.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "ui/screens/BattleScreen.h"

namespace keelwright::bench {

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
inline MatchSnapshot MidBattle() {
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

inline MatchSnapshot StrikeInFlight() {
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

// The battle screen of an Extreme battle against a human, over a FrozenRuntime (put in `runtime`,
// which must outlive the screen), its effects seeded so every run draws the same particles. The
// engine must be up.
inline BattleScreen* OpenFrozenBattle(FrozenRuntime*& runtime) {
    KeelWrightApp::Reset();
    RegisterGameScenes();
    BattleScreen::OnlineRuntime() = [&runtime](const MatchTicket&, const BattleConfig&) {
        auto r = std::make_unique<FrozenRuntime>();
        runtime = r.get();
        return r;
    };
    MatchTicket t;
    t.kind = OpponentKind::Human;
    t.mode = GameMode::Extreme;
    t.opponentName = "Rival";
    BattleFactory::Prepare(t, nullptr);
    BattleScreen* screen = &Engine::CreateObject("Battle")->AddComponent<BattleScreen>();
    screen->Fx->layer.Seed(7);
    return screen;
}

}  // namespace keelwright::bench
