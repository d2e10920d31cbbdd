#pragma once

#include <memory>

#include "assetsgen/ProceduralAudio.h"

namespace keelwright {

// One non-positional sound source of the platform's audio output.
class IAudioVoice {
public:
    virtual ~IAudioVoice() = default;
    // Starts `clip` from its beginning, cutting whatever was playing.
    virtual void Play(ClipPtr clip) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual void SetLoop(bool loop) = 0;
};

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    virtual std::unique_ptr<IAudioVoice> CreateVoice() = 0;
};

// Plays nothing, remembers everything: the output of tests and of machines without a sound device.
// A voice plays until stopped, or, when not looping, until Advance has covered the clip's length.
class SilentVoice final : public IAudioVoice {
public:
    ClipPtr clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playing = false;
    double position = 0.0;  // seconds into the clip
    int plays = 0;

    void Play(ClipPtr c) override {
        clip = std::move(c);
        playing = clip != nullptr;
        position = 0.0;
        ++plays;
    }
    void Stop() override { playing = false; }
    bool IsPlaying() const override { return playing; }
    void SetVolume(float v) override { volume = v; }
    void SetPitch(float p) override { pitch = p; }
    void SetLoop(bool l) override { loop = l; }

    void Advance(double seconds) {
        if (!playing || !clip) return;
        position += seconds * double(pitch);
        if (!loop && position >= double(clip->Length())) playing = false;
    }
};

class SilentAudioOutput final : public IAudioOutput {
public:
    std::unique_ptr<IAudioVoice> CreateVoice() override { return std::make_unique<SilentVoice>(); }
};

}  // namespace keelwright
