/*
 * Turns skin and arena definitions into the art records used for drawing, with their custom
 * pictures resolved to sprites. Both ArtOf functions go through PictureResolver, which asks the
 * installed loader once per picture and remembers the answer in state held by the current
 * services. A loader should be set before the art is made, since a record keeps the sprites it
 * got.
 */
#include "assetsgen/ArtInputs.h"

#include <map>

#include "core/ServiceRegistry.h"

namespace keelwright {

// The content pictures' loader and what it loaded, owned by the installed services.
struct PictureResolverState {
    std::function<SpritePtr(const Picture&)> loader;
    std::map<Picture, SpritePtr> cache;
};

namespace {
PictureResolverState& State() { return ServiceRegistry::Ensure(ServiceRegistry::Current().pictures); }
}  // namespace

SpritePtr PictureResolver::Resolve(const Picture& picture) {
    if (picture.empty()) return nullptr;
    PictureResolverState& s = State();
    if (const auto it = s.cache.find(picture); it != s.cache.end()) return it->second;
    SpritePtr sprite = s.loader ? s.loader(picture) : nullptr;
    // A null result is remembered too, whether the loader failed or none was set. The picture then
    // stays null until SetLoader clears the cache.
    s.cache.emplace(picture, sprite);
    return sprite;
}

void PictureResolver::SetLoader(std::function<SpritePtr(const Picture&)> loader) {
    PictureResolverState& s = State();
    s.loader = std::move(loader);
    // Answers from the previous loader, including remembered nulls, must not outlive it.
    s.cache.clear();
}

ShipSkinArt ArtOf(const ShipSkinDef& skin) {
    ShipSkinArt art;
    art.id = skin.id;
    art.style = skin.style;
    art.fx = skin.fx;
    art.hull = skin.hull;
    art.deck = skin.deck;
    art.accent = skin.accent;
    // An empty picture resolves to null, which leaves that slot without a custom sprite.
    for (size_t i = 0; i < art.customShipSprites.size(); ++i)
        art.customShipSprites[i] = PictureResolver::Resolve(skin.customShipSprites[i]);
    return art;
}

ArenaArt ArtOf(const ArenaDef& arena) {
    ArenaArt art;
    art.id = arena.id;
    art.displayName = arena.displayName;
    art.theme = arena.theme;
    art.skyTop = arena.skyTop;
    art.waterTop = arena.waterTop;
    art.waterBottom = arena.waterBottom;
    art.accent = arena.accent;
    art.customBackdrop = PictureResolver::Resolve(arena.customBackdrop);
    art.customRock = PictureResolver::Resolve(arena.customRock);
    art.tintArtwork = arena.tintArtwork;
    return art;
}

}  // namespace keelwright
