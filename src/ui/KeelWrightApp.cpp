#include "ui/KeelWrightApp.h"

#include <cstdlib>

#include "assetsgen/AudioService.h"
#include "assetsgen/DeviceAudioOutput.h"
#include "content/ContentDatabase.h"
#include "core/Clock.h"
#include "core/PreferenceStore.h"
#include "engine/AudioDevice.h"
#include "profile/SaveService.h"
#include "profile/SaveStorage.h"
#include "core/GameConstants.h"
#include "network/NetworkRunner.h"
#include "core/NetworkSettings.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "ui/GameServices.h"
#include "ui/Locale.h"

namespace keelwright {

namespace {
bool ValidProfileName(std::string_view v) {
    if (v.empty() || v.size() > 24) return false;
    for (char c : v)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}
}  // namespace

void KeelWrightApp::SetCommandLine(std::vector<std::string> args) { _args = std::move(args); }

std::optional<std::string> KeelWrightApp::ProfileSaveFile(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "-keelwright-profile" && args[i] != "--keelwright-profile") continue;
        if (i + 1 < args.size() && ValidProfileName(args[i + 1])) return "keelwright_" + args[i + 1] + ".json";
        return std::nullopt;  // only the first option counts
    }
    return std::nullopt;
}

GameServices& KeelWrightApp::Game() {
    static GameServices services;
    return services;
}

bool KeelWrightApp::RankedServerConfigured() { return !NetworkSettings::ServerUrl.empty(); }

Node* KeelWrightApp::Services() {
    auto s = _services.lock();
    return s && !s->Destroyed() ? s.get() : nullptr;
}

Node* KeelWrightApp::AudioObject() {
    auto a = _audio.lock();
    return a && !a->Destroyed() ? a.get() : nullptr;
}

void KeelWrightApp::Initialize() {
    if (_ready) return;
    _ready = true;
    Game();

    Engine::targetFrameRate = 60;
    Engine::runInBackground = true;

    // The language lives in the preference store; its table is a packed resource.
    Locale::Backend locale;
    locale.getPreference = [](std::string_view key) -> std::optional<std::string> {
        if (!PreferenceStore::HasKey(key)) return std::nullopt;
        return PreferenceStore::GetString(key);
    };
    locale.setPreferenceAndSave = [](std::string_view key, const std::string& value) {
        PreferenceStore::SetString(key, value);
        PreferenceStore::Save();
    };
    locale.readTable = [] { return Resources::ReadText(std::string(Locale::Assets) + "Hebrew"); };
    Locale::SetBackend(std::move(locale));

    ContentDatabase::Load();

    _profileFile = ProfileSaveFile(_args);
    if (_profileFile) SaveService::SetStorage(std::make_unique<FileSaveStorage>(*_profileFile));
    SaveService::Load();

    // The sound card once per process (silence when there is none), then the service on it.
    static std::unique_ptr<DeviceAudioOutput> output;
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
        _audio = audio;
    }

    Node::Ptr services = Engine::CreateObject("KeelWright Services");
    services->AddComponent<NetworkRunnerComponent>();
    services->AddComponent<AudioListener>();
    services->AddComponent<Camera>();
    Engine::DontDestroyOnLoad(services);
    _services = services;

    NetworkSettings::ServerUrl = NetworkSettings::ResolveServerUrl(std::getenv("KEELWRIGHT_SERVER"));
}

void KeelWrightApp::Open(std::string_view scene) { Engine::Open(std::string(scene)); }

void KeelWrightApp::Reset() { _ready = false; }

void NetworkRunnerComponent::Update() { NetworkRunner::Tick(Clock::UnscaledDeltaTime()); }

void AudioServiceComponent::Update() {
    if (AudioService* audio = AudioService::Instance()) audio->Update(Clock::UnscaledDeltaTime());
}

void Camera::Awake() { Engine::clearColor = clearColor; }

void BootScreen::Start() {
    KeelWrightApp::Initialize();
    KeelWrightApp::Open(SceneNames::MainMenu);
}

}  // namespace keelwright
