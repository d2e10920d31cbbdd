/*
 * Computes scales, anchors and design sizes for fitting a canvas to a screen, and parses HTML
 * colours. The functions keep no state between calls; a caller passes the result of SafeBounds on
 * to FitScale and SafeAnchors.
 */
#include "ui/LayoutMath.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace keelwright {

Rect LayoutMath::SafeBounds(const Rect& reported, float screenWidth, float screenHeight) {
    // Only the width marks a missing report; a height of 0 is passed through.
    if (reported.w <= 0) return {0, 0, screenWidth, screenHeight};
    return reported;
}

float LayoutMath::FitScale(const Rect& safe, float designWidth, float designHeight) {
    if (designWidth <= 0 || designHeight <= 0) return 1;
    // The tighter axis wins: 960 x 1440 in 1080 x 1920 gives min(1.125, 1.333) = 1.125 and leaves
    // 300 spare in height.
    return std::min(safe.w / designWidth, safe.h / designHeight);
}

void LayoutMath::SafeAnchors(const Rect& safe, float w, float h, Vec2& anchorMin, Vec2& anchorMax) {
    // Screen y runs down; anchors run up.
    anchorMin = {safe.x / w, (h - safe.YMax()) / h};
    anchorMax = {safe.XMax() / w, (h - safe.y) / h};
}

Vec2 LayoutMath::LandscapeDesignSize(float safeAspect) {
    // An aspect of 2 gives a height of 750, while 1.2 would give 1250 and is held at 1100. The
    // inner max keeps an aspect of 0 from dividing by zero.
    return {1500.0f, std::clamp(1500.0f / std::max(safeAspect, 1e-3f), 620.0f, 1100.0f)};
}

float LayoutMath::DialogScale(float designWidth, float designHeight, float dialogWidth, float dialogHeight) {
    // Starting at 1 means dialogs only ever shrink: 2000 wide on a 1500 canvas gives 1460 / 2000 =
    // 0.73. A size of 0 or less sets no limit on its axis.
    float s = 1;
    if (dialogWidth > 0) s = std::min(s, (designWidth - 40) / dialogWidth);
    if (dialogHeight > 0) s = std::min(s, (designHeight - 38) / dialogHeight);
    return s;
}

Color LayoutMath::Hex(std::string_view hex) {
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (!hex.empty() && hex[0] == '#') {
        std::string_view d = hex.substr(1);
        int v[8];
        for (size_t i = 0; i < d.size() && i < 8; ++i)
            if ((v[i] = nib(d[i])) < 0) return Color::White();
        if (d.size() == 6 || d.size() == 8) {
            Color c{(v[0] * 16 + v[1]) / 255.0f, (v[2] * 16 + v[3]) / 255.0f, (v[4] * 16 + v[5]) / 255.0f, 1};
            if (d.size() == 8) c.a = (v[6] * 16 + v[7]) / 255.0f;
            return c;
        }
        if (d.size() == 3 || d.size() == 4) {
            // Times 17 doubles a digit: 8 becomes 136, which is 0x88, and F becomes 255.
            Color c{v[0] * 17 / 255.0f, v[1] * 17 / 255.0f, v[2] * 17 / 255.0f, 1};
            if (d.size() == 4) c.a = v[3] * 17 / 255.0f;
            return c;
        }
        return Color::White();
    }
    // Without a leading '#' the text can only be a name, so bare hex digits end up white. Case is
    // ignored, spaces are not.
    std::string name(hex);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    struct Named {
        const char* name;
        Color c;
    };
    // These follow the HTML names, so "green" is the half-bright one and "lime" is full green.
    static const Named names[] = {
        {"red", {1, 0, 0, 1}},       {"cyan", {0, 1, 1, 1}},     {"blue", {0, 0, 1, 1}},
        {"darkblue", {0, 0, 160 / 255.0f, 1}}, {"lightblue", {173 / 255.0f, 216 / 255.0f, 230 / 255.0f, 1}},
        {"purple", {128 / 255.0f, 0, 128 / 255.0f, 1}}, {"yellow", {1, 1, 0, 1}}, {"lime", {0, 1, 0, 1}},
        {"fuchsia", {1, 0, 1, 1}},   {"magenta", {1, 0, 1, 1}},  {"white", {1, 1, 1, 1}},
        {"silver", {192 / 255.0f, 192 / 255.0f, 192 / 255.0f, 1}}, {"grey", {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
        {"gray", {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}}, {"black", {0, 0, 0, 1}},
        {"orange", {1, 165 / 255.0f, 0, 1}}, {"brown", {165 / 255.0f, 42 / 255.0f, 42 / 255.0f, 1}},
        {"maroon", {128 / 255.0f, 0, 0, 1}}, {"green", {0, 128 / 255.0f, 0, 1}},
        {"olive", {128 / 255.0f, 128 / 255.0f, 0, 1}}, {"navy", {0, 0, 128 / 255.0f, 1}},
        {"teal", {0, 128 / 255.0f, 128 / 255.0f, 1}}, {"aqua", {0, 1, 1, 1}},
    };
    for (const auto& n : names)
        if (name == n.name) return n.c;
    return Color::White();
}

}  // namespace keelwright
