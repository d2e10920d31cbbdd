/*
 * Mixes mono clips into the device's stereo buffer, with control split between two threads. A
 * voice handle on the main thread numbers its plays and stops with a rising generation and posts
 * them as commands. The callback applies the commands to its own voice states, resamples and sums
 * the playing clips, then runs the limiter over the sum. It reports the generation it has
 * finished, which is how the handle learns that a clip ended by itself.
 */
#include "assetsgen/DeviceAudioOutput.h"

#include <algorithm>
#include <cmath>

#include "assetsgen/MixLimiter.h"
#include "core/Clock.h"
#include "engine/AudioDevice.h"
#include "engine/Engine.h"

namespace keelwright {

namespace {

struct VoiceState {
    // Written by the main thread, read by the callback.
    std::atomic<float> volume{1.0f};
    std::atomic<float> pitch{1.0f};
    std::atomic<bool> loop{false};
    // The play the callback finished last (non-looping clips end by themselves).
    std::atomic<uint32_t> finished{0};
    // Callback side only.
    ClipPtr clip;
    double position = 0.0;
    uint32_t generation = 0;
    bool playing = false;
};

struct Command {
    int voice;
    ClipPtr clip;  // none: stop
    uint32_t generation;
};

}  // namespace

struct DeviceAudioOutput::Shared {
    std::vector<std::unique_ptr<VoiceState>> voices;  // only grows, before playing starts
    std::mutex queueLock;
    std::vector<Command> queue;
    std::vector<Command> taken;  // callback side
    std::mutex voicesLock;       // guards `voices` growth against the callback
    MixLimiter limiter;          // callback side

    void Post(Command c) {
        std::lock_guard lock(queueLock);
        queue.push_back(std::move(c));
    }
};

namespace {

class DeviceVoice final : public IAudioVoice {
public:
    // The raw state pointer stays valid while `voices` grows, because the states are allocated
    // separately, and the shared pointer held beside it keeps their owner alive.
    DeviceVoice(std::shared_ptr<DeviceAudioOutput::Shared> shared, int index, VoiceState* state)
        : _shared(std::move(shared)), _index(index), _state(state) {}

    // A null clip still posts a command, which silences whatever the voice was playing.
    void Play(ClipPtr clip) override {
        ++_generation;
        _playing = clip != nullptr;
        _shared->Post({_index, std::move(clip), _generation});
    }
    void Stop() override {
        if (!_playing) return;
        _playing = false;
        ++_generation;
        _shared->Post({_index, nullptr, _generation});
    }
    // True from Play onwards, even before the callback has taken the command. After a first Play
    // the generation is 1 and `finished` is 0; at the clip's end the callback stores 1 and this
    // turns false. A late report for an older play does not match, so it cannot end a newer one.
    bool IsPlaying() const override { return _playing && _state->finished.load() != _generation; }
    void SetVolume(float v) override { _state->volume.store(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f); }
    // The lower bound keeps the step through the clip above zero for a clip with a positive rate,
    // so a non-looping play does reach its end.
    void SetPitch(float p) override { _state->pitch.store(std::isfinite(p) ? std::clamp(p, 0.05f, 8.0f) : 1.0f); }
    void SetLoop(bool l) override { _state->loop.store(l); }

private:
    std::shared_ptr<DeviceAudioOutput::Shared> _shared;
    int _index;
    VoiceState* _state;
    uint32_t _generation = 0;
    bool _playing = false;
};

}  // namespace

DeviceAudioOutput::DeviceAudioOutput() : _shared(std::make_shared<Shared>()) {
    std::weak_ptr<Shared> weak = _shared;
    AudioDevice::SetMixer([this, weak](float* stereo, int frames) {
        if (weak.lock()) Mix(stereo, frames, AudioDevice::SampleRate());
    });
}

DeviceAudioOutput::~DeviceAudioOutput() { AudioDevice::SetMixer(nullptr); }

std::unique_ptr<IAudioVoice> DeviceAudioOutput::CreateVoice() {
    std::lock_guard lock(_shared->voicesLock);
    _shared->voices.push_back(std::make_unique<VoiceState>());
    const int index = int(_shared->voices.size()) - 1;
    return std::make_unique<DeviceVoice>(_shared, index, _shared->voices.back().get());
}

void DeviceAudioOutput::Mix(float* stereo, int frames, int rate) {
    Shared& s = *_shared;
    std::unique_lock voicesLock(s.voicesLock, std::try_to_lock);
    if (!voicesLock.owns_lock()) return;  // voices being added: one silent buffer
    // If the main thread holds the queue, `taken` is empty and the commands wait for the next
    // buffer.
    if (std::unique_lock q(s.queueLock, std::try_to_lock); q.owns_lock()) {
        s.taken.swap(s.queue);
        s.queue.clear();
    }
    // Commands run in posting order, so when a voice has several in one buffer the last one
    // decides what is heard.
    for (Command& c : s.taken) {
        if (c.voice < 0 || c.voice >= int(s.voices.size())) continue;
        VoiceState& v = *s.voices[size_t(c.voice)];
        v.clip = std::move(c.clip);
        v.position = 0.0;
        v.generation = c.generation;
        v.playing = v.clip && !v.clip->samples.empty();
        // A stop or an empty clip counts as finished at once, otherwise IsPlaying would stay true
        // for a clip without samples.
        if (!v.playing) v.finished.store(c.generation);
    }
    s.taken.clear();

    const double deviceRate = rate > 0 ? double(rate) : 48000.0;
    for (auto& vp : s.voices) {
        VoiceState& v = *vp;
        if (!v.playing) continue;
        const auto& samples = v.clip->samples;
        const double n = double(samples.size());
        // Clip samples to advance per output frame: a 22050 Hz clip at pitch 1 on a 44100 Hz
        // device moves by 0.5.
        const double step = double(v.clip->frequency) * double(v.pitch.load()) / deviceRate;
        const float volume = v.volume.load();
        const bool loop = v.loop.load();
        for (int f = 0; f < frames; ++f) {
            if (v.position >= n) {
                if (!loop) {
                    v.playing = false;
                    v.finished.store(v.generation);
                    break;
                }
                // Keeps the overshoot instead of restarting at zero, so the loop length stays
                // exact: with 100 samples, 100.5 becomes 0.5.
                v.position = std::fmod(v.position, n);
            }
            const size_t i = size_t(v.position);
            const float frac = float(v.position - double(i));
            const float a = samples[i];
            // Past the last sample a loop blends towards its first one, which hides the seam, and
            // a single play blends towards silence.
            const float b = i + 1 < samples.size() ? samples[i + 1] : (loop ? samples[0] : 0.0f);
            const float value = (a + (b - a) * frac) * volume;
            stereo[2 * f] += value;
            stereo[2 * f + 1] += value;
            v.position += step;
        }
    }
    s.limiter.Process(stereo, frames, rate);
}

}  // namespace keelwright
