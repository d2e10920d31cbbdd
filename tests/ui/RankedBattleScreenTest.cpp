// A ranked battle on a running keelwright-server, played on the battle screen by pointer events:
// the player finds the match through keelwright-cloud sign-in and the server's queue, the screen
// runs it through the hosted battle the scene list plugs in, and an opponent client on its own
// account plays the other side. Both reach the result and their ratings move.
#include <gtest/gtest.h>

#ifdef KW_SERVER_EXE

#include <filesystem>
#include <thread>

#include "engine/CurlCloudHttp.h"
#include "engine/Http.h"
#include "engine/TestSupport.h"
#include "match/BattleFactory.h"
#include "websocket/OnlineClients.h"
#include "network/NetworkRunner.h"
#include "support/TestServices.h"
#include "ui/GameServices.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "ui/screens/BattleScreen.h"

namespace keelwright {
namespace {

class RankedBattleScreen : public test::EngineTest {
protected:
    void SetUp() override {
        width = 540;
        height = 960;
        EngineTest::SetUp();
        RegisterGameScenes();  // the game's own online runtime
        BattleScreen::OpenScene() = [](const std::string&) {};
    }
    // One frame of the game and of the opponent: transfers, sign-in routines, the network pump.
    void Frame(double step = 0.05) {
        Http::Poll();
        for (test::GameClient* c : clients) c->cloud->Routines().Tick();
        NetworkRunner::Tick(float(step));
        for (test::GameClient* c : clients) {
            if (auto s = c->search) s->Tick(float(step));
            if (c->battle) c->battle->Tick(float(step));
        }
        clock.clock.delta = float(step);
        clock.clock.Advance(step);
        Engine::Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    bool Press(BattleScreen& s, const std::string& name) {
        Node* n = s.Root->Find(name);
        if (!n) return false;
        const Rect r = n->ScreenRect();
        Click({r.x + r.w / 2, r.y + r.h / 2});
        Frame();
        return true;
    }

    test::TestDataFolder folder{"kw-ranked-screen"};
    GameServices& services = KeelWrightApp::Game();
    CurlCloudHttp curl;
    std::vector<test::GameClient*> clients;
};

TEST_F(RankedBattleScreen, ARankedExtremeBattleIsPlayedByTapsToTheResult) {
    test::Services online;
    ASSERT_GT(online.serverPort, 0);
    test::GameClient me("Ann", curl, online.cloudPort, online.Url()), rival("Bob", curl, online.cloudPort, online.Url());
    clients = {&me, &rival};
    me.Find(MatchType::Ranked);
    rival.Find(MatchType::Ranked);
    ASSERT_TRUE(RunUntil([&] { return me.ticket && rival.ticket; }, std::chrono::seconds(30)));
    rival.StartBattle();

    BattleFactory::Prepare(*me.ticket, nullptr);
    auto node = Engine::CreateObject("Battle");
    BattleScreen& s = node->AddComponent<BattleScreen>();
    s.Use(services.match);
    Frame();
    ASSERT_NE(s.Runtime(), nullptr);
    ASSERT_TRUE(dynamic_cast<HostedBattle*>(s.Runtime()));
    ASSERT_TRUE(RunUntil([&] { return s.State().size > 0 && s.Root->Find("AUTO-PLACE"); }, std::chrono::seconds(10)));
    ASSERT_TRUE(Press(s, "AUTO-PLACE"));
    ASSERT_TRUE(Press(s, "DEPLOY FLEET"));

    int x = 0, y = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            rival.Play();
            if (s.MyTurn() && !s.Locked() && !s.Dialog()) {
                const int size = s.State().size;
                while (y < size && s.State().TargetAt({x, y}) != Mark::Unknown)
                    if (++x == size) x = 0, ++y;
                if (y < size) Click(s.CellScreenCenter(false, {x, y}));
            }
            return s.Finished() && rival.Over();
        },
        std::chrono::seconds(150)));
    const MatchSnapshot& mine = s.State();
    const MatchSnapshot& theirs = rival.battle->State();
    ASSERT_GE(mine.winner, 0);
    EXPECT_EQ(mine.winner, theirs.winner);
    const MatchSnapshot& winner = mine.winner == SlotIndex(me.ticket->localSlot) ? mine : theirs;
    EXPECT_GT(winner.ratingDelta, 0);
    EXPECT_NE(s.Root->Find(mine.winner == SlotIndex(me.ticket->localSlot) ? "Victory" : "Defeat"), nullptr);
    node->Destroy();
    Frame();
    EXPECT_TRUE(std::find(NetworkRunner::Transports().begin(), NetworkRunner::Transports().end(),
                          me.ticket->transport.get()) == NetworkRunner::Transports().end());
}

}  // namespace
}  // namespace keelwright

#endif  // KW_SERVER_EXE
