/*
 * Drives a real BattleScreen in tests, either against a bot or against a ScriptedRuntime that the
 * test feeds by hand. SetUp installs hooks on BattleScreen; the online hook builds the
 * ScriptedRuntime, hands it to the screen and keeps a raw pointer in scripted. From then on
 * Publish carries state to the screen, and the screen's answers come back as recorded actions and
 * flags. A particular match has to be prepared before Open, and scripted may be used only once the
 * screen has asked for its runtime.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ai/BotRoster.h"
#include "cards/StrikePattern.h"
#include "engine/Graphics.h"
#include "engine/TestSupport.h"
#include "match/BattleFactory.h"
#include "gameplay/FleetRules.h"
#include "match/TrainingBattle.h"
#include "cards/CardRules.h"
#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "profile/SaveService.h"
#include "ui/CardGuide.h"
#include "ui/CardPreview.h"
#include "support/TestServices.h"
#include "ui/GameServices.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "ui/Locale.h"
#include "ui/screens/BattleScreen.h"

// The battle screen under test: a runtime whose snapshots the test writes, and a headless screen
// with taps, frames and a data folder of its own.
namespace keelwright::test {

// A runtime whose snapshots the test writes.
class ScriptedRuntime : public IBattleRuntime {
public:
    MatchSnapshot state;
    std::vector<BattleAction> acted;
    bool placed = false, left = false, reconnecting = false;
    const MatchSnapshot& State() const override { return state; }
    bool Reconnecting() const override { return reconnecting; }
    float Remaining() const override { return 12.0f; }
    void Tick(float) override {}
    void Place(const FleetLayout&, const std::vector<CardId>&) override { placed = true; }
    // Only records the action. The state does not react to it, so a test that wants a reply has to
    // publish the next snapshot itself.
    void Act(const BattleAction& a) override { acted.push_back(a); }
    void Leave() override { left = true; }
    // Stores the snapshot before raising Changed, so that a listener calling State() from the
    // event sees the new one.
    void Publish(MatchSnapshot s) {
        state = std::move(s);
        Changed.Raise();
    }
};

// Builds a running battle on player One's turn with both fleets afloat. The three grids hold size
// * size zeros in row order, so cell (x, y) sits at y * size + x.
inline MatchSnapshot BattleSnapshot(int size = 10) {
    MatchSnapshot s;
    s.phase = MatchPhase::Battle;
    s.current = PlayerSlot::One;
    s.fleetReady = s.otherReady = true;
    s.size = size;
    s.turn = 1;
    s.home.assign(size_t(size * size), 0);
    s.target.assign(size_t(size * size), 0);
    s.defenses.assign(size_t(size * size), 0);
    s.ownAlive = s.enemyAlive = 6;
    return s;
}

inline VisibleEvent Shot(PlayerSlot slot, Coord c, ShotKind kind, bool counter = false, bool card = false) {
    VisibleEvent e;
    e.type = BattleEventType::ShotFired;
    e.slot = slot;
    e.coord = e.coord2 = c;
    e.kind = kind;
    e.flag = counter;
    e.flag2 = card;
    return e;
}

class BattleScreenTest : public test::EngineTest {
protected:
    void SetUp() override {
        // Portrait, aspect 0.5625. The size is set before the base SetUp runs, so that the engine
        // can start with it.
        width = 540;
        height = 960;
        EngineTest::SetUp();
        RegisterGameScenes();
        BattleScreen::OpenScene() = [this](const std::string& s) { opened = s; };
        // The returned unique_ptr hands ownership to the screen; scripted only observes, and
        // dangles once that runtime is destroyed.
        BattleScreen::OnlineRuntime() = [this](const MatchTicket&, const BattleConfig&) {
            auto r = std::make_unique<ScriptedRuntime>();
            scripted = r.get();
            return r;
        };
    }

    BattleScreen& Open() {
        auto n = Engine::CreateObject("Battle");
        auto& s = n->AddComponent<BattleScreen>();
        s.Use(services.match);
        Frames(2);
        return s;
    }
    BattleScreen& OpenBot(GameMode mode) {
        // The fixed seed makes the choice of bot repeatable from run to run.
        Rng rng(7);
        const BotProfile bot = BotRoster::ForTrophies(0, rng, mode);
        BattleFactory::Prepare(MatchTicket::ForBot(mode, MatchType::Practice, bot, 1234), nullptr);
        return Open();
    }
    // A human opponent: the scripted runtime stands in for the online one.
    BattleScreen& OpenScripted(MatchSnapshot first, std::string opponent = "Rival") {
        MatchTicket t;
        t.kind = OpponentKind::Human;
        t.mode = GameMode::Extreme;
        t.type = MatchType::Casual;
        t.opponentName = std::move(opponent);
        BattleFactory::Prepare(t, nullptr);
        // Open has to come first: scripted is set by the hook that runs while the screen starts,
        // and Publish needs it.
        BattleScreen& s = Open();
        scripted->Publish(std::move(first));
        Frames(1);
        return s;
    }
    // Advances simulated time in fixed steps with one engine frame for each, so Run(0.4, 0.2)
    // draws two frames.
    void Run(double seconds, double step = 0.05) {
        for (double t = 0; t < seconds; t += step) {
            clock.clock.delta = float(step);
            clock.clock.Advance(step);
            Engine::Frame();
        }
    }
    Vec2 CenterOf(Node* n) {
        const Rect r = n->ScreenRect();
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    Node* Find(BattleScreen& s, const std::string& name) { return s.Root->Find(name); }
    // Returns false when no node has that name. True says that the click was sent, not that the
    // button was enabled.
    bool Press(BattleScreen& s, const std::string& name) {
        Node* n = Find(s, name);
        if (!n) return false;
        Click(CenterOf(n));
        Frames(1);
        return true;
    }
    Vec2 Cell(BattleScreen& s, bool own, Coord c) { return s.CellScreenCenter(own, c); }

    // Plays a whole battle against the computer through pointer events only.
    void PlayToTheEnd(BattleScreen& s, std::function<void(BattleScreen&)> onMyTurn) {
        ASSERT_TRUE(Press(s, "AUTO-PLACE"));
        ASSERT_TRUE(Press(s, "DEPLOY FLEET"));
        // The cursor outlives the turns and moves row by row, skipping cells that are already
        // marked, so it never has to start over.
        int x = 0, y = 0;
        // The guard ends the loop after 4000 rounds of 0.4 s if the battle never finishes.
        for (int guard = 0; guard < 4000 && !s.Finished(); ++guard) {
            if (s.MyTurn() && !s.Locked() && !s.Dialog()) {
                if (onMyTurn) onMyTurn(s);
                while (y < 10 && s.State().TargetAt({x, y}) != Mark::Unknown) {
                    if (++x == 10) x = 0, ++y;
                }
                // Turn and lock are tested again because onMyTurn may have played a card or ended
                // the turn.
                if (y < 10 && s.MyTurn() && !s.Locked()) Click(s.CellScreenCenter(false, {x, y}));
            }
            Run(0.4, 0.2);
        }
    }


    // The test's own services (EngineTest's) over a data folder of its own.
    test::TestDataFolder folder{"kw-battle"};
    GameServices& services = KeelWrightApp::Game();
    std::string opened;
    // Null until the OnlineRuntime hook runs; a later screen with a human opponent points it at
    // the newer runtime.
    ScriptedRuntime* scripted = nullptr;
};

}  // namespace keelwright::test
