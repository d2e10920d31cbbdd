/*
 * Keeps pixels in main memory and creates an SDL texture from them on first use with a renderer.
 * Each SDL texture is stamped with its renderer's generation, so after ForgetRenderer the old
 * handle is neither used nor destroyed, and Upload builds a new one from the kept pixels. Cover
 * classifies rectangles of those pixels and remembers the answers, and Sprite::FromTexture wraps a
 * whole texture as a sprite.
 */
#include "engine/Texture.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <unordered_map>

#include "core/Log.h"

namespace keelwright {

namespace {
// A renderer's generation changes when it is destroyed, so stale texture handles are never used.
std::unordered_map<SDL_Renderer*, uint64_t>& Generations() {
    static std::unordered_map<SDL_Renderer*, uint64_t> g;
    return g;
}
uint64_t g_nextGeneration = 1;

uint64_t GenerationOf(SDL_Renderer* r) {
    auto& g = Generations();
    auto it = g.find(r);
    // A forgotten renderer gets a fresh number here: if generation 1 is erased and a new renderer
    // appears at the same address, it receives a higher one, and textures stamped 1 no longer
    // match.
    if (it == g.end()) it = g.emplace(r, g_nextGeneration++).first;
    return it->second;
}
}  // namespace

std::shared_ptr<Texture> Texture::FromPixels(int width, int height, std::vector<uint8_t> rgba, bool repeat, std::string name) {
    std::shared_ptr<Texture> t(new Texture());
    // A 2x3 image needs exactly 24 bytes. Anything else becomes one opaque white pixel, so callers
    // get a valid texture and not null.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        Log::Warning("[Texture] bad pixel buffer for " + std::string(name) + " (" + std::to_string(width) + "x" +
                     std::to_string(height) + ", " + std::to_string(rgba.size()) + " bytes)");
        width = height = 1;
        rgba.assign(4, 255);
    }
    t->_width = width;
    t->_height = height;
    t->_repeat = repeat;
    t->_name = std::move(name);
    t->_pixels = std::move(rgba);
    static std::atomic<uint64_t> nextSerial{1};
    t->_serial = nextSerial++;
    return t;
}

Texture::~Texture() {
    // The count test comes first because GenerationOf would register an unknown renderer. SDL
    // destroys a renderer's textures along with it, so a stale handle must not be destroyed again.
    if (_gpu && _gpuOwner && Generations().count(_gpuOwner) && GenerationOf(_gpuOwner) == _gpuGeneration)
        SDL_DestroyTexture(_gpu);
}

void Texture::ForgetRenderer(SDL_Renderer* renderer) { Generations().erase(renderer); }

SDL_Texture* Texture::Upload(SDL_Renderer* renderer) {
    const uint64_t gen = GenerationOf(renderer);
    if (_gpu && _gpuOwner == renderer && _gpuGeneration == gen) return _gpu;
    if (_gpu && _gpuOwner && Generations().count(_gpuOwner) && GenerationOf(_gpuOwner) == _gpuGeneration)
        SDL_DestroyTexture(_gpu);
    // The software renderer blits its native ARGB8888 fastest; others take the bytes as they are.
    SDL_RendererInfo info{};
    const bool software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    const Uint32 format = software ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGBA32;
    _gpu = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, _width, _height);
    _gpuOwner = renderer;
    _gpuGeneration = gen;
    // With _gpu left null, the next Upload call tries again.
    if (!_gpu) {
        Log::Warning("[Texture] upload of " + _name + " failed: " + SDL_GetError());
        return nullptr;
    }
    if (format == SDL_PIXELFORMAT_RGBA32) {
        SDL_UpdateTexture(_gpu, nullptr, _pixels.data(), _width * 4);
    } else {
        // Both formats take four bytes per pixel, so the size and row length stay the same.
        std::vector<uint8_t> converted(_pixels.size());
        SDL_ConvertPixels(_width, _height, SDL_PIXELFORMAT_RGBA32, _pixels.data(), _width * 4, format, converted.data(), _width * 4);
        SDL_UpdateTexture(_gpu, nullptr, converted.data(), _width * 4);
    }
    SDL_SetTextureBlendMode(_gpu, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(_gpu, SDL_ScaleModeLinear);
    return _gpu;
}

Texture::Coverage Texture::Cover(int x, int y, int w, int h) {
    // Packs the rectangle into one key, 16 bits per value: x=1, y=2, w=3, h=4 gives
    // 0x0001000200030004.
    const uint64_t key = (static_cast<uint64_t>(x & 0xffff) << 48) | (static_cast<uint64_t>(y & 0xffff) << 32) |
                         (static_cast<uint64_t>(w & 0xffff) << 16) | static_cast<uint64_t>(h & 0xffff);
    for (const auto& [k, v] : _coverage)
        if (k == key) return v;
    Coverage c;
    // A rectangle that is empty or leaves the texture is not scanned and keeps the default
    // Coverage.
    if (x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= _width && y + h <= _height) {
        c = {true, true, true, true};
        const uint8_t* first = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
        // The scan ends once these three flags are false. White needs no test, since the pixel
        // that clears opaque clears white too. A red opaque pixel followed by a clear one settles
        // it at the second.
        for (int row = y; row < y + h && (c.opaque || c.transparent || c.uniform); ++row)
            for (int col = x; col < x + w; ++col) {
                const uint8_t* p = &_pixels[(static_cast<size_t>(row) * _width + col) * 4];
                c.opaque = c.opaque && p[3] == 255;
                c.transparent = c.transparent && p[3] == 0;
                c.white = c.white && p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
                c.uniform = c.uniform && p[0] == first[0] && p[1] == first[1] && p[2] == first[2] && p[3] == first[3];
                if (!c.opaque && !c.transparent && !c.uniform) break;
            }
        c.white = c.white && c.opaque;
    }
    // The limit bounds the linear search above; further rectangles are scanned anew on each call.
    if (_coverage.size() < 64) _coverage.emplace_back(key, c);
    return c;
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture, int border, std::string name) {
    auto s = std::make_shared<Sprite>();
    // The size has to be read before texture is moved from, and texture must not be null.
    s->rect = {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    s->texture = std::move(texture);
    s->border = border;
    s->name = std::move(name);
    return s;
}

}  // namespace keelwright
