#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Geometry.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace keelwright {

// A picture made from RGBA bytes (rows from the top, four bytes a pixel), sampled bilinearly with
// clamped edges, or tiled when `repeat`. Shared ownership: a cache may drop it while images still
// show it. The pixels are uploaded to the renderer on first draw (and again for a new renderer).
class Texture {
public:
    static std::shared_ptr<Texture> FromPixels(int width, int height, std::vector<uint8_t> rgba, bool repeat = false,
                                               std::string name = {});
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int Width() const { return _width; }
    int Height() const { return _height; }
    bool Repeat() const { return _repeat; }
    const std::string& Name() const { return _name; }
    const std::vector<uint8_t>& Pixels() const { return _pixels; }

    // The texture on this renderer, uploaded if needed; nullptr when the upload fails.
    SDL_Texture* Upload(SDL_Renderer* renderer);

    // What the pixels of a rectangle (x, y, w, h in pixels) are, kept per rectangle: fully opaque
    // (copies need no blending), fully transparent (blending them changes nothing), or opaque white
    // (a tinted copy of them is a solid rectangle), or all one colour.
    struct Coverage {
        bool opaque = false;
        bool transparent = false;
        bool white = false;
        bool uniform = false;  // every pixel the same: any part of a stretched copy looks alike
    };
    Coverage Cover(int x, int y, int w, int h);
    bool Opaque(int x, int y, int w, int h) { return Cover(x, y, w, h).opaque; }
    // Unique for the process: two textures never share it, even at the same address.
    uint64_t Serial() const { return _serial; }

    // Renderers call this when they go: their textures die with them.
    static void ForgetRenderer(SDL_Renderer* renderer);

private:
    Texture() = default;
    int _width = 0;
    int _height = 0;
    bool _repeat = false;
    std::string _name;
    std::vector<uint8_t> _pixels;
    SDL_Texture* _gpu = nullptr;
    SDL_Renderer* _gpuOwner = nullptr;
    uint64_t _gpuGeneration = 0;
    uint64_t _serial = 0;
    std::vector<std::pair<uint64_t, Coverage>> _coverage;
};

// What an image shows: a rectangle of a texture (pixels, from the top-left), a nine-slice border in
// pixels on all four sides (0 for none) and its scale, 100 texture pixels per unit.
struct Sprite {
    std::shared_ptr<Texture> texture;
    Rect rect;
    int border = 0;
    float pixelsPerUnit = 100.0f;
    std::string name;

    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture, int border = 0, std::string name = {});
};

}  // namespace keelwright
