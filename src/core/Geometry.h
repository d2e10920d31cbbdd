/*
 * Provides small 2D value types and the arithmetic that joins them: an Affine moves Vec2 points,
 * and a Rect tests and clips regions. Equality compares floats exactly, so computed values that
 * differ by rounding are unequal.
 */
#pragma once

#include <algorithm>
#include <cmath>

#include "core/Color.h"

namespace keelwright {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

// Defaults to ones, unlike Vec2, so a default value is neutral as a factor.
struct Vec3 {
    float x = 1.0f;
    float y = 1.0f;
    float z = 1.0f;
    constexpr bool operator==(const Vec3&) const = default;
};

// An axis-aligned rectangle: x, y of its minimum corner, then width and height.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;

    constexpr float XMax() const { return x + w; }
    constexpr float YMax() const { return y + h; }
    // The maximum edges are excluded: with x = 0 and w = 10, 0 is inside and 10 is not, so
    // rectangles that share an edge do not both claim a point on it.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    constexpr bool operator==(const Rect&) const = default;
    // Rectangles that do not meet give a zero size instead of a negative one: spans 0..4 and
    // 10..12 give x0 = 10, x1 = 4 and width 0.
    Rect Intersect(const Rect& o) const {
        const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const float x1 = std::min(XMax(), o.XMax()), y1 = std::min(YMax(), o.YMax());
        return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
};

// A 2D affine map: (x, y) -> (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The product applies `o` first, so the order of the factors matters.
    constexpr Affine operator*(const Affine& o) const {  // this ∘ o
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    // A map that flattens the plane has no inverse; the all-zero result then sends each point to
    // (0, 0), with no other sign of failure.
    Affine Inverse() const {
        const float det = a * d - b * c;
        if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 0, 0};
        const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // Scales first, then rotates, then translates. With 90 degrees, unit scale and no translation,
    // (1, 0) lands at about (0, 1).
    static Affine Trs(Vec2 t, float degrees, Vec2 s) {
        const float rad = degrees * 3.14159265358979f / 180.0f;
        const float cs = std::cos(rad), sn = std::sin(rad);
        return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
    }
};

}  // namespace keelwright
