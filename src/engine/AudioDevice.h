#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace keelwright {

// Fills `frames` interleaved stereo float frames (2 · frames values, -1..1) on the audio thread.
using MixCallback = std::function<void(float* stereo, int frames)>;

// Where mixed samples go: the sound card, or nowhere.
class IAudioBackend {
public:
    virtual ~IAudioBackend() = default;
    // Starts pulling samples; false when no device could be opened.
    virtual bool Open(int wantedRate) = 0;
    virtual void Close() = 0;
    virtual int SampleRate() const = 0;
    virtual bool Silent() const = 0;
};

// The process's audio output. Opening never aborts: without a device the game stays silent.
// The mixer is called from the backend's thread; SetMixer swaps it under a lock.
class AudioDevice {
public:
    static bool Open(int wantedRate = 48000);
    // Tests and headless runs: a backend that pulls only when asked (see Pull).
    static void UseSilentBackend();
    static void Close();
    static bool IsOpen();
    static int SampleRate();
    static bool Silent();
    static void SetMixer(MixCallback mixer);
    // Runs the mixer for `frames` frames (used by the silent backend and by tests).
    static void Pull(float* stereo, int frames);
};

// The mixer and the open backend, owned by the installed services. The backend's thread is handed
// this state when the device opens and never looks the services up.
struct AudioDeviceState {
    std::mutex lock;
    MixCallback mixer;
    std::unique_ptr<IAudioBackend> backend;  // last: closed (its thread stopped) before the rest goes

    void Pull(float* stereo, int frames);
};

}  // namespace keelwright
