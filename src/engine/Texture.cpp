#include "engine/Texture.h"

#include <SDL.h>

#include <cstdio>
#include <unordered_map>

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
    if (it == g.end()) it = g.emplace(r, g_nextGeneration++).first;
    return it->second;
}
}  // namespace

std::shared_ptr<Texture> Texture::FromPixels(int width, int height, std::vector<uint8_t> rgba, bool repeat, std::string name) {
    std::shared_ptr<Texture> t(new Texture());
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        std::fprintf(stderr, "[Texture] bad pixel buffer for %s (%dx%d, %zu bytes)\n", name.c_str(), width, height, rgba.size());
        width = height = 1;
        rgba.assign(4, 255);
    }
    t->_width = width;
    t->_height = height;
    t->_repeat = repeat;
    t->_name = std::move(name);
    t->_pixels = std::move(rgba);
    return t;
}

Texture::~Texture() {
    if (_gpu && _gpuOwner && Generations().count(_gpuOwner) && GenerationOf(_gpuOwner) == _gpuGeneration)
        SDL_DestroyTexture(_gpu);
}

void Texture::ForgetRenderer(SDL_Renderer* renderer) { Generations().erase(renderer); }

SDL_Texture* Texture::Upload(SDL_Renderer* renderer) {
    const uint64_t gen = GenerationOf(renderer);
    if (_gpu && _gpuOwner == renderer && _gpuGeneration == gen) return _gpu;
    if (_gpu && _gpuOwner && Generations().count(_gpuOwner) && GenerationOf(_gpuOwner) == _gpuGeneration)
        SDL_DestroyTexture(_gpu);
    _gpu = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, _width, _height);
    _gpuOwner = renderer;
    _gpuGeneration = gen;
    if (!_gpu) {
        std::fprintf(stderr, "[Texture] upload of %s failed: %s\n", _name.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_UpdateTexture(_gpu, nullptr, _pixels.data(), _width * 4);
    SDL_SetTextureBlendMode(_gpu, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(_gpu, SDL_ScaleModeLinear);
    return _gpu;
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture, int border, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->rect = {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    s->texture = std::move(texture);
    s->border = border;
    s->name = std::move(name);
    return s;
}

}  // namespace keelwright
