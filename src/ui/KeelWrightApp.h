#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Node.h"

namespace keelwright {

// One-time process start-up and scene switching.
class GameServices;

class KeelWrightApp {
public:
    // The app's services object: the GameServices whose instances are installed (main's, or a
    // test's), or else one made over the installed instances.
    static GameServices& Game();

    // Runs start-up once per set of services (again after Reset). Every code-built screen calls it
    // when it wakes, so any scene can be opened first.
    static void Initialize();
    static void Open(std::string_view scene);
    static void Reset();
    static bool Ready();

    // The process's arguments (the profile option is read from them).
    static void SetCommandLine(std::vector<std::string> args);
    // The save file for the profile option: "keelwright_" + name + ".json" when the first
    // "-keelwright-profile" (or "--keelwright-profile") is followed by 1 to 24 letters, digits, '_'
    // or '-'; nullopt otherwise.
    static std::optional<std::string> ProfileSaveFile(const std::vector<std::string>& args);
    static std::optional<std::string> SelectedSaveFile();
    // True when a ranked server address is configured.
    static bool RankedServerConfigured();
    // The persistent "KeelWright Services" object of the last start-up.
    static Node* Services();
    // The persistent "KeelWright Audio" object that runs the audio service's per-frame update.
    static Node* AudioObject();

private:
    friend class GameServices;
    // A GameServices made with its own instances becomes the app's object of those instances.
    static void Adopt(GameServices& services);
};

// The per-frame pump of the services object: NetworkRunner::Tick with the unscaled frame time.
class NetworkRunnerComponent : public Component {
public:
    void Update(float dt) override;
};

// Advances the cloud connection's step routines once a frame, and clears rooms at quit.
class CloudRoutinesComponent : public Component {
public:
    void Update(float dt) override;
    void OnDestroy() override;
};

// Runs AudioService::Update once per frame with the unscaled frame time (music fades, volume changes).
class AudioServiceComponent : public Component {
public:
    void Update(float dt) override;
};

// The listener that positional sounds are heard from (the audio service attaches to it).
class AudioListener : public Component {};

// The services object's camera: orthographic, draws no layers, clears to a solid colour.
class Camera : public Component {
public:
    bool orthographic = true;
    unsigned cullingMask = 0;
    Color clearColor{0.025f, 0.07f, 0.1f, 1};
    void Awake() override;
};

// The first scene: start-up, then the main menu.
class BootScreen : public Component {
public:
    void Start() override;
};

}  // namespace keelwright
