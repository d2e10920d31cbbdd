#include "core/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace keelwright {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int Channel(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

std::optional<Color> Color::TryParseHtml(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

std::string Color::ToHex() const {
    char buffer[10];
    if (Channel(a) >= 255)
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", Channel(r), Channel(g), Channel(b));
    else
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", Channel(r), Channel(g), Channel(b), Channel(a));
    return buffer;
}

}  // namespace keelwright
