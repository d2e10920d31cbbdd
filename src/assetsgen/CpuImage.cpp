#include "assetsgen/CpuImage.h"

#include <cmath>

namespace keelwright {

uint8_t ChannelToByte(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 255;
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    return static_cast<uint8_t>(std::nearbyint(v * 255.0f));
}

uint64_t ImageHash(const CpuImage& image) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    mix(uint64_t(image.Width()));
    mix(uint64_t(image.Height()));
    for (uint8_t b : image.Pixels()) mix(b);
    return h;
}

}  // namespace keelwright
