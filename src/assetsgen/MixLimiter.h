#pragma once

#include <vector>

namespace keelwright {

// The last stage of the mix: a peak limiter on the summed stereo signal. Below the ceiling the
// samples pass untouched. A louder peak turns the gain down just enough, gliding down over the few
// milliseconds before it (the buffer being mixed is the look-ahead, so this adds no latency; a peak
// in a buffer's first milliseconds is met at once), and the gain comes back over the release time.
// A battle's pile of explosions thus keeps its loudness without a clipped sample. Both channels
// share the gain, so the stereo image holds. Audio thread only.
class MixLimiter {
public:
    static constexpr float Ceiling = 0.891f;  // -1 dBFS
    static constexpr float AttackSeconds = 0.004f;
    static constexpr float ReleaseSeconds = 0.12f;

    MixLimiter();
    // Limits `frames` interleaved stereo frames in place, at `rate` frames a second.
    void Process(float* stereo, int frames, int rate);
    // The gain applied to the last frame (1 when nothing is being limited).
    float Gain() const { return _gain; }

private:
    void Prepare(int rate);

    int _rate = 0;
    int _attack = 1;           // frames of the glide down
    float _release = 0.0f;     // per-frame factor of the gain's return
    float _held = 1.0f;        // the gain before the glide: drops at once, returns over the release
    std::vector<float> _ring;  // the last `_attack` held gains, whose mean is the applied gain
    double _ringSum = 0.0;
    int _ringAt = 0;
    int _unityRun = 0;         // frames in a row held at 1
    float _gain = 1.0f;
    // Per buffer: each frame's largest allowed gain, then the smallest of those over its look-ahead.
    std::vector<float> _allowed, _ahead;
    std::vector<int> _queue;
};

}  // namespace keelwright
