/*
 * Sends mixed sound to an SDL device, or to a silent backend when none opens. The static methods
 * find the shared state through the service registry, while SDL's audio thread is given a pointer
 * to that state and calls its Pull directly. Pull and SetMixer take the same lock, so the mixer is
 * not swapped in the middle of a buffer.
 */
#include "engine/AudioDevice.h"

#include <SDL.h>

#include <algorithm>

#include "core/Log.h"
#include "core/ServiceRegistry.h"

namespace keelwright {

namespace {

AudioDeviceState& Device() { return ServiceRegistry::Ensure(ServiceRegistry::Current().audioDevice); }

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
    explicit SdlBackend(AudioDeviceState& device) : _state(&device) {}
    bool Open(int wantedRate) override {
        // Starts SDL's audio subsystem only when it is not running yet; Close leaves it running
        // for a later Open.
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
        want.userdata = _state;
        SDL_AudioSpec got{};
        // Only the rate may differ from the request. SDL converts the format and channel count
        // itself, so Callback can count on stereo floats.
        _device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (_device == 0) {
            Log::Warning(std::string("[Audio] cannot open a device: ") + SDL_GetError());
            return false;
        }
        _rate = got.freq;
        // SDL opens devices paused. From here the callback may run, even before AudioDevice::Open
        // has stored this backend; it uses only the mixer and its lock.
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

    static void Callback(void* state, Uint8* stream, int len) {
        // len is in bytes and a stereo float frame takes 8, so 8192 bytes make 1024 frames.
        static_cast<AudioDeviceState*>(state)->Pull(reinterpret_cast<float*>(stream),
                                                    len / static_cast<int>(sizeof(float) * 2));
    }

private:
    AudioDeviceState* _state;
    SDL_AudioDeviceID _device = 0;
    int _rate = 48000;
};

}  // namespace

bool AudioDevice::Open(int wantedRate) {
    AudioDeviceState& device = Device();
    std::unique_ptr<IAudioBackend>& backend = device.backend;
    // An open backend is kept and wantedRate ignored. After a silent fallback, Close must come
    // before a device is tried again.
    if (backend) return !backend->Silent();
    auto sdl = std::make_unique<SdlBackend>(device);
    if (sdl->Open(wantedRate)) {
        backend = std::move(sdl);
        return true;
    }
    backend = std::make_unique<SilentBackend>();
    backend->Open(wantedRate);
    return false;
}

void AudioDevice::UseSilentBackend() {
    Close();
    std::unique_ptr<IAudioBackend>& backend = Device().backend;
    backend = std::make_unique<SilentBackend>();
    backend->Open(48000);
}

void AudioDevice::Close() {
    std::unique_ptr<IAudioBackend>& backend = Device().backend;
    if (backend) backend->Close();
    backend.reset();
}

bool AudioDevice::IsOpen() { return Device().backend != nullptr; }
int AudioDevice::SampleRate() {
    const auto& backend = Device().backend;
    return backend ? backend->SampleRate() : 48000;
}
bool AudioDevice::Silent() {
    const auto& backend = Device().backend;
    return !backend || backend->Silent();
}

void AudioDevice::SetMixer(MixCallback mixer) {
    AudioDeviceState& device = Device();
    std::lock_guard lock(device.lock);
    device.mixer = std::move(mixer);
}

void AudioDevice::Pull(float* stereo, int frames) { Device().Pull(stereo, frames); }

void AudioDeviceState::Pull(float* stereo, int frames) {
    // Silence first, so the buffer is defined without a mixer and a mixer may add to it.
    std::fill(stereo, stereo + static_cast<size_t>(frames) * 2, 0.0f);
    std::lock_guard guard(lock);
    if (mixer) mixer(stereo, frames);
}

}  // namespace keelwright
