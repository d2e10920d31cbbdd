/*
 * Turns HTML colour text into float channels, rejecting the whole text on the first bad digit.
 */
#include "core/Color.h"

namespace keelwright {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Color> Color::TryParseHtml(std::string_view text) {
    // The length check also guarantees complete digit pairs, so text[i + 1] stays in range below.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "80" becomes 8 * 16 + 0 = 128, then 128 / 255, about 0.502.
        channels[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace keelwright
