/*
 * Translates the generator's sprites and particles into the plain structs the drawing layer reads.
 * Pictures come from SpriteFactory and pass through Describe, which fills an ArtPicture without
 * copying any pixels. FxHost wraps an FxLayer: effects are started and advanced through it, and
 * the particles are read back one at a time as FxParticleView. A particle's sprite can be turned
 * into a picture with ArtSource::From.
 */
#include "ui/ArtSource.h"

#include "assetsgen/FxLayer.h"
#include "assetsgen/SpriteFactory.h"
#include "content/ArenaDef.h"
#include "content/ShipSkinDef.h"

namespace keelwright {

namespace {

// A missing sprite or texture gives the default picture, with null identity and pixels and zero
// size, so callers must be ready for null pixels.
ArtPicture Describe(const SpritePtr& s) {
    ArtPicture p;
    if (!s || !s->texture) return p;
    // The identity is the sprite's address. The holder keeps that sprite alive, so the address
    // cannot be reused by another one while the picture exists.
    p.identity = s.get();
    p.holder = s;
    p.name = s->name;
    p.width = s->texture->width;
    p.height = s->texture->height;
    // Borrowed from the sprite's texture, not copied: keep the picture, or its holder, for as long
    // as this pointer is used.
    p.pixels = &s->texture->pixels.Pixels();
    p.x = s->rect.x;
    p.y = s->rect.y;
    p.w = s->rect.width;
    p.h = s->rect.height;
    p.border = s->border;
    p.pixelsPerUnit = s->pixelsPerUnit;
    p.repeat = s->texture->repeat;
    return p;
}

}  // namespace

namespace ArtSource {
// The cast is unchecked: the pointer must really have come from an art::Sprite. A null pointer
// passes through and gives the empty picture.
ArtPicture From(const std::shared_ptr<const void>& sprite) {
    return Describe(std::static_pointer_cast<const art::Sprite>(sprite));
}
ArtPicture White() { return Describe(SpriteFactory::White()); }
ArtPicture RoundRect() { return Describe(SpriteFactory::RoundRect()); }
ArtPicture RoundRectOutline() { return Describe(SpriteFactory::RoundRectOutline()); }
ArtPicture Circle() { return Describe(SpriteFactory::Circle()); }
ArtPicture Ring() { return Describe(SpriteFactory::Ring()); }
ArtPicture Icon(IconId id) { return Describe(SpriteFactory::Icon(id)); }
ArtPicture Flame() { return Describe(SpriteFactory::Flame()); }
ArtPicture CardArt(CardId id) { return Describe(SpriteFactory::CardArt(id)); }
ArtPicture Emote(EmoteFace face) { return Describe(SpriteFactory::Emote(face)); }
ArtPicture Rock(ArenaTheme theme, int variant) { return Describe(SpriteFactory::Rock(theme, variant)); }
ArtPicture Ship(const ShipSkinDef* skin, ShipKind kind, int length) {
    return Describe(SpriteFactory::Ship(skin, kind, length));
}
ArtPicture ArenaBackdrop(const ArenaDef& arena) { return Describe(SpriteFactory::ArenaBackdrop(arena)); }
ArtPicture Gradient(Color top, Color bottom) { return Describe(SpriteFactory::Gradient(top, bottom)); }
}  // namespace ArtSource

FxHost::FxHost(uint32_t seed) : _layer(std::make_unique<FxLayer>(seed)) {}
// Defined here because the header only declares FxLayer, and unique_ptr needs the complete type to
// delete it.
FxHost::~FxHost() = default;

// Hands the layer the bottom-left corner of a canvas with y down, at scale 1: height 1080 gives
// {0, 1080}.
void FxHost::SetCanvas(float /*width*/, float height) { _layer->SetTransform({0.0f, height}, 1.0f); }
void FxHost::Prime(int count) { _layer->Prime(count); }
void FxHost::Update(float dt) { _layer->Update(dt); }
void FxHost::Clear() { _layer->Clear(); }
size_t FxHost::Count() const { return _layer->Active().size(); }
// The index is not checked and must be below Count(). Visit reads Count() once, so its callback
// must not update or clear the layer.
FxParticleView FxHost::At(size_t i) const {
    const ParticleImage& im = _layer->Active()[i]->image;
    FxParticleView v;
    // A hidden particle still takes up an index and comes back with a null sprite and zero size.
    if (!im.visible) return v;
    v.sprite = im.sprite;
    v.x = im.position.x;
    v.y = im.position.y;
    v.width = im.width;
    v.height = im.height;
    v.rotation = im.rotation;
    v.color = im.color;
    return v;
}
void FxHost::Explosion(Vec2 p, FxStyle style, float scale) { _layer->Explosion(p, style, scale); }
void FxHost::Ring(Vec2 p, Color color, float a, float b, float d) { _layer->Ring(p, color, a, b, d); }
void FxHost::Splash(Vec2 p, float scale, std::optional<Color> theme) { _layer->Splash(p, scale, theme); }
void FxHost::Smoke(Vec2 p, float scale) { _layer->Smoke(p, scale); }
void FxHost::Sparkle(Vec2 p, Color color, int count) { _layer->Sparkle(p, color, count); }
void FxHost::Confetti(Vec2 p, int count) { _layer->Confetti(p, count); }
void FxHost::Missile(Vec2 from, Vec2 to, Color color, float duration) { _layer->Missile(from, to, color, duration); }
void FxHost::SinkDebris(Vec2 p, FxStyle style) { _layer->SinkDebris(p, style); }
void FxHost::Overflight(Vec2 from, Vec2 to, float cell, float duration) { _layer->Overflight(from, to, cell, duration); }
void FxHost::Strafe(Vec2 p, float cell) { _layer->Strafe(p, cell); }
void FxHost::Ignite(Vec2 p, float cell) { _layer->Ignite(p, cell); }

}  // namespace keelwright
