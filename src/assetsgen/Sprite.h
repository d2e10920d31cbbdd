#pragma once

#include <memory>

#include "engine/Texture.h"

namespace keelwright {

// Pictures are the engine's textures and sprites: shared ownership, so a texture lives as long as
// any sprite or image still shows it.
using SpritePtr = std::shared_ptr<Sprite>;
using TexturePtr = std::shared_ptr<Texture>;

}  // namespace keelwright
