#pragma once

#include <algorithm>
#include <cmath>

#include "assetsgen/ArtTypes.h"

// Shape helpers of the paint functions. All work on points of the unit square, y up.
namespace keelwright::shapes {

inline float Radius(float x, float y) {
    const float dx = x - 0.5f, dy = y - 0.5f;
    return std::sqrt(dx * dx + dy * dy);
}

// Distance from p to the segment a–b.
inline float Segment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 pa = p - a, ba = b - a;
    const float len2 = ba.x * ba.x + ba.y * ba.y;
    const float h = len2 > 0.0f ? std::clamp((pa.x * ba.x + pa.y * ba.y) / len2, 0.0f, 1.0f) : 0.0f;
    const Vec2 d = pa - ba * h;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Signed distance to the rounded square reaching 0.48 from the centre, corner radius 0.19.
inline float Rounded(float x, float y) {
    const float qx = std::abs(x - 0.5f) - 0.29f, qy = std::abs(y - 0.5f) - 0.29f;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::min(std::max(qx, qy), 0.0f) + std::sqrt(ox * ox + oy * oy) - 0.19f;
}

// Radius of a five-pointed star (one point up) in the direction of the point.
inline float StarLimit(float x, float y) {
    const float theta = std::atan2(x - 0.5f, y - 0.5f);
    const float s = std::pow(std::cos(5.0f * theta) * 0.5f + 0.5f, 1.2f);
    return 0.19f + 0.28f * Clamp01(s);
}

inline Color Alpha(Color c, float a) {
    c.a *= Clamp01(a);
    return c;
}

inline float Smoothstep01(float v) {
    const float s = Clamp01(v);
    return s * s * (3.0f - 2.0f * s);
}

}  // namespace keelwright::shapes
