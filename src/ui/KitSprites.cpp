/*
 * Paints small widget shapes in code, one sprite per key for the life of the process. Each shape
 * hands Make a function giving the colour at a point of the unit square. The outlined shapes are
 * white, with Smooth turning an edge distance into alpha, so that a tint can colour them.
 */
#include "ui/KitSprites.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace keelwright {

namespace {

using Paint = std::function<Color(float x, float y)>;

// Evaluates a paint function at pixel centres (y up in the unit square) into a texture.
std::shared_ptr<Sprite> Make(const std::string& key, int w, int h, int border, const Paint& paint) {
    // The key alone decides a hit, so it must name everything that affects the size, border or
    // paint.
    static std::map<std::string, std::shared_ptr<Sprite>> cache;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const Color c = paint((col + 0.5f) / w, (row + 0.5f) / h);
            uint8_t* p = &px[(static_cast<size_t>(h - 1 - row) * w + col) * 4];
            const float ch[4] = {c.r, c.g, c.b, c.a};
            for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(std::nearbyint(std::clamp(ch[i], 0.0f, 1.0f) * 255.0f));
        }
    auto s = Sprite::FromTexture(Texture::FromPixels(w, h, std::move(px), false, key), border, key);
    cache[key] = s;
    return s;
}

// Negative d is inside. Alpha is 0.5 on the edge and reaches 1 or 0 half a px to either side.
float Smooth(float d, float px) { return std::clamp(0.5f - d / px, 0.0f, 1.0f); }

}  // namespace

std::shared_ptr<Sprite> KitSprites::White() {
    return Make("ui.white", 4, 4, 1, [](float, float) { return Color::White(); });
}

std::shared_ptr<Sprite> KitSprites::RoundRect() {
    return Make("ui.roundrect", 64, 64, 22, [](float x, float y) {
        // Straight edges lie 0.29 + 0.19 = 0.48 from the centre. Each corner curve ends about 13.4
        // pixels in, within the border of 22, so slicing doesn't stretch it.
        const float qx = std::fabs(x - 0.5f) - 0.29f, qy = std::fabs(y - 0.5f) - 0.29f;
        const float d = std::min(std::max(qx, qy), 0.0f) + std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) - 0.19f;
        return Color{1, 1, 1, Smooth(d, 1.0f / 64)};
    });
}

std::shared_ptr<Sprite> KitSprites::Circle() {
    return Make("ui.circle", 64, 64, 0, [](float x, float y) {
        return Color{1, 1, 1, Smooth(std::hypot(x - 0.5f, y - 0.5f) - 0.47f, 1.0f / 64)};
    });
}

std::shared_ptr<Sprite> KitSprites::Diamond() {
    return Make("ui.diamond", 64, 64, 0, [](float x, float y) {
        return Color{1, 1, 1, Smooth(std::fabs(x - 0.5f) + std::fabs(y - 0.5f) - 0.46f, 1.0f / 64)};
    });
}

std::shared_ptr<Sprite> KitSprites::Star() {
    return Make("ui.star", 64, 64, 0, [](float x, float y) {
        // Swapped arguments measure the angle from straight up, which puts a tip at the top. Tips
        // reach 0.47 every 72 degrees; the notches between them fall to 0.19.
        const float th = std::atan2(x - 0.5f, y - 0.5f);
        const float s = std::pow(std::cos(5 * th) * 0.5f + 0.5f, 1.2f);
        const float limit = 0.19f + 0.28f * std::clamp(s, 0.0f, 1.0f);
        return Color{1, 1, 1, Smooth(std::hypot(x - 0.5f, y - 0.5f) - limit, 1.0f / 64)};
    });
}

std::shared_ptr<Sprite> KitSprites::Gradient(const Color& top, const Color& bottom) {
    char key[160];
    // Colours equal to three decimals share a sprite; that is finer than one 8-bit step.
    std::snprintf(key, sizeof key, "gradient.%.3f,%.3f,%.3f,%.3f.%.3f,%.3f,%.3f,%.3f", top.r, top.g, top.b, top.a, bottom.r,
                  bottom.g, bottom.b, bottom.a);
    return Make(key, 4, 128, 0, [top, bottom](float, float y) { return Color::Lerp(bottom, top, y); });
}

}  // namespace keelwright
