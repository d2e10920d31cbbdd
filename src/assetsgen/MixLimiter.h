#pragma once

namespace keelwright {

// The last stage of the mix: a peak limiter on the summed stereo signal. Below the ceiling the
// samples pass untouched; a louder peak turns the gain down at once, just enough, and the gain
// comes back over the release time, so a battle's pile of explosions keeps its loudness without a
// clipped sample. Both channels share the gain, so the stereo image holds. Audio thread only.
class MixLimiter {
public:
    static constexpr float Ceiling = 0.891f;    // -1 dBFS
    static constexpr float ReleaseSeconds = 0.12f;

    // Limits `frames` interleaved stereo frames in place, at `rate` frames a second.
    void Process(float* stereo, int frames, int rate);
    // The gain applied to the last frame (1 when nothing is being limited).
    float Gain() const { return _ceiling / _envelope; }

private:
    float _ceiling = Ceiling;
    float _envelope = Ceiling;  // the peak being held, never below the ceiling
};

}  // namespace keelwright
