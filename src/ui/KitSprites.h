#pragma once

#include <memory>

#include "core/Geometry.h"
#include "engine/Texture.h"

namespace keelwright {

// Stand-in shapes for the widget kit until the sprite factory provides them: a white square, a
// rounded rectangle (nine-sliced, border 22), a circle, a diamond, a star and vertical gradients.
// SEAM: when SpriteFactory lands, these forward to SpriteFactory::White(), RoundRect(), Circle(),
// Diamond(), Star(), Gradient() and Icon(), and this file goes.
struct KitSprites {
    static std::shared_ptr<Sprite> White();
    static std::shared_ptr<Sprite> RoundRect();
    static std::shared_ptr<Sprite> Circle();
    static std::shared_ptr<Sprite> Diamond();
    static std::shared_ptr<Sprite> Star();
    static std::shared_ptr<Sprite> Gradient(const Color& top, const Color& bottom);
};

}  // namespace keelwright
