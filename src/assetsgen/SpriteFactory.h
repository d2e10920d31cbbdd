#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "assetsgen/ArtInputs.h"
#include "assetsgen/ArtPaint.h"
#include "assetsgen/Sprite.h"
#include "core/GameTypes.h"

namespace keelwright {

// Draws every picture of the game on the processor, one paint function evaluated per pixel, and
// caches the result by key for the life of the process. Hand-made art (the art pack, the atlases,
// a skin's or arena's own pictures) replaces the generated picture where it exists.
class SpriteFactory {
public:
    using Paint = paint::PaintFn;

    static constexpr Color Transparent = paint::Transparent;
    static constexpr Color Dark = paint::Dark;

    static SpritePtr White();
    static SpritePtr RoundRect();
    static SpritePtr RoundRectOutline();
    static SpritePtr Gradient(Color top, Color bottom);
    static SpritePtr Circle();
    static SpritePtr SoftCircle();
    static SpritePtr Ring();
    static SpritePtr Star();
    static SpritePtr Spark();
    static SpritePtr Diamond();
    static SpritePtr Icon(IconId id);
    static SpritePtr Flame();
    static SpritePtr StrikePlane();
    static SpritePtr CardArt(CardId id);
    static SpritePtr RegularCardArt(CardId id);
    static SpritePtr Emote(EmoteFace face);
    static SpritePtr Rock(ArenaTheme theme, int variant);
    static SpritePtr Island(ArenaTheme theme);
    static SpritePtr Chest(Color tint, bool open);
    static SpritePtr ShipArt(const ShipSkinArt* skin, ShipKind kind, int length);
    static SpritePtr ArenaBackdrop(const ArenaArt& arena);
    // The same from content records; a null skin draws the default look under "classic_navy".
    static SpritePtr Ship(const ShipSkinDef* skin, ShipKind kind, int length);
    static SpritePtr ArenaBackdrop(const ArenaDef& arena);
    static TexturePtr WaveTexture();

    // The one drawing routine: override, cache, or paint a w × h picture and cache it under `key`.
    static SpritePtr Make(const std::string& key, int w, int h, const Paint& paint, int border, bool useOverride,
                          bool repeat = false);

    // The icon glyph: white with the glyph's coverage as alpha.
    static Color Glyph(IconId id, float x, float y);
    static IconId CardIcon(CardId id);

    // Forgets every cached sprite and the wave texture. Sprites and images that still hold one stay
    // valid: they share ownership of its texture, which goes only with its last holder.
    static void ClearCache();
    static const std::unordered_map<std::string, SpritePtr>& Cache();
    // Bytes of pixels held by the cached textures.
    static size_t CachedPixelBytes();

    // Texts in keys.
    static std::string ColorText(Color c);
};

}  // namespace keelwright
