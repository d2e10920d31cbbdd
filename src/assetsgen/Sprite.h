#pragma once

#include <any>
#include <memory>
#include <string>

#include "assetsgen/CpuImage.h"

namespace keelwright {

// The generated pictures' own texture and sprite records; the inline namespace keeps them apart
// from the platform layer's drawing types of the same names.
inline namespace art {

// A picture with its pixels. Once uploaded to the platform (see SpriteFactory::SetUploader) the
// platform handle is kept in `gpu` and the processor copy is released. Sprites share ownership of
// their texture, so a texture lives as long as any sprite or image still shows it.
struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    bool repeat = false;  // clamped addressing unless set
    bool smooth = true;   // bilinear sampling
    CpuImage pixels;      // empty after upload
    std::shared_ptr<void> gpu;
};

struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;
    PixelRect rect;                 // the part of the texture it shows
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;
    int border = 0;                 // nine-slice border, the same on all sides
};

}  // namespace art

using SpritePtr = std::shared_ptr<const art::Sprite>;
using TexturePtr = std::shared_ptr<art::Texture>;

}  // namespace keelwright
