/*
 * Plays effects on voices taken in turn and music on a pair of cross-fading sources, using a
 * packed clip where there is one and synthesised sound otherwise. PlayMusic and StopMusic only
 * choose the active source and the fade speed; Update must then run each frame to move the mixes,
 * silence the outgoing source and pick up volume changes. The service, its output, loaders and
 * volume source live in one AudioState, and Audio forwards to the service if it exists. The output
 * has to be installed before EnsureExists creates the service.
 */
#include "assetsgen/AudioService.h"

#include <algorithm>
#include <cmath>

#include "core/ServiceRegistry.h"

namespace keelwright {

// The service, its output and the packed sounds, owned by the installed services.
struct AudioState {
    std::unique_ptr<AudioService> instance;
    // Not owned; while it is null, a new service uses `silent`.
    IAudioOutput* output = nullptr;
    SilentAudioOutput silent;
    std::function<AudioVolumes()> volumes;
    std::function<ClipPtr(const std::string&)> musicLoader;
    AudioPack::Loader packLoader;
    std::unique_ptr<AudioPack> pack;
    // Tells "not tried yet" from "tried and got nothing", which a null pack alone cannot.
    bool packTried = false;
};

namespace {

AudioState& State() { return ServiceRegistry::Ensure(ServiceRegistry::Current().audio); }

}  // namespace

// ---- AudioPack ----

ClipPtr AudioPack::Get(Sfx value) const {
    // An entry whose clip failed to load is passed over, so a later duplicate with a clip can
    // still supply the sound.
    for (const SfxEntry& e : sfx)
        if (e.sfx == value && e.clip) return e.clip;
    return nullptr;
}

ClipPtr AudioPack::Get(MusicTrack value) const {
    for (const MusicEntry& e : music)
        if (e.track == value && e.clip) return e.clip;
    return nullptr;
}

const AudioPack* AudioPack::Active() {
    AudioState& s = State();
    if (!s.packTried) {
        // Set before the loader runs, so a loader that returns null or throws is not called again
        // for each sound.
        s.packTried = true;
        if (s.packLoader) s.pack = s.packLoader();
    }
    return s.pack.get();
}

void AudioPack::SetLoader(Loader loader) {
    AudioState& s = State();
    s.packLoader = std::move(loader);
    // This destroys the loaded pack, so a pointer obtained earlier from Active() must not be used
    // after this call.
    s.pack.reset();
    s.packTried = false;
}

// ---- AudioService ----

AudioService::AudioService(IAudioOutput& output) : _random(std::random_device{}()) {
    for (int i = 0; i < VoiceCount; ++i) {
        auto voice = output.CreateVoice();
        voice->SetLoop(false);
        _voices.push_back(std::move(voice));
    }
    for (auto& source : _music) {
        source = output.CreateVoice();
        source->SetLoop(true);
    }
    // Both mixes are still 0, so the music sources start silent, and the current setting is
    // recorded for Update to compare with.
    ApplyVolumes();
}

AudioService::~AudioService() {
    for (auto& v : _voices) v->Stop();
    for (auto& m : _music) m->Stop();
}

AudioService* AudioService::Instance() { return State().instance.get(); }

AudioService& AudioService::EnsureExists() {
    AudioState& s = State();
    // The output is read only at this moment; a later SetOutput has no effect until Destroy and
    // another EnsureExists.
    if (!s.instance) s.instance = std::make_unique<AudioService>(s.output ? *s.output : s.silent);
    return *s.instance;
}

void AudioService::Destroy() { State().instance.reset(); }

void AudioService::SetOutput(IAudioOutput* output) { State().output = output; }

void AudioService::SetVolumeSource(std::function<AudioVolumes()> source) { State().volumes = std::move(source); }

void AudioService::SetMusicLoader(std::function<ClipPtr(const std::string&)> loader) {
    State().musicLoader = std::move(loader);
}

AudioVolumes AudioService::Volumes() const {
    const auto& source = State().volumes;
    AudioVolumes v = source ? source() : AudioVolumes{};
    // Settings come from the save file: keep them to 0..1 whatever it holds.
    v.sfx = std::isfinite(v.sfx) ? std::clamp(v.sfx, 0.0f, 1.0f) : 1.0f;
    // The finite test comes first because std::clamp passes NaN through. A NaN or infinite setting
    // becomes full volume.
    v.music = std::isfinite(v.music) ? std::clamp(v.music, 0.0f, 1.0f) : 1.0f;
    return v;
}

float AudioService::Random(float lo, float hi) {
    // The distribution requires lo <= hi; PlayVaried meets this by taking the absolute value of
    // its spread.
    std::uniform_real_distribution<float> d(lo, hi);
    return d(_random);
}

void AudioService::Play(Sfx sfx, float volume, float pitch, FxStyle style, ArenaTheme arena) {
    // The voices form a ring: the 13th effect takes the first voice again and cuts off whatever it
    // is still playing.
    IAudioVoice& voice = *_voices[_voice % VoiceCount];
    ++_voice;
    voice.Stop();
    voice.SetPitch(pitch);
    ClipPtr clip;
    if (const AudioPack* pack = AudioPack::Active()) clip = pack->Get(sfx);
    if (!clip) clip = ProceduralAudio::Generate(sfx, style, arena);
    // The product is limited, so a setting of 0.5 with a volume of 3 gives 1, not 1.5. The setting
    // is read once per effect, and a later change does not reach sounds already playing.
    voice.SetVolume(std::clamp(Volumes().sfx * volume, 0.0f, 1.0f));
    voice.Play(std::move(clip));
}

void AudioService::PlayVaried(Sfx sfx, float volume, float pitchSpread) {
    const float spread = std::abs(pitchSpread);
    Play(sfx, volume, 1.0f + Random(-spread, spread));
}

void AudioService::PlayMusic(MusicTrack track, std::optional<ArenaTheme> theme) {
    // Only the battle's music depends on the arena: the menu asked with or without one is the same
    // request, and the playing track goes on.
    if (track != MusicTrack::Battle) theme.reset();
    if (track == MusicTrack::None) {
        StopMusic(0.5f);
        return;
    }
    // A repeated request leaves the music alone only while its source is active and playing.
    // StopMusic clears the active index but keeps the track, so asking for that track during its
    // fade-out starts it again.
    if (track == _track && theme == _theme && _activeMusic >= 0 && _music[size_t(_activeMusic)]->IsPlaying()) return;

    // With no active source both may still be fading out, so the quieter one is reused, where the
    // cut is heard least: mixes of 0.6 and 0.2 pick source 1, and a tie picks source 0.
    int next;
    if (_activeMusic >= 0)
        next = 1 - _activeMusic;
    else
        next = _mix[1] < _mix[0] ? 1 : 0;

    ClipPtr clip;
    if (const AudioPack* pack = AudioPack::Active()) clip = pack->Get(track);
    // Recorded music comes second, after the pack. Battle music is looked up by arena name, Lagoon
    // when none is given, and other tracks by their own name.
    if (!clip && State().musicLoader) {
        const std::string name =
            track == MusicTrack::Battle ? EnumText(theme.value_or(ArenaTheme::Lagoon)) : EnumText(track);
        clip = State().musicLoader("KeelWright/Music/" + name);
    }
    if (!clip) clip = ProceduralAudio::GenerateMusic(track);

    _track = track;
    _theme = theme;
    // Mix units per second: a full cross-fade takes 1 / 1.8, about 0.56 seconds.
    _fadeRate = 1.8f;
    _activeMusic = next;
    _mix[size_t(next)] = 0.0f;
    IAudioVoice& source = *_music[size_t(next)];
    source.SetVolume(0.0f);
    source.SetLoop(true);
    source.Play(std::move(clip));
}

void AudioService::StopMusic(float fadeSeconds) {
    _activeMusic = -1;
    // A negative or NaN fade stops within one frame, like a zero fade.
    const float fade = std::isfinite(fadeSeconds) ? fadeSeconds : 0.0f;
    // The rate is the inverse of the duration, so 0.5 seconds gives 2 per second. The floor of
    // 0.001 prevents a division by zero.
    _fadeRate = 1.0f / std::max(fade, 0.001f);
    // A track that has not begun to fade in has a mix of 0 and stops right away; audible sources
    // are left for Update to fade and stop.
    for (size_t i = 0; i < _music.size(); ++i)
        if (_mix[i] <= 0.0f) _music[i]->Stop();
}

void AudioService::ApplyVolumes() {
    const float music = Volumes().music;
    _appliedMusicVolume = music;
    for (size_t i = 0; i < _music.size(); ++i) _music[i]->SetVolume(music * 0.72f * _mix[i]);
}

void AudioService::Update(float dt) {
    if (!(dt > 0.0f)) dt = 0.0f;
    bool changed = false;
    for (size_t i = 0; i < _music.size(); ++i) {
        const float target = int(i) == _activeMusic ? 1.0f : 0.0f;
        if (_mix[i] != target) {
            const float stepSize = _fadeRate * dt;
            // Landing exactly on the target avoids overshoot and lets the inequality test above
            // end the fade. At rate 1.8 and dt 0.1 the step is 0.18, so a mix of 0.9 goes to 1.
            if (std::abs(target - _mix[i]) <= stepSize)
                _mix[i] = target;
            else
                _mix[i] += target > _mix[i] ? stepSize : -stepSize;
            changed = true;
        }
        if (int(i) != _activeMusic && _mix[i] <= 0.0f && _music[i]->IsPlaying()) _music[i]->Stop();
    }
    if (changed || Volumes().music != _appliedMusicVolume) ApplyVolumes();
}

// ---- Audio ----

void Audio::Play(Sfx sfx, float volume, float pitch) {
    if (AudioService* s = AudioService::Instance()) s->Play(sfx, volume, pitch);
}

void Audio::PlayVaried(Sfx sfx, float volume, float spread) {
    if (AudioService* s = AudioService::Instance()) s->PlayVaried(sfx, volume, spread);
}

void Audio::Combat(Sfx sfx, FxStyle style, ArenaTheme arena, float volume) {
    if (AudioService* s = AudioService::Instance()) s->Play(sfx, volume, s->Random(0.96f, 1.04f), style, arena);
}

void Audio::Music(MusicTrack track, std::optional<ArenaTheme> theme) {
    if (AudioService* s = AudioService::Instance()) s->PlayMusic(track, theme);
}

void Audio::StopMusic(float fade) {
    if (AudioService* s = AudioService::Instance()) s->StopMusic(fade);
}

}  // namespace keelwright
