/*
 * Tests the application around the battles: start-up, scenes, music, online settings, the network
 * pump and the lifetime of the shared services. Most cases reset the app, start it through
 * Initialize or the Boot scene, run some frames and then read the static entry points. Those entry
 * points share state across the process, so the tests put back the volume, the environment
 * variable and the subscriptions they change. The last cases show that the entry points read from
 * the GameServices object that is current, and that an inner one hides the outer only while it
 * lives.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "assetsgen/AudioService.h"
#include "network/NetworkRunner.h"
#include "core/NetworkSettings.h"
#include "engine/TestSupport.h"
#include "engine/AudioDevice.h"
#include "network/INetTransport.h"
#include "match/GameSession.h"
#include "profile/SaveService.h"
#include "ui/GameServices.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "network/FirebaseBattle.h"
#include "network/FirebaseRooms.h"
#include "network/RoomRecords.h"
#include "ui/screens/BattleScreen.h"
#include "core/ServiceRegistry.h"
#include "support/TestServices.h"

namespace keelwright {
namespace {

class AppTest : public test::EngineTest {
protected:
    int ServicesObjects() {
        int n = 0;
        // The comparison counts as 0 or 1, so the sum is the number of roots with that name.
        for (Node* r : Engine::Roots()) n += r->Name() == "KeelWright Services";
        return n;
    }
};

TEST_F(AppTest, StartUpRunsOnceUntilReset) {
    KeelWrightApp::Reset();
    KeelWrightApp::Initialize();
    // The second call must find the app started and add nothing.
    KeelWrightApp::Initialize();
    EXPECT_EQ(ServicesObjects(), 1);
    ASSERT_NE(KeelWrightApp::Services(), nullptr);
    EXPECT_NE(KeelWrightApp::Services()->GetComponent<NetworkRunnerComponent>(), nullptr);
    EXPECT_NE(KeelWrightApp::Services()->GetComponent<Camera>(), nullptr);
    EXPECT_EQ(Engine::targetFrameRate, 60);
    KeelWrightApp::Reset();
    KeelWrightApp::Initialize();
    // Reset forgets that start-up ran but does not destroy the old services object, so the next
    // start adds a second one beside it.
    EXPECT_EQ(ServicesObjects(), 2);

    // The services object survives a scene change.
    Engine::RegisterScene("Empty", [] {});
    Engine::Open("Empty");
    Frames();
    EXPECT_EQ(ServicesObjects(), 2);
}

TEST_F(AppTest, TheBootSceneStartsUpAndOpensTheMainMenu) {
    KeelWrightApp::Reset();
    RegisterGameScenes();
    Engine::Open("Boot");
    Frames(2);
    EXPECT_TRUE(KeelWrightApp::Ready());
    EXPECT_EQ(Engine::CurrentScene(), "MainMenu");
}

// Start-up's last step: the online settings resource gives private rooms their cloud connection.
TEST_F(AppTest, OnlineSettingsGiveTheRoomsTheirConnection) {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("kw-online-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "KeelWright");
    // Writes the settings and starts the app again with the resource folder pointed at them. The
    // variable is set only around the restart, so later tests do not read this folder.
    auto start = [&](const char* settings) {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before Initialize can read it.
        std::ofstream(root / "KeelWright" / "Online.json") << settings;
        ::setenv("KEELWRIGHT_RESOURCES", root.c_str(), 1);
        KeelWrightApp::Reset();
        KeelWrightApp::Initialize();
        ::unsetenv("KEELWRIGHT_RESOURCES");
    };
    start(R"({"apiKey":"k","databaseURL":"https://kw-app.firebaseio.com/"})");
    ASSERT_TRUE(FirebaseRooms::Configured());
    // The address was given with a slash at its end and must be kept without it.
    EXPECT_EQ(FirebaseRooms::Connection()->Settings->databaseURL, "https://kw-app.firebaseio.com/");
    EXPECT_NE(KeelWrightApp::Services()->GetComponent<CloudRoutinesComponent>(), nullptr);
    RegisterGameScenes();
    MatchTicket room;
    room.kind = OpponentKind::Human;
    room.sessionId = "3FA9C01B2E";
    room.cloudRoom = std::make_shared<OnlineRoom>();
    BattleConfig config;
    auto runtime = BattleScreen::OnlineRuntime()(room, config);
    // The ticket carries a cloud room, so the runtime must be the Firebase one and not merely some
    // runtime.
    EXPECT_NE(dynamic_cast<FirebaseBattle*>(runtime.get()), nullptr);
    // The battle is let go before the next start changes the connection settings.
    runtime.reset();

    // Plain http is refused. The first start's connection must go too: were it kept, Configured
    // would still be true and the same ticket would still get a runtime.
    start(R"({"apiKey":"k","databaseURL":"http://kw-app.firebaseio.com"})");
    EXPECT_FALSE(FirebaseRooms::Configured());
    EXPECT_EQ(BattleScreen::OnlineRuntime()(room, config), nullptr);
    std::string status;
    // The status is read right after the call with no frame between, so the refusal must come
    // through the callback before Host returns.
    FirebaseRooms::Host(0, false, false, nullptr, nullptr, [&](const std::string& s) { status = s; });
    EXPECT_EQ(status, "Online rooms are unavailable.");
    std::filesystem::remove_all(root);
}

// The loudest sample of the next `seconds` of what the audio device would play.
float RecordedPeak(float seconds) {
    // The buffer holds two samples for each frame, left and right, while Pull counts frames. At a
    // rate of 48000, half a second is 24000 frames and 48000 floats, and Pull is asked for 48000 /
    // 2 = 24000.
    std::vector<float> stereo(size_t(seconds * float(AudioDevice::SampleRate())) * 2);
    AudioDevice::Pull(stereo.data(), int(stereo.size() / 2));
    float peak = 0.0f;
    for (float v : stereo) peak = std::max(peak, std::abs(v));
    return peak;
}

TEST_F(AppTest, MenuMusicIsHeardAtTheSavedVolumeAndFollowsIt) {
    KeelWrightApp::Reset();
    RegisterGameScenes();
    Engine::Open("Boot");
    Frames(2);
    ASSERT_NE(KeelWrightApp::AudioObject(), nullptr);
    ASSERT_NE(AudioService::Instance(), nullptr);
    // This is a reference to the live save, so writing the volume here is what the profile screen
    // does. The old value is kept to be put back at the end.
    SaveData& save = SaveService::Data();
    const float savedMusic = save.musicVolume;
    save.musicVolume = 0.6f;

    // The fade-in runs on the frames alone: nothing but the app calls Update.
    Frames(45);
    EXPECT_EQ(AudioService::Instance()->Track(), MusicTrack::Menu);
    // The mix is the fade level alone: it reaches 1 although the saved volume is 0.6.
    EXPECT_FLOAT_EQ(AudioService::Instance()->Mix(AudioService::Instance()->ActiveMusic()), 1.0f);
    EXPECT_GT(RecordedPeak(0.5f), 0.05f);

    // The profile screen only writes the save; the music follows at the next frame.
    save.musicVolume = 0.0f;
    Frames(1);
    // Exact zero is meant: at volume 0 each sample must be silent, not just quiet.
    EXPECT_EQ(RecordedPeak(0.5f), 0.0f);
    save.musicVolume = 0.3f;
    Frames(1);
    EXPECT_GT(RecordedPeak(0.5f), 0.02f);

    // A second start-up keeps one audio object, so the fade does not run twice as fast.
    KeelWrightApp::Reset();
    KeelWrightApp::Initialize();
    int audioObjects = 0;
    for (Node* r : Engine::Roots()) audioObjects += r->Name() == "KeelWright Audio";
    EXPECT_EQ(audioObjects, 1);
    save.musicVolume = savedMusic;
    // Stopping without a fade, then running a frame, keeps this track from sounding into the next
    // test.
    AudioService::Instance()->StopMusic(0.0f);
    Frames(1);
}

TEST_F(AppTest, TheMenuMusicPlaysOnAcrossTheMenuProfileAndDeckScreens) {
    KeelWrightApp::Reset();
    RegisterGameScenes();
    Engine::Open("Boot");
    Frames(2);
    Engine::Open(std::string(SceneNames::MainMenu));
    Frames(45);
    // The reference is held across all the scene changes below, so the audio service must outlive
    // the scenes.
    AudioService& audio = *AudioService::Instance();
    ASSERT_EQ(audio.Track(), MusicTrack::Menu);
    // Remembers which source plays. The track name alone would not show a restart, since the same
    // track could begin again on the other source.
    const int32_t playing = audio.ActiveMusic();
    for (std::string_view scene : {SceneNames::Profile, SceneNames::MainMenu, SceneNames::DeckAndShop,
                                   SceneNames::MainMenu}) {
        SCOPED_TRACE(scene);
        Engine::Open(std::string(scene));
        Frames(3);
        EXPECT_EQ(audio.Track(), MusicTrack::Menu);
        EXPECT_EQ(audio.ActiveMusic(), playing);  // a new request would cross-fade to the other source
        EXPECT_FLOAT_EQ(audio.Mix(playing), 1.0f);
    }
    audio.StopMusic(0.0f);
    Frames(1);
}

TEST(ProfileOption, SelectsTheSaveFileOnlyForAValidName) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> file;
    };
    // A name may have up to 24 characters: the case with 24 gives a file and the one with 25 gives
    // none. Dots, slashes, spaces and an empty name are refused, so the option cannot lead to a
    // file in another folder.
    const Case cases[] = {
        {{"kw", "-keelwright-profile", "player_2"}, "keelwright_player_2.json"},
        {{"kw", "--keelwright-profile", "a-b"}, "keelwright_a-b.json"},
        {{"kw", "-keelwright-profile", std::string(24, 'x')}, "keelwright_" + std::string(24, 'x') + ".json"},
        {{"kw", "-keelwright-profile", std::string(25, 'x')}, std::nullopt},
        {{"kw", "-keelwright-profile", "two words"}, std::nullopt},
        {{"kw", "-keelwright-profile", "a.b"}, std::nullopt},
        {{"kw", "-keelwright-profile", "../x"}, std::nullopt},
        {{"kw", "-keelwright-profile", ""}, std::nullopt},
        {{"kw", "-keelwright-profile"}, std::nullopt},
        {{"kw", "-keelwright-profile", "bad!", "-keelwright-profile", "good"}, std::nullopt},  // the first counts
        {{"kw", "player_2"}, std::nullopt},
    };
    // Reading back() needs a list that is not empty, which holds because each case starts with the
    // program name.
    for (const auto& c : cases) EXPECT_EQ(KeelWrightApp::ProfileSaveFile(c.args), c.file) << c.args.back();
}

TEST(ServerAddress, IsTrimmedAndMustBeASecureSocket) {
    const std::string def(NetworkSettings::DefaultServerUrl);
    EXPECT_TRUE(def.starts_with("wss://"));
    EXPECT_TRUE(def.ends_with("/keel-ranked/keelwright"));
    struct Case {
        const char* env;
        std::string want;
    };
    // Blank input falls back to the default, as does an address that is refused. Plain ws is
    // accepted for this machine and the local network only, and an address with a user name and
    // password is refused even with wss.
    const Case cases[] = {
        {nullptr, def},
        {"", def},
        {"  \t ", def},
        {"  wss://example.org/keel-ranked/keelwright  ", "wss://example.org/keel-ranked/keelwright"},
        {"ws://127.0.0.1:8080/keel", "ws://127.0.0.1:8080/keel"},
        {"ws://localhost:9000", "ws://localhost:9000"},
        {"ws://192.168.1.20:9000/x", "ws://192.168.1.20:9000/x"},
        {"ws://example.org/keel", def},  // plain text to a public host
        {"http://example.org", def},
        {"wss://user:pw@example.org", def},
        {"wss://", def},
        {"example.org", def},
    };
    // Streaming a null char pointer is undefined, so the message uses a word in its place.
    for (const auto& c : cases) EXPECT_EQ(NetworkSettings::ResolveServerUrl(c.env), c.want) << (c.env ? c.env : "null");
}

// Does nothing but note its id when pumped, which turns the order of calls into a list to compare.
// The list belongs to the test and must outlive the transport.
struct CountingTransport : INetTransport {
    std::vector<int>* order;
    int id;
    CountingTransport(std::vector<int>* o, int i) : order(o), id(i) {}
    bool IsConnected() const override { return true; }
    void Connect(const std::string&) override {}
    void Send(const NetMessage&) override {}
    void Close() override {}
    void Pump() override { order->push_back(id); }
};

TEST(NetworkRunner, PumpsBackwardsThenTicks) {
    std::vector<int> order;
    CountingTransport a(&order, 1), b(&order, 2);
    NetworkRunner::Register(&a);
    NetworkRunner::Register(&b);
    // Registering the same transport again must not add it twice, or it would be pumped twice in a
    // tick.
    NetworkRunner::Register(&a);
    EXPECT_EQ(NetworkRunner::Transports().size(), 2u);
    float ticked = -1;
    // The address of this variable identifies the subscriber; its value is not used.
    const int key = 0;
    // Removing a key that has no subscription must do no harm.
    NetworkRunner::Ticked().Unsubscribe(&key);
    NetworkRunner::Ticked().Subscribe(&key, [&](float dt) {
        ticked = dt;
        order.push_back(0);
    });
    // Replaces the handler under the same key. If the old one stayed, the list would end in two
    // zeros.
    NetworkRunner::Ticked().Unsubscribe(&key);
    NetworkRunner::Ticked().Subscribe(&key, [&](float dt) {
        ticked = dt;
        order.push_back(0);
    });
    NetworkRunner::Tick(0.016f);
    // The transport registered last (2) is pumped first, then 1, and the handler's 0 comes after
    // both.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));  // subscribed exactly once
    EXPECT_FLOAT_EQ(ticked, 0.016f);
    CountingTransport unknown(&order, 3);
    // This one was never registered, so removing it must leave the list as it is.
    NetworkRunner::Unregister(&unknown);
    NetworkRunner::Unregister(&a);
    NetworkRunner::Unregister(&b);
    EXPECT_TRUE(NetworkRunner::Transports().empty());
    // The handler refers to local variables, so it must be gone before the test returns; a later
    // tick would write to dead ones.
    NetworkRunner::Ticked().Unsubscribe(&key);
}

TEST(GameServicesTest, TheSessionIsTheAppsMatchAndResetForgetsIt) {
    GameServices& services = KeelWrightApp::Game();
    EXPECT_EQ(&GameSession::Current(), &services.match);
    services.match.ticket = MatchTicket{};
    services.match.config = BattleConfig{};
    services.match.lastResult = MatchResult{};
    services.match.returnScene = "CampaignMap";
    // Loads the profile, so the last check shows that Reset unloaded it and not that it was never
    // loaded.
    SaveService::Data();
    services.Reset();
    EXPECT_FALSE(services.match.HasMatch());
    EXPECT_FALSE(services.match.lastResult.has_value());
    EXPECT_EQ(services.match.ReturnTo(), "MainMenu");
    EXPECT_FALSE(SaveService::IsLoaded());
}

// A GameServices owns what the static entry points read while it lives: the app's object is it, the
// profile and the match are its own, and the services before it are back untouched when it goes.
TEST_F(AppTest, AGameServicesOwnsWhatTheEntryPointsRead) {
    SaveService::Data().playerName = "Outer";
    GameServices& outer = KeelWrightApp::Game();
    outer.match.returnScene = "CampaignMap";
    {
        // Declared before the services, so it is destroyed after them and the data folder is still
        // there while they close.
        test::TestDataFolder folder{"kw-own-services"};
        GameServices mine;
        EXPECT_EQ(&KeelWrightApp::Game(), &mine);
        EXPECT_EQ(&GameSession::Current(), &mine.match);
        EXPECT_EQ(&ServiceRegistry::Current(), &mine.Instances());
        EXPECT_FALSE(SaveService::IsLoaded());
        // The first read loads a fresh profile from the new folder, so the name is the default and
        // not Outer.
        EXPECT_EQ(SaveService::Data().playerName, "Captain");
        SaveService::Data().playerName = "Inner";
        mine.Network().ServerUrl = "wss://inner.example/";
        EXPECT_EQ(NetworkSettings::Current().ServerUrl, "wss://inner.example/");
        EXPECT_FALSE(KeelWrightApp::Ready());
    }
    // From here the inner object is gone. Neither the name nor the address set inside the block
    // may show in the outer services.
    EXPECT_EQ(&KeelWrightApp::Game(), &outer);
    EXPECT_EQ(&GameSession::Current(), &outer.match);
    EXPECT_EQ(GameSession::Current().ReturnTo(), "CampaignMap");
    EXPECT_EQ(SaveService::Data().playerName, "Outer");
    EXPECT_EQ(NetworkSettings::Current().ServerUrl, "");
}

}  // namespace
}  // namespace keelwright
