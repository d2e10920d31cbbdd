#include "ui/KeelWrightApp.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "assetsgen/AudioService.h"
#include "assetsgen/DeviceAudioOutput.h"
#include "content/ContentDatabase.h"
#include "core/PreferenceStore.h"
#include "engine/AudioDevice.h"
#include "engine/Clipboard.h"
#include "engine/CurlCloudHttp.h"
#include "websocket/WebSocketTransport.h"
#include "engine/Http.h"
#include "network/FirebaseBattle.h"
#include "network/FirebaseRooms.h"
#include "network/MatchmakingService.h"
#include "network/ShareRoomInvite.h"
#include "core/ResourceFolder.h"
#include "core/Log.h"
#include "profile/SaveService.h"
#include "profile/SaveStorage.h"
#include "core/GameConstants.h"
#include "network/NetworkRunner.h"
#include "core/NetworkSettings.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "ui/GameServices.h"
#include "ui/Locale.h"
#include "core/ServiceRegistry.h"

namespace keelwright {

// What start-up made and remembers, owned by the installed services.
struct AppState {
    GameServices* game = nullptr;
    std::unique_ptr<GameServices> ownGame;  // made over the instances when no GameServices was
    bool ready = false;
    std::vector<std::string> args;
    std::optional<std::string> profileFile;
    std::weak_ptr<Node> services;
    std::weak_ptr<Node> audio;
    // The sound card's output (once per set of services) and the cloud's HTTP client.
    std::unique_ptr<DeviceAudioOutput> output;
    std::unique_ptr<CurlCloudHttp> cloudHttp;
};

namespace {

AppState& App() { return ServiceRegistry::Ensure(ServiceRegistry::Current().app); }

// With no stored language, a desktop follows the user's locale: "he…" means Hebrew.
std::string DefaultLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        const std::string_view value(v);
        return value.substr(0, 2) == "he" || value.substr(0, 2) == "iw" ? "he" : "en";
    }
    return "en";
}

bool ValidProfileName(std::string_view v) {
    if (v.empty() || v.size() > 24) return false;
    for (char c : v)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}
}  // namespace

void KeelWrightApp::SetCommandLine(std::vector<std::string> args) { App().args = std::move(args); }

bool KeelWrightApp::Ready() { return App().ready; }

std::optional<std::string> KeelWrightApp::SelectedSaveFile() { return App().profileFile; }

std::optional<std::string> KeelWrightApp::ProfileSaveFile(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "-keelwright-profile" && args[i] != "--keelwright-profile") continue;
        if (i + 1 < args.size() && ValidProfileName(args[i + 1])) return "keelwright_" + args[i + 1] + ".json";
        return std::nullopt;  // only the first option counts
    }
    return std::nullopt;
}

GameServices& KeelWrightApp::Game() {
    AppState& app = App();
    if (!app.game) {
        app.ownGame.reset(new GameServices(GameServices::Over{}));
        app.game = app.ownGame.get();
    }
    return *app.game;
}

void KeelWrightApp::Adopt(GameServices& services) { App().game = &services; }

bool KeelWrightApp::RankedServerConfigured() { return !NetworkSettings::Current().ServerUrl.empty(); }

Node* KeelWrightApp::Services() {
    auto s = App().services.lock();
    return s && !s->Destroyed() ? s.get() : nullptr;
}

Node* KeelWrightApp::AudioObject() {
    auto a = App().audio.lock();
    return a && !a->Destroyed() ? a.get() : nullptr;
}

void KeelWrightApp::Initialize() {
    AppState& app = App();
    if (app.ready) return;
    app.ready = true;
    Game();

    Engine::targetFrameRate = 60;
    Engine::runInBackground = true;

    // The language lives in the preference store; its table is a packed resource.
    Locale::Backend locale;
    locale.getPreference = [](std::string_view key) -> std::optional<std::string> {
        if (!PreferenceStore::HasKey(key)) return key == Locale::Preference ? std::optional(DefaultLanguage()) : std::nullopt;
        return PreferenceStore::GetString(key);
    };
    locale.setPreferenceAndSave = [](std::string_view key, const std::string& value) {
        PreferenceStore::SetString(key, value);
        PreferenceStore::Save();
    };
    locale.readTable = [] {
        const std::string name = std::string(Locale::Assets) + "Hebrew";
        auto table = Resources::ReadText(name);
        if (!table) Log::Warning("[Resources] " + (Resources::Root() / (name + ".txt")).string() + " is missing");
        return table;
    };
    Locale::SetBackend(std::move(locale));

    ContentDatabase::Load();

    app.profileFile = ProfileSaveFile(app.args);
    if (app.profileFile) SaveService::SetStorage(std::make_unique<FileSaveStorage>(*app.profileFile));
    SaveService::Load();

    // The sound card once (silence when there is none), then the service on it.
    std::unique_ptr<DeviceAudioOutput>& output = app.output;
    if (!output) {
        // Headless runs (screenshots, tests) make no sound.
        if (!AudioDevice::IsOpen()) {
            if (Engine::Headless())
                AudioDevice::UseSilentBackend();
            else
                AudioDevice::Open();
        }
        output = std::make_unique<DeviceAudioOutput>();
        AudioService::SetOutput(output.get());
    }
    // The player's volumes are read from the save whenever they are applied, so a change of the
    // settings is heard at the next frame.
    AudioService::SetVolumeSource([] {
        const SaveData& data = SaveService::Data();
        return AudioVolumes{data.sfxVolume, data.musicVolume};
    });
    AudioService::EnsureExists().ApplyVolumes();
    if (!AudioObject()) {
        Node::Ptr audio = Engine::CreateObject("KeelWright Audio");
        audio->AddComponent<AudioServiceComponent>();
        Engine::DontDestroyOnLoad(audio);
        app.audio = audio;
    }

    Node::Ptr services = Engine::CreateObject("KeelWright Services");
    services->AddComponent<NetworkRunnerComponent>();
    services->AddComponent<AudioListener>();
    services->AddComponent<Camera>();
    Engine::DontDestroyOnLoad(services);
    app.services = services;

    // Matchmaking advances on the network pump (subscribed exactly once).
    MatchmakingService::HookTicks();

    NetworkSettings::Current().ServerUrl = NetworkSettings::ResolveServerUrl(std::getenv("KEELWRIGHT_SERVER"));
    const char* serverCa = std::getenv("KEELWRIGHT_SERVER_CA");
    NetworkSettings::Current().ServerCaFile = serverCa ? serverCa : "";
    MatchmakingService::NewTransport() = [] { return std::make_shared<WebSocketTransport>(NetworkSettings::Current().ServerCaFile); };

    // Private rooms and the cloud connection; their step routines run on the services object.
    if (!app.cloudHttp) app.cloudHttp = std::make_unique<CurlCloudHttp>();
    FirebaseRooms::SetLaunchArguments(app.args);
    FirebaseRooms::Initialize(*app.cloudHttp);
    const ResourceFolder::Text online = ResourceFolder::ReadText(FirebaseConnection::SettingsResource, ".json");
    ShareRoomInvite::LoadPage(online.status == ResourceFolder::Status::Found ? std::optional<std::string>(online.text)
                                                                             : std::nullopt);
    ShareRoomInvite::Clipboard() = [](const std::string& text) { return Clipboard::SetText(text); };
    services->AddComponent<CloudRoutinesComponent>();
}

void KeelWrightApp::Open(std::string_view scene) { Engine::Open(std::string(scene)); }

void KeelWrightApp::Reset() { App().ready = false; }

void NetworkRunnerComponent::Update(float dt) { NetworkRunner::Tick(dt); }

void CloudRoutinesComponent::Update(float) {
    // Only the services object of the last start-up drives the rooms (once a frame).
    if (KeelWrightApp::Services() != &GetNode()) return;
    if (RoomClient* rooms = FirebaseRooms::Client()) rooms->Tick();
}

void CloudRoutinesComponent::OnDestroy() {
    // At quit (the battle screen has already been disposed): give back claimed seats, clear hosted
    // rooms and listings and retire ended battles, for at most a few seconds.
    if (KeelWrightApp::Services() != &GetNode()) return;
    RoomClient* rooms = FirebaseRooms::Client();
    if (!rooms || !rooms->Connection()) return;
    rooms->Shutdown();
    FirebaseBattle::RetireAtOnce();
    StepRunner& routines = rooms->Connection()->Routines();
    for (int i = 0; i < 600 && routines.Running() > 0; ++i) {  // about three seconds
        Http::Poll();
        routines.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (routines.Running() > 0) Log::Warning("[Cloud] quit before every room was cleared");
    routines.StopAll();  // nothing of theirs outlives the HTTP layer
}

void AudioServiceComponent::Update(float dt) {
    if (AudioService* audio = AudioService::Instance()) audio->Update(dt);
}

void Camera::Awake() { Engine::clearColor = clearColor; }

void BootScreen::Start() {
    KeelWrightApp::Initialize();
    KeelWrightApp::Open(SceneNames::MainMenu);
}

}  // namespace keelwright
