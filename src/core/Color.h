#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keelwright {

// An RGBA colour with float channels 0..1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    // "#RRGGBB" (alpha 1) or "#RRGGBBAA"; anything else gives none.
    static std::optional<Color> TryParseHtml(std::string_view text);
    // As TryParseHtml, but text that does not parse gives transparent black.
    static Color FromHex(std::string_view text) { return TryParseHtml(text).value_or(Clear()); }

    friend constexpr bool operator==(const Color&, const Color&) = default;

    // Channel-wise arithmetic, alpha included (the paint functions blend with it).
    friend constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    friend constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
    friend constexpr Color operator*(Color x, float k) { return {x.r * k, x.g * k, x.b * k, x.a * k}; }
    // Modulation, channel by channel (tints).
    friend constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
    static constexpr Color Lerp(const Color& x, const Color& y, float t) { return x + (y - x) * t; }
};

}  // namespace keelwright
