/*
 * Computes each curve with a closed formula that runs from 0 to 1; OutBack and OutElastic
 * overshoot 1 on the way.
 */
#include "ui/Easing.h"

#include <algorithm>
#include <cmath>

namespace keelwright {

float EaseValue(Ease e, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (e) {
        case Ease::Linear: return t;
        case Ease::OutCubic: {
            const float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::InCubic: return t * t * t;
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4 * t * t * t;
            // Both halves meet at 0.5; t = 0.75 gives u = 0.5 and the result 0.9375.
            const float u = 2 - 2 * t;
            return 1 - u * u * u / 2;
        }
        case Ease::OutBack: {
            const float s = t - 1;
            return 1 + 2.70158f * s * s * s + 1.70158f * s * s;
        }
        case Ease::OutBounce: {
            const float n = 7.5625f, d = 2.75f;
            if (t < 1 / d) return n * t * t;
            if (t < 2 / d) {
                // Each bounce is a parabola touching 1 at both edges of its span; this one dips to
                // 0.75 in the middle.
                const float u = t - 1.5f / d;
                return n * u * u + 0.75f;
            }
            if (t < 2.5f / d) {
                const float u = t - 2.25f / d;
                return n * u * u + 0.9375f;
            }
            const float u = t - 2.625f / d;
            return n * u * u + 0.984375f;
        }
        case Ease::OutElastic: {
            if (t <= 0) return 0;
            // The formula alone would end near 1.0005, so the end value is returned exactly.
            if (t >= 1) return 1;
            const float c = 2 * 3.14159265358979f / 3;
            return std::pow(2.0f, -10 * t) * std::sin((10 * t - 0.75f) * c) + 1;
        }
    }
    return t;
}

// Relies on the default floating-point rounding mode; v must fit in an int.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace keelwright
