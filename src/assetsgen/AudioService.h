#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "assetsgen/AudioOutput.h"

namespace keelwright {

// Recorded sounds that replace synthesised ones. Read once per process through the installed loader
// (the platform layer reads the packed resource "KeelWright/AudioPack").
class AudioPack {
public:
    struct SfxEntry {
        Sfx sfx;
        ClipPtr clip;
    };
    struct MusicEntry {
        MusicTrack track;
        ClipPtr clip;
    };
    std::vector<SfxEntry> sfx;
    std::vector<MusicEntry> music;

    // The clip of the first entry with that value that has one.
    ClipPtr Get(Sfx value) const;
    ClipPtr Get(MusicTrack value) const;

    using Loader = std::function<std::unique_ptr<AudioPack>()>;
    static const AudioPack* Active();
    // Installs the loader and forgets any loaded pack.
    static void SetLoader(Loader loader);
};

struct AudioVolumes {
    float sfx = 1.0f;
    float music = 1.0f;
};

// The one persistent sound player: 12 effect voices used in rotation and two looping music sources
// that cross-fade.
class AudioService {
public:
    static constexpr int VoiceCount = 12;

    explicit AudioService(IAudioOutput& output);
    ~AudioService();

    // The single service, or none.
    static AudioService* Instance();
    // Creates the service on the installed output (silence when none is installed).
    static AudioService& EnsureExists();
    static void Destroy();
    // The output the service is created on; the caller keeps it alive until Destroy.
    static void SetOutput(IAudioOutput* output);
    // Where the player's volume settings are read. The music follows a change of the source at the
    // next Update even when nobody calls ApplyVolumes.
    static void SetVolumeSource(std::function<AudioVolumes()> source);
    // Optional recorded music, by resource name ("KeelWright/Music/Menu").
    static void SetMusicLoader(std::function<ClipPtr(const std::string& resource)> loader);

    void Play(Sfx sfx, float volume = 1.0f, float pitch = 1.0f, FxStyle style = FxStyle::Standard,
              ArenaTheme arena = ArenaTheme::Lagoon);
    void PlayVaried(Sfx sfx, float volume = 1.0f, float pitchSpread = 0.08f);
    void PlayMusic(MusicTrack track, std::optional<ArenaTheme> theme = std::nullopt);
    void StopMusic(float fadeSeconds = 0.5f);
    void ApplyVolumes();
    // Per frame, with the unscaled frame time: moves the cross-fade and follows the volume source.
    void Update(float dt);

    // Uniform in [lo, hi], from an unseeded source that touches no game generator.
    float Random(float lo, float hi);

    // State, for the settings screen and tests.
    IAudioVoice& Voice(int i) { return *_voices[size_t(i)]; }
    IAudioVoice& MusicSource(int i) { return *_music[size_t(i)]; }
    float Mix(int i) const { return _mix[size_t(i)]; }
    int ActiveMusic() const { return _activeMusic; }
    MusicTrack Track() const { return _track; }
    float FadeRate() const { return _fadeRate; }

private:
    AudioVolumes Volumes() const;

    std::vector<std::unique_ptr<IAudioVoice>> _voices;
    std::array<std::unique_ptr<IAudioVoice>, 2> _music;
    std::array<float, 2> _mix{0.0f, 0.0f};
    float _appliedMusicVolume = -1.0f;  // the music volume of the last ApplyVolumes
    MusicTrack _track = MusicTrack::None;
    std::optional<ArenaTheme> _theme;
    int32_t _activeMusic = -1;
    uint32_t _voice = 0;  // unsigned: the rotation keeps working past 2^31 plays
    float _fadeRate = 2.0f;
    std::minstd_rand _random;
};

// The entry point of every screen; each call does nothing while no service exists.
class Audio {
public:
    static void Play(Sfx sfx, float volume = 1.0f, float pitch = 1.0f);
    static void PlayVaried(Sfx sfx, float volume = 1.0f, float spread = 0.08f);
    static void Combat(Sfx sfx, FxStyle style, ArenaTheme arena, float volume = 1.0f);
    static void Music(MusicTrack track, std::optional<ArenaTheme> theme = std::nullopt);
    static void StopMusic(float fade = 0.5f);
};

}  // namespace keelwright
