#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "assetsgen/AudioOutput.h"
#include "assetsgen/AudioService.h"

namespace keelwright {

// The audio service's output on the engine's audio device: voices are mixed in the device callback
// at the device rate (linear resampling from each clip's rate, times its pitch). The main thread
// posts plays and stops to a queue that the callback takes with try_lock, and volume and pitch are
// atomics, so the callback never waits for the main thread.
class DeviceAudioOutput final : public IAudioOutput {
public:
    // Installs the mixer on the audio device (which must be open, or silent).
    DeviceAudioOutput();
    ~DeviceAudioOutput() override;
    DeviceAudioOutput(const DeviceAudioOutput&) = delete;
    DeviceAudioOutput& operator=(const DeviceAudioOutput&) = delete;

    std::unique_ptr<IAudioVoice> CreateVoice() override;

    // Mixes `frames` stereo frames into `stereo` (adds to what is there), at `rate` frames a second.
    void Mix(float* stereo, int frames, int rate);

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

}  // namespace keelwright

namespace keelwright {

// Start-up of the process's sound: opens the audio device (silence without one, never an abort),
// puts the audio service on it and returns the service. Safe to call more than once.
AudioService& StartDeviceAudio();

}  // namespace keelwright
