/*
 * Works out the rectangle a window opens at and remembers the last one in the preference store.
 * Choose picks between a requested size, the remembered rectangle and a fresh one; Fit does the
 * sizing and centring, and Restore checks the remembered rectangle against the displays. Choose
 * does not read the store itself, so what Load returns has to be passed in as `saved`.
 */
#include "engine/WindowFit.h"

#include <algorithm>
#include <cmath>

#include "core/PreferenceStore.h"

namespace keelwright {

WindowRect WindowFit::Fit(const WindowRect& usable, int requestedWidth, int requestedHeight) {
    // An empty or negative area counts as one pixel, so boxH below is never zero when it divides.
    const int areaW = std::max(usable.w, 1), areaH = std::max(usable.h, 1);
    int w = 0, h = 0;
    if (requestedWidth > 0 && requestedHeight > 0) {
        w = requestedWidth;
        h = requestedHeight;
    } else {
        const float boxW = float(areaW) * Share, boxH = float(areaH) * Share;
        const bool landscape = areaW >= areaH;
        const float aspect = landscape ? std::clamp(boxW / boxH, 4.0f / 3.0f, 16.0f / 9.0f)
                                       : std::clamp(boxW / boxH, 9.0f / 16.0f, 3.0f / 4.0f);
        // The largest rectangle of that aspect inside the box.
        float fw = boxW, fh = boxW / aspect;
        // Full width was too tall, so the height decides instead. A 3440x1440 area has a box of
        // 3096x1296, clamped to 16:9; full width would need a height of about 1741, so the window
        // becomes about 2304x1296.
        if (fh > boxH) {
            fh = boxH;
            fw = boxH * aspect;
        }
        w = std::max(1, int(std::floor(fw)));
        h = std::max(1, int(std::floor(fh)));
    }
    const int x = usable.x + std::max(0, (areaW - w) / 2);
    const int y = usable.y + std::max(0, (areaH - h) / 2);
    return {x, y, w, h};
}

std::optional<WindowRect> WindowFit::Restore(const std::optional<WindowRect>& saved,
                                            const std::vector<WindowRect>& displays) {
    if (!saved || saved->w < MinimumWidth || saved->h < MinimumHeight) return std::nullopt;
    // The window must lie wholly inside a single display; one that spans two is not restored.
    for (const WindowRect& display : displays)
        if (display.Contains(*saved)) return saved;
    return std::nullopt;
}

WindowRect WindowFit::Choose(const std::vector<WindowRect>& displays, const std::optional<WindowRect>& saved,
                            int requestedWidth, int requestedHeight) {
    // Without any display, Restore finds no match and a 1280x800 area stands in, giving a new
    // window of 1152x720 at (64, 40).
    const WindowRect first = displays.empty() ? WindowRect{0, 0, 1280, 800} : displays.front();
    if (requestedWidth > 0 && requestedHeight > 0) return Fit(first, requestedWidth, requestedHeight);
    if (auto restored = Restore(saved, displays)) return *restored;
    return Fit(first);
}

std::optional<WindowRect> WindowFit::Load() {
    // All four keys or nothing, so a partly written rectangle is never mixed with default values.
    for (std::string_view key : {XKey, YKey, WidthKey, HeightKey})
        if (!PreferenceStore::HasKey(key)) return std::nullopt;
    return WindowRect{PreferenceStore::GetInt(XKey), PreferenceStore::GetInt(YKey), PreferenceStore::GetInt(WidthKey),
                     PreferenceStore::GetInt(HeightKey)};
}

void WindowFit::Store(const WindowRect& window) {
    // An unchanged rectangle costs no write. With nothing stored, Load gives nullopt, which
    // differs from any window, so the first one is written.
    if (Load() == std::optional<WindowRect>(window)) return;
    PreferenceStore::SetInt(XKey, window.x);
    PreferenceStore::SetInt(YKey, window.y);
    PreferenceStore::SetInt(WidthKey, window.w);
    PreferenceStore::SetInt(HeightKey, window.h);
    PreferenceStore::Save();
}

}  // namespace keelwright
