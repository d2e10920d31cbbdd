#include "engine/AudioDevice.h"

#include <SDL.h>

#include <algorithm>

#include "core/Log.h"

namespace keelwright {

namespace {

MixCallback g_mixer;
std::unique_ptr<IAudioBackend> g_backend;

class SilentBackend final : public IAudioBackend {
public:
    bool Open(int wantedRate) override {
        _rate = wantedRate > 0 ? wantedRate : 48000;
        return true;
    }
    void Close() override {}
    int SampleRate() const override { return _rate; }
    bool Silent() const override { return true; }

private:
    int _rate = 48000;
};

class SdlBackend final : public IAudioBackend {
public:
    bool Open(int wantedRate) override {
        if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Warning(std::string("[Audio] no audio: ") + SDL_GetError());
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = wantedRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlBackend::Callback;
        SDL_AudioSpec got{};
        _device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (_device == 0) {
            Log::Warning(std::string("[Audio] cannot open a device: ") + SDL_GetError());
            return false;
        }
        _rate = got.freq;
        SDL_PauseAudioDevice(_device, 0);
        return true;
    }
    void Close() override {
        if (_device) SDL_CloseAudioDevice(_device);
        _device = 0;
    }
    ~SdlBackend() override { Close(); }
    int SampleRate() const override { return _rate; }
    bool Silent() const override { return false; }

    static void Callback(void*, Uint8* stream, int len) {
        AudioDevice::Pull(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float) * 2));
    }

private:
    SDL_AudioDeviceID _device = 0;
    int _rate = 48000;
};

}  // namespace

std::mutex& AudioDevice::Lock() {
    static std::mutex m;
    return m;
}

bool AudioDevice::Open(int wantedRate) {
    if (g_backend) return !g_backend->Silent();
    auto sdl = std::make_unique<SdlBackend>();
    if (sdl->Open(wantedRate)) {
        g_backend = std::move(sdl);
        return true;
    }
    g_backend = std::make_unique<SilentBackend>();
    g_backend->Open(wantedRate);
    return false;
}

void AudioDevice::UseSilentBackend() {
    Close();
    g_backend = std::make_unique<SilentBackend>();
    g_backend->Open(48000);
}

void AudioDevice::Close() {
    if (g_backend) g_backend->Close();
    g_backend.reset();
}

bool AudioDevice::IsOpen() { return g_backend != nullptr; }
int AudioDevice::SampleRate() { return g_backend ? g_backend->SampleRate() : 48000; }
bool AudioDevice::Silent() { return !g_backend || g_backend->Silent(); }

void AudioDevice::SetMixer(MixCallback mixer) {
    std::lock_guard lock(Lock());
    g_mixer = std::move(mixer);
}

void AudioDevice::Pull(float* stereo, int frames) {
    std::fill(stereo, stereo + static_cast<size_t>(frames) * 2, 0.0f);
    std::lock_guard lock(Lock());
    if (g_mixer) g_mixer(stereo, frames);
}

}  // namespace keelwright
