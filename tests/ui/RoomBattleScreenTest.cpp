// The battle screen playing a room battle through FirebaseBattle, its host played by the script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/TestSupport.h"
#include "match/BattleFactory.h"
#include "network/FirebaseBattle.h"
#include "network/FirebaseRooms.h"
#include "support/FakeCloud.h"
#include "support/TestServices.h"
#include "ui/GameServices.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "ui/screens/BattleScreen.h"

namespace keelwright {
namespace {

// Puts the battle screen and a FirebaseBattle on one manual clock, with the scripted cloud as the
// other side, so a silent host costs no real waiting time.
class RoomBattleScreenTest : public test::EngineTest {
protected:
    void SetUp() override {
        width = 540;
        height = 960;
        EngineTest::SetUp();
        RegisterGameScenes();
        // Scene changes are recorded instead of carried out, so a test can read where leaving the
        // battle would lead.
        BattleScreen::OpenScene() = [this](const std::string& s) { opened = s; };
        cloud.SignedIn("uid-guest", "token");
        // The lambda dereferences connection when the screen asks for its runtime, not here, so a
        // connection must exist by the time Use builds the battle.
        BattleScreen::OnlineRuntime() = [this](const MatchTicket& t, const BattleConfig& c) {
            return std::make_unique<FirebaseBattle>(t, c, *connection);
        };
    }

    // Frames of the screen and of the cloud routines (the services object does it in the game).
    void Run(double seconds, double step = 0.05) {
        for (double t = 0; t < seconds; t += step) {
            // The clock moves before the routines and the frame, so both see the new time.
            // Run(31.0, 0.25) makes 124 such steps.
            clock.clock.delta = float(step);
            clock.clock.Advance(step);
            connection->Routines().Tick();
            Engine::Frame();
        }
    }

    GameServices& services = KeelWrightApp::Game();
    test::TestDataFolder folder{"kw-room-battle"};
    std::string opened;
    // Declared before http and connection: members are built in declaration order, and both
    // references bind into this object.
    test::FakeCloud cloud;
    test::ScriptedHttp& http = cloud.http;
    std::unique_ptr<FirebaseConnection>& connection = cloud.connection;
};

TEST_F(RoomBattleScreenTest, TheGuestSeesTheConnectionLostWhenTheHostFallsSilent) {
    OnlineRoom room;
    room.code = "3FA9C01B2E";
    room.version = 2;
    room.host = {"uid-host", "Hana", "classic_navy"};
    room.guest = RoomCaptain{"uid-guest", "Gil", "classic_navy"};
    // With false the ticket is the guest's, as the IsHost check confirms.
    const MatchTicket ticket = FirebaseRooms::Ticket(room, false);
    BattleFactory::Prepare(ticket, nullptr);
    auto node = Engine::CreateObject("Battle");
    BattleScreen& screen = node->AddComponent<BattleScreen>();
    screen.Use(services.match);
    Run(0.2);
    auto* battle = dynamic_cast<FirebaseBattle*>(screen.Runtime());
    ASSERT_NE(battle, nullptr);
    EXPECT_FALSE(battle->IsHost());
    EXPECT_GE(http.Count("/mail/3FA9C01B2E/guest/00000001.json", "PUT"), 1);  // "ready"

    // The limit is bracketed: about 31.2 s after the start the connection still counts as alive,
    // and at about 33.2 s it is lost.
    Run(31.0, 0.25);
    EXPECT_FALSE(screen.ConnectionLost());
    Run(2.0, 0.25);
    EXPECT_TRUE(screen.ConnectionLost());
    EXPECT_EQ(screen.Notice(), "Connection lost. Return to fleet command to match again.");
    screen.ConfirmLeave();
    EXPECT_EQ(opened, "MainMenu");
}

}  // namespace
}  // namespace keelwright
