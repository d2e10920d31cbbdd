/*
 * Turns a text key, a size and a paint function into a shared sprite, and remembers it by that
 * key. Nearly every getter ends in Make, which draws a picture only when its key is not cached
 * yet, so the key has to name everything the paint function depends on. Ships, chests and
 * backdrops first go through their own order of hand-made sources and reach Make last. The cache
 * and the wave texture sit in one shared state that ClearCache empties together.
 */
#include "assetsgen/SpriteFactory.h"

#include <algorithm>
#include <cstdio>

#include "assetsgen/ArtPack.h"
#include "assetsgen/BattleArt.h"
#include "cards/CardDescriptions.h"

namespace keelwright {

using namespace paint;

namespace {
struct FactoryState {
    std::unordered_map<std::string, SpritePtr> cache;
    TexturePtr waves;
};
// The state is built on the first call, so it is ready even when a picture is asked for during
// static initialisation.
FactoryState& State() {
    static FactoryState state;
    return state;
}
}  // namespace

// Size, paint, border and repeat count only on a miss: the first call under a key decides them,
// and later calls get that same sprite. Override art returns before the cache is touched, so it is
// never stored there.
SpritePtr SpriteFactory::Make(const std::string& key, int w, int h, const Paint& paint, int border, bool useOverride,
                               bool repeat) {
    if (useOverride)
        if (SpritePtr art = ArtPack::Override(key)) return art;
    FactoryState& s = State();
    if (const auto it = s.cache.find(key); it != s.cache.end()) return it->second;

    CpuImage image = Render(w, h, paint);
    // The pixels are moved out of the image, so it must not be read after this line.
    TexturePtr texture = Texture::FromPixels(image.Width(), image.Height(), std::move(image.Pixels()), repeat, key);
    SpritePtr sprite = Sprite::FromTexture(std::move(texture), border, key);
    s.cache.emplace(key, sprite);
    return sprite;
}

SpritePtr SpriteFactory::White() {
    return Make("ui.white", 4, 4, [](float, float) { return Color::White(); }, 1, true);
}
SpritePtr SpriteFactory::RoundRect() { return Make("ui.roundrect", 64, 64, PaintRoundRect, 22, true); }
SpritePtr SpriteFactory::RoundRectOutline() {
    return Make("ui.roundrect_outline", 64, 64, PaintRoundRectOutline, 22, true);
}
SpritePtr SpriteFactory::Circle() { return Make("ui.circle", 64, 64, PaintCircle, 0, true); }
SpritePtr SpriteFactory::SoftCircle() { return Make("ui.softcircle", 64, 64, PaintSoftCircle, 0, true); }
SpritePtr SpriteFactory::Ring() { return Make("ui.ring", 64, 64, PaintRing, 0, true); }
SpritePtr SpriteFactory::Star() { return Make("ui.star", 64, 64, PaintStar, 0, true); }
SpritePtr SpriteFactory::Spark() { return Make("ui.spark", 64, 64, PaintSpark, 0, true); }
SpritePtr SpriteFactory::Diamond() { return Make("ui.diamond", 64, 64, PaintDiamond, 0, true); }
SpritePtr SpriteFactory::Flame() { return Make("fx.flame", 56, 78, PaintFlame, 0, true); }
SpritePtr SpriteFactory::StrikePlane() { return Make("fx.strike_plane", 88, 104, PaintStrikePlane, 0, true); }

// Three decimals are kept, so red 0.5001 and red 0.5004 both read "0.500" and such colours share
// one cached picture.
std::string SpriteFactory::ColorText(Color c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", double(c.r), double(c.g), double(c.b), double(c.a));
    return buf;
}

// The colour depends on y alone, so four columns are enough for any width.
SpritePtr SpriteFactory::Gradient(Color top, Color bottom) {
    return Make(
        "gradient." + ColorText(top) + ColorText(bottom), 4, 128,
        [top, bottom](float, float y) { return PaintGradient(top, bottom, y); }, 0, false);
}

Color SpriteFactory::Glyph(IconId id, float x, float y) { return paint::Glyph(id, x, y); }

SpritePtr SpriteFactory::Icon(IconId id) {
    return Make(
        "icon." + EnumText(id), 72, 72, [id](float x, float y) { return paint::Glyph(id, x, y); }, 0, true);
}

IconId SpriteFactory::CardIcon(CardId id) { return paint::CardIcon(id); }

// The icon is looked up once here, not in the lambda, which runs for each of the 128 × 128 = 16384
// pixels.
SpritePtr SpriteFactory::RegularCardArt(CardId id) {
    const IconId icon = paint::CardIcon(id);
    return Make(
        "card." + EnumText(id), 128, 128, [icon](float x, float y) { return PaintCardArt(icon, x, y); }, 0, true);
}

// A value that names no card takes the glyph path. Cards with the same special picture share one
// cached sprite, since its key holds no card.
SpritePtr SpriteFactory::CardArt(CardId id) {
    const CardDescription* d = CardDescriptions::Find(id);
    switch (d ? d->picture : CardPicture::Glyph) {
        case CardPicture::StrikePlane: return StrikePlane();
        case CardPicture::Flame: return Flame();
        case CardPicture::Glyph: break;
    }
    return RegularCardArt(id);
}

SpritePtr SpriteFactory::Emote(EmoteFace face) {
    return Make(
        "emote." + EnumText(face), 96, 96, [face](float x, float y) { return PaintEmote(face, x, y); }, 0, true);
}

SpritePtr SpriteFactory::Rock(ArenaTheme theme, int variant) {
    return Make(
        "rock." + EnumText(theme) + "." + std::to_string(variant), 96, 96,
        [theme, variant](float x, float y) { return PaintRock(theme, variant, x, y); }, 0, true);
}

SpritePtr SpriteFactory::Island(ArenaTheme theme) {
    return Make(
        "island." + EnumText(theme), 196, 146, [theme](float x, float y) { return PaintIsland(theme, x, y); }, 0, true);
}

// The art pack is asked for the plain state first, so one "chest.open" picture serves every tint.
// The generated picture bakes the tint in, so its key adds the colour, and Make asks the pack
// again under that longer key.
SpritePtr SpriteFactory::Chest(Color tint, bool open) {
    const std::string state = open ? "chest.open" : "chest.closed";
    if (SpritePtr art = ArtPack::Override(state)) return art;
    return Make(
        state + ColorText(tint), 144, 114, [tint, open](float x, float y) { return PaintChest(tint, open, x, y); }, 0,
        true);
}

// The sources are tried in order: the skin's own picture, the art pack, the atlas, then painting.
// The pack key holds skin and length but not the kind, so one pack picture serves all kinds of
// that length.
SpritePtr SpriteFactory::ShipArt(const ShipSkinArt* skin, ShipKind kind, int length) {
    // A ship has at least one cell; longer than the widest texture the platform takes is clamped.
    length = std::clamp(length, 1, 64);
    if (skin)
        if (SpritePtr own = skin->CustomFor(length)) return own;
    const std::string skinId = skin ? skin->id : "classic_navy";
    const std::string packKey = "ship." + skinId + "." + std::to_string(length);
    if (SpritePtr art = ArtPack::Override(packKey)) return art;
    if (SpritePtr atlas = BattleArt::Vessel(skin, kind, length)) return atlas;
    // Without a skin the look keeps its default colours and style.
    ShipLook look;
    look.kind = kind;
    look.length = length;
    if (skin) {
        look.hull = skin->hull;
        look.deck = skin->deck;
        look.accent = skin->accent;
        look.style = skin->style;
    }
    // The width grows by 76 pixels a cell: length 3 gives 228, the limit of 64 gives 4864. The
    // skin's colours are not in the key, so a skin id must stand for one look until ClearCache.
    // The override is off because the pack was already asked above.
    return Make(
        packKey + "." + EnumText(kind), 76 * length, 86, [look](float x, float y) { return PaintShip(look, x, y); }, 0,
        false);
}

SpritePtr SpriteFactory::ArenaBackdrop(const ArenaArt& arena) {
    if (arena.customBackdrop) return arena.customBackdrop;
    const std::string key = "arena." + arena.id;
    if (SpritePtr art = ArtPack::Override(key)) return art;
    if (SpritePtr atlas = BattleArt::Arena(arena.theme)) return atlas;
    // The look is copied into the lambda, but the key holds only the arena's id, so changed
    // colours under the same id show up only after ClearCache.
    const BackdropLook look{arena.theme, arena.skyTop, arena.waterTop, arena.waterBottom, arena.accent};
    return Make(
        key, 480, 720, [look](float x, float y) { return PaintBackdrop(look, x, y); }, 0, false);
}

SpritePtr SpriteFactory::Ship(const ShipSkinDef* skin, ShipKind kind, int length) {
    if (!skin) return ShipArt(nullptr, kind, length);
    // This converted skin lives only for the call; the paint function in ShipArt captures a copy
    // of the look, not this pointer.
    const ShipSkinArt art = ArtOf(*skin);
    return ShipArt(&art, kind, length);
}

SpritePtr SpriteFactory::ArenaBackdrop(const ArenaDef& arena) { return ArenaBackdrop(ArtOf(arena)); }

TexturePtr SpriteFactory::WaveTexture() {
    FactoryState& s = State();
    if (s.waves) return s.waves;
    // The one tiling texture: it repeats instead of clamping.
    SpritePtr sprite = Make("ui.waves", 128, 128, PaintWaves, 0, true, true);
    // Keeping the texture here makes later calls skip both override and cache, so the same texture
    // comes back until ClearCache.
    s.waves = sprite->texture;
    return s.waves;
}

void SpriteFactory::ClearCache() {
    FactoryState& s = State();
    s.cache.clear();
    // Without this reset WaveTexture would go on returning the texture from before the clearing.
    s.waves.reset();
}

// This is the live map, not a copy: a later Make may add to it and ClearCache empties it, so don't
// hold iterators across those calls.
const std::unordered_map<std::string, SpritePtr>& SpriteFactory::Cache() { return State().cache; }

// Override pictures are not counted, as they never enter the cache.
size_t SpriteFactory::CachedPixelBytes() {
    size_t bytes = 0;
    for (const auto& [key, sprite] : State().cache)
        if (sprite && sprite->texture) bytes += sprite->texture->Pixels().size();
    return bytes;
}

}  // namespace keelwright
