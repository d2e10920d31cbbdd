#include "assetsgen/MixLimiter.h"

#include <algorithm>
#include <cmath>

namespace keelwright {

void MixLimiter::Process(float* stereo, int frames, int rate) {
    const float release = std::exp(-1.0f / (ReleaseSeconds * float(rate > 0 ? rate : 48000)));
    for (int f = 0; f < frames; ++f) {
        float& left = stereo[2 * f];
        float& right = stereo[2 * f + 1];
        // A sample that is not a number (a broken clip) is silence, not a stuck limiter.
        if (!std::isfinite(left)) left = 0.0f;
        if (!std::isfinite(right)) right = 0.0f;
        const float peak = std::max(std::abs(left), std::abs(right));
        // The held peak falls back towards the ceiling, and jumps to any louder one.
        _envelope = std::max(peak, _ceiling + (_envelope - _ceiling) * release);
        if (_envelope > _ceiling) {
            const float gain = _ceiling / _envelope;
            left *= gain;
            right *= gain;
        }
    }
}

}  // namespace keelwright
