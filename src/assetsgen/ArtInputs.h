#pragma once

#include <array>
#include <string>

#include "assetsgen/ArtTypes.h"
#include "assetsgen/Sprite.h"
#include "content/ArenaDef.h"
#include "content/ShipSkinDef.h"
#include <functional>

namespace keelwright {

// What the painters need of a ship skin: its id (part of every key), colours, style and its own
// per-length art. Built from the skin's content record.
struct ShipSkinArt {
    std::string id = "classic_navy";
    ShipStyle style = ShipStyle::Navy;
    FxStyle fx = FxStyle::Standard;
    Color hull{0.5f, 0.5f, 0.5f, 1.0f};
    Color deck{1.0f, 1.0f, 1.0f, 1.0f};
    Color accent{0.0f, 1.0f, 1.0f, 1.0f};
    std::array<SpritePtr, 5> customShipSprites{};

    // The skin's own sprite for a ship of `length` cells (slot length − 2), or none.
    SpritePtr CustomFor(int length) const {
        if (length < 2 || length - 2 >= int(customShipSprites.size())) return nullptr;
        return customShipSprites[size_t(length - 2)];
    }
};

// What the painters and the water need of an arena.
struct ArenaArt {
    std::string id;
    std::string displayName;
    ArenaTheme theme = ArenaTheme::Lagoon;
    Color skyTop{0.0f, 1.0f, 1.0f, 1.0f};
    Color waterTop{0.0f, 1.0f, 1.0f, 1.0f};
    Color waterBottom{0.0f, 0.0f, 1.0f, 1.0f};
    Color accent{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    SpritePtr customBackdrop;
    SpritePtr customRock;
    bool tintArtwork = false;
};

// Content records name their hand-made pictures by resource path; the platform half installs the
// loader that turns one into a sprite. Results, misses included, are cached per path.
class PictureResolver {
public:
    static SpritePtr Resolve(const Picture& picture);
    static void SetLoader(std::function<SpritePtr(const Picture&)> loader);
};

// The painters' view of a content record.
ShipSkinArt ArtOf(const ShipSkinDef& skin);
ArenaArt ArtOf(const ArenaDef& arena);

}  // namespace keelwright
