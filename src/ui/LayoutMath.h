#pragma once

#include <string_view>

#include "core/Geometry.h"

namespace keelwright {

// The arithmetic of fitting a design canvas into a device's safe area.
struct LayoutMath {
    static constexpr float Width = 960.0f;
    static constexpr float Height = 1440.0f;
    static constexpr float LandscapeAspect = 1.16f;

    // The safe area, or the whole screen when the platform reports none (width 0).
    static Rect SafeBounds(const Rect& reported, float screenWidth, float screenHeight);
    static float SafeAspect(const Rect& safe) { return safe.w / std::max(safe.h, 1.0f); }
    static bool Landscape(const Rect& safe) { return SafeAspect(safe) > LandscapeAspect; }
    // Uniform scale of a design canvas letterboxed into the safe area.
    static float FitScale(const Rect& safe, float designWidth, float designHeight);
    // The safe rectangle as anchors in normalised screen coordinates (y up, as nodes use them).
    static void SafeAnchors(const Rect& safe, float screenWidth, float screenHeight, Vec2& anchorMin, Vec2& anchorMax);
    // Design size of a portrait page shown in a landscape safe area: 1500 wide.
    static Vec2 LandscapeDesignSize(float safeAspect);
    // Scale that keeps a dialog inside the design canvas with a margin.
    static float DialogScale(float designWidth, float designHeight, float dialogWidth, float dialogHeight);
    // True when a face of this colour wants dark text.
    static bool LightFace(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b > 0.47f; }
    // An HTML colour: "#RRGGBB", "#RRGGBBAA", "#RGB", "#RGBA" or a colour name; opaque white otherwise.
    static Color Hex(std::string_view hex);
};

}  // namespace keelwright
