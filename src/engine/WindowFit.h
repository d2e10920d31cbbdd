#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace keelwright {

// A window or display rectangle in desktop pixels.
struct WindowRect {
    int x = 0, y = 0, w = 0, h = 0;
    // In 64 bits: a remembered rectangle comes from a file and may hold any numbers.
    bool Contains(const WindowRect& o) const {
        return o.x >= x && o.y >= y && int64_t(o.x) + o.w <= int64_t(x) + w && int64_t(o.y) + o.h <= int64_t(y) + h;
    }
    bool operator==(const WindowRect&) const = default;
};

// Where the game's window opens: inside a display's usable area (the desktop less its panels), in
// the orientation of that display, as large as reads well. The last window is remembered in the
// preferences and opened again only while it still lies inside a display.
class WindowFit {
public:
    static constexpr std::string_view XKey = "keelwright.window.x";
    static constexpr std::string_view YKey = "keelwright.window.y";
    static constexpr std::string_view WidthKey = "keelwright.window.width";
    static constexpr std::string_view HeightKey = "keelwright.window.height";
    // A remembered window smaller than this is not worth restoring.
    static constexpr int MinimumWidth = 320, MinimumHeight = 320;
    // The share of the usable area a new window takes at most, on each axis.
    static constexpr float Share = 0.9f;

    // A new window on a display with this usable area: landscape between 4:3 and 16:9 on a display
    // at least as wide as tall, else portrait between 9:16 and 3:4, centred. A requested size
    // (the command line's --size) is kept and centred, or put at the area's corner when larger.
    static WindowRect Fit(const WindowRect& usable, int requestedWidth = 0, int requestedHeight = 0);
    // The remembered window when it lies inside one of the displays' usable areas and is not tiny.
    static std::optional<WindowRect> Restore(const std::optional<WindowRect>& saved,
                                            const std::vector<WindowRect>& displays);
    // The window to open: a requested size fitted on the first display; else the remembered window
    // where it still fits; else a new window fitted on the first display.
    static WindowRect Choose(const std::vector<WindowRect>& displays, const std::optional<WindowRect>& saved,
                            int requestedWidth = 0, int requestedHeight = 0);

    // The remembered window in the preference store, and storing it there (saved at once).
    static std::optional<WindowRect> Load();
    static void Store(const WindowRect& window);
};

}  // namespace keelwright
