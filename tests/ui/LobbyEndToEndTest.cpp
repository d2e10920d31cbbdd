// The main menu's rooms lobby against a real keelwright-cloud: the menu hosts and a second player
// joins by the code the menu shows, or the menu joins a locked room from the public list; both
// sides reach the battle.
#ifdef KW_CLOUD_BINARY

#include <chrono>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "engine/CurlCloudHttp.h"
#include "engine/InputField.h"
#include "engine/TestSupport.h"
#include "match/GameSession.h"
#include "network/FirebaseRooms.h"
#include "profile/SaveService.h"
#include "testing/CloudProcess.h"
#include "ui/KeelWrightApp.h"
#include "ui/Locale.h"
#include "ui/app/GameScenes.h"
#include "ui/screens/MainMenuScreen.h"
#include "ui/screens/MenuServices.h"
#include "support/TestServices.h"

namespace keelwright {
namespace {

int64_t SystemUnixMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Builds a room client whose saved preferences live in a plain map. The map is captured by
// reference and must outlive the client; each player gets a separate one, so neither reads what
// the other saved.
std::unique_ptr<RoomClient> Player(ICloudHttp& http, const CloudEndpoints& endpoints,
                                   std::map<std::string, std::string>& prefs, std::string name) {
    CloudPreferences p;
    p.get = [&prefs](std::string_view key) {
        auto it = prefs.find(std::string(key));
        // A key never saved reads as an empty string.
        return it == prefs.end() ? std::string() : it->second;
    };
    p.setAndFlush = [&prefs](std::string_view key, std::string_view value) { prefs[std::string(key)] = value; };
    FirebaseConnection::Config config{"test-key", "https://kw-test.firebaseio.com"};
    return std::make_unique<RoomClient>(std::make_unique<FirebaseConnection>(config, endpoints, http, p), [name] {
        return RoomProfile{name, "classic_navy"};
    });
}

// Two players share one server process. The menu's client is installed in FirebaseRooms and runs
// with the engine, while `other` is called directly by the tests and ticked in RunUntil.
class LobbyEndToEnd : public test::EngineTest {
protected:
    LobbyEndToEnd() : server(KW_CLOUD_BINARY, KW_RULES_FILE, {}) {}

    void SetUp() override {
        width = 540;
        height = 960;
        EngineTest::SetUp();
        // A fatal failure in SetUp skips the test body but still runs TearDown, which is why
        // `other` may be null there.
        ASSERT_GT(server.port, 0) << server.output;
        // Puts the game's clock on the wall time that the server process also uses. A tick is 100
        // ns, so one millisecond is 10,000 ticks.
        clock.clock.utcTicks = Clock::UnixEpochTicks + SystemUnixMillis() * 10'000;
        RegisterGameScenes();
        KeelWrightApp::Initialize();
        // The tests look for English texts, and Hebrew is the default language.
        Locale::SetLanguage(false);
        SaveService::Data().tutorialWelcomeSeen = true;
        SaveService::Data().playerName = "Menu Mira";
        const std::string address = "127.0.0.1:" + std::to_string(server.port);
        const CloudEndpoints endpoints =
            CloudEndpoints::For("https://kw-test.firebaseio.com", address.c_str(), address.c_str());
        // Installed before the menu scene opens, so the menu finds its room client from the first
        // frame.
        FirebaseRooms::Install(Player(curl, endpoints, menuPrefs, "Menu Mira"));
        other = Player(curl, endpoints, otherPrefs, "Other Omer");
        Engine::Open("MainMenu");
        Frames(2);
        menu = Engine::FindObject("MainMenu")->GetComponent<MainMenuScreen>();
    }
    void TearDown() override {
        // The battle goes first, while the connection it talks through still exists.
        Engine::RegisterScene("Empty", [] {});
        Engine::Open("Empty");
        Frames(2);
        FirebaseRooms::Install(nullptr);
        other.reset();
        GameSession::Clear();
        EngineTest::TearDown();
    }
    // Frames of 0.1 s of real time for the menu's routines, the other player's and the transfers.
    bool RunUntil(const std::function<bool()>& done) {
        // The limit is measured in real time. Each pass moves the game clock by 0.1 s but sleeps
        // only 0.5 ms, so game timers can run up to about 200 times faster than the wall clock
        // while transfers still get real time to finish.
        const auto wallLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < wallLimit) {
            if (done()) return true;
            clock.clock.delta = 0.1f;
            clock.clock.Advance(0.1);
            Engine::Frame();
            // The engine's frame does not drive the second player's client, so it is ticked by
            // hand.
            if (other) other->Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // One last look, in case the final pass met the condition just as time ran out.
        return done();
    }
    void Tap(Node* root, std::string_view name) {
        Node* n = root ? root->Find(name) : nullptr;
        ASSERT_NE(n, nullptr) << name;
        const Rect r = n->ScreenRect();
        Click({r.x + r.w / 2, r.y + r.h / 2});
        Frames();
    }
    // Searches the texts below `root` and keeps the first match. `found` receives the first
    // capture group if the pattern has one, otherwise the whole match. A null root gives false, so
    // RunUntil can poll before a dialog exists.
    static bool Shows(Node* root, const std::regex& pattern, std::string* found = nullptr) {
        bool hit = false;
        if (root)
            root->ForEachDescendant([&](Node& n) {
                auto* t = n.GetComponent<Text>();
                std::smatch m;
                if (!hit && t && std::regex_search(t->GetText(), m, pattern)) {
                    hit = true;
                    if (found) *found = m.size() > 1 ? m[1].str() : m[0].str();
                }
            });
        return hit;
    }

    // Members are destroyed in reverse order, so `other` goes before the preference maps, the HTTP
    // client and the server it depends on. Keep it declared after them.
    cloud::testing::ServerProcess server;
    CurlCloudHttp curl;
    std::map<std::string, std::string> menuPrefs, otherPrefs;
    std::unique_ptr<RoomClient> other;
    // Belongs to the menu scene; the tests stop using it once the battle has opened.
    MainMenuScreen* menu = nullptr;
    // The test's own services (EngineTest's) over a data folder of its own.
    test::TestDataFolder folder{"kw-lobby"};
};

TEST_F(LobbyEndToEnd, TheMenuHostsAndASecondPlayerJoinsByTheCodeShown) {
    Tap(menu->Page, "ONLINE ROOMS");
    ASSERT_TRUE(
        RunUntil([&] { return Shows(menu->Dialog(), std::regex("^No public rooms\\. Open one to play\\.$")); }));
    Tap(menu->Dialog(), "CREATE ROOM");
    Tap(menu->Dialog(), "OPEN LOBBY");
    std::string code;
    // The group captures only the ten hex digits, so `code` can be passed to Join and compared
    // with session ids.
    ASSERT_TRUE(
        RunUntil([&] { return Shows(menu->Dialog(), std::regex("^([0-9A-F]{10})   \xE2\x80\xA2   OPEN$"), &code); }));
    EXPECT_TRUE(menu->Dialog()->Find("SHARE INVITE")->GetComponent<Button>()->interactable);

    // The second player sees the room listed, then joins by its code.
    std::optional<std::vector<RoomListing>> listed;
    other->Public([&](std::optional<std::vector<RoomListing>> l) { listed = std::move(l); });
    // Waits for a list, not just a reply: an answer of nullopt leaves `listed` empty and ends in
    // the time limit.
    ASSERT_TRUE(RunUntil([&] { return listed.has_value(); }));
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().code, code);
    EXPECT_EQ(listed->front().name, "Menu Mira");

    std::optional<MatchTicket> guest;
    std::vector<std::string> errors;
    other->Join(
        code, [&](const MatchTicket& t) { guest = t; }, [&](const std::string& e) { errors.push_back(e); });
    // The guest's ticket and the menu's change of scene arrive separately, in either order, so
    // both are awaited.
    ASSERT_TRUE(RunUntil([&] { return guest && Engine::CurrentScene() == "Battle"; }))
        << ::testing::PrintToString(errors);
    const MatchTicket& hosted = *GameSession::Current().ticket;
    EXPECT_EQ(hosted.kind, OpponentKind::Human);
    // The host takes slot One and the joiner slot Two, and both tickets carry the room code as
    // session id. The next test checks the same with the roles swapped.
    EXPECT_EQ(hosted.localSlot, PlayerSlot::One);
    EXPECT_EQ(hosted.sessionId, code);
    EXPECT_EQ(hosted.opponentName, "Other Omer");
    EXPECT_EQ(guest->localSlot, PlayerSlot::Two);
    EXPECT_EQ(guest->sessionId, code);
    EXPECT_EQ(GameSession::Current().returnScene, "MainMenu");
    // The battle found its room runtime.
    Frames(2);
    EXPECT_FALSE(Shows(Engine::FindObject("Battle"), std::regex("cannot be played here")));
}

TEST_F(LobbyEndToEnd, TheMenuJoinsALockedRoomFromThePublicList) {
    std::string code;
    std::optional<MatchTicket> host;
    std::vector<std::string> messages;
    other->Host(
        0, true, false, [&](const std::string& c) { code = c; }, [&](const MatchTicket& t) { host = t; },
        [&](const std::string& m) { messages.push_back(m); }, "harbour-pass", false);
    // The menu opens its list only after the room has a code, so the room is there to be listed.
    ASSERT_TRUE(RunUntil([&] { return !code.empty(); })) << ::testing::PrintToString(messages);

    Tap(menu->Page, "ONLINE ROOMS");
    // The only room has a password: the list asks for it rather than for an open room.
    ASSERT_TRUE(RunUntil([&] { return Shows(menu->Dialog(), std::regex("^Every listed room has a password\\.")); }));
    EXPECT_TRUE(Shows(menu->Dialog(), std::regex("^Other Omer$")));
    Tap(menu->Dialog(), "ENTER PASSWORD");
    ASSERT_EQ(menu->Dialog()->Name(), "Join a Fleet Lobby");
    // The prompt already holds the code of the listed room, so the player types only the password.
    EXPECT_TRUE(Shows(menu->Dialog(), std::regex("^" + code + "$")));

    // A wrong password is refused with the room's message; the right one seats the menu's player.
    menu->Dialog()->Find("Room password")->GetComponent<InputField>()->SetValue("wrong-password");
    Tap(menu->Dialog(), "JOIN ROOM");
    ASSERT_TRUE(RunUntil(
        [&] { return Shows(menu->Dialog(), std::regex("^Password incorrect or room no longer available\\.$")); }));
    // The refusal must leave the prompt open: the second password goes into the same field, looked
    // up again in the current dialog.
    menu->Dialog()->Find("Room password")->GetComponent<InputField>()->SetValue("harbour-pass");
    Tap(menu->Dialog(), "JOIN ROOM");
    ASSERT_TRUE(RunUntil([&] { return host && Engine::CurrentScene() == "Battle"; }))
        << ::testing::PrintToString(messages);
    EXPECT_EQ(GameSession::Current().ticket->localSlot, PlayerSlot::Two);
    EXPECT_EQ(GameSession::Current().ticket->sessionId, code);
    EXPECT_EQ(host->opponentName, "Menu Mira");
    EXPECT_EQ(SaveService::Data().lastMatchType, 0);
}

}  // namespace
}  // namespace keelwright

#endif
