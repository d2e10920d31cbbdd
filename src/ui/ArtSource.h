#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assetsgen/ArtTypes.h"
#include "core/GameTypes.h"

namespace keelwright {

struct ShipSkinDef;
struct ArenaDef;
class FxLayer;

// A generated picture handed to the drawing layer without its record types: a stable identity
// (the cached sprite), its pixels (top row first) and its slicing. Kept apart so that the drawing
// layer's own texture types never meet the generator's in one file.
struct ArtPicture {
    const void* identity = nullptr;
    std::shared_ptr<const void> holder;  // keeps the generated sprite alive
    std::string name;
    int width = 0;
    int height = 0;
    const std::vector<uint8_t>* pixels = nullptr;
    float x = 0, y = 0, w = 0, h = 0;  // the part shown, pixels from the top-left
    int border = 0;
    float pixelsPerUnit = 100.0f;
    bool repeat = false;
};

// The sprite factory's pictures as ArtPictures.
namespace ArtSource {
ArtPicture From(const std::shared_ptr<const void>& sprite);
ArtPicture White();
ArtPicture RoundRect();
ArtPicture RoundRectOutline();
ArtPicture Circle();
ArtPicture Ring();
ArtPicture Icon(IconId id);
ArtPicture Flame();
ArtPicture CardArt(CardId id);
ArtPicture Emote(EmoteFace face);
ArtPicture Rock(ArenaTheme theme, int variant);
ArtPicture Ship(const ShipSkinDef* skin, ShipKind kind, int length);
ArtPicture ArenaBackdrop(const ArenaDef& arena);
ArtPicture Gradient(Color top, Color bottom);
}  // namespace ArtSource

// One particle as it is drawn this frame, in design-canvas pixels (y down), rotation clockwise.
struct FxParticleView {
    std::shared_ptr<const void> sprite;
    float x = 0, y = 0, width = 0, height = 0, rotation = 0;
    Color color;
};

// The effects layer of a screen, seen through plain values. Positions are design-canvas pixels
// with y down; the layer spans the whole canvas.
class FxHost {
public:
    explicit FxHost(uint32_t seed = 1);
    ~FxHost();
    FxHost(const FxHost&) = delete;
    FxHost& operator=(const FxHost&) = delete;

    void SetCanvas(float width, float height);
    void Prime(int count);
    void Update(float dt);
    void Clear();
    template <class F>
    void Visit(F&& f) const {
        for (size_t i = 0, n = Count(); i < n; ++i) f(At(i));
    }
    size_t Count() const;
    FxParticleView At(size_t i) const;

    void Explosion(Vec2 p, FxStyle style, float scale);
    void Ring(Vec2 p, Color color, float startScale, float endScale, float duration);
    void Splash(Vec2 p, float scale, std::optional<Color> theme);
    void Smoke(Vec2 p, float scale);
    void Sparkle(Vec2 p, Color color, int count);
    void Confetti(Vec2 p, int count);
    void Missile(Vec2 from, Vec2 to, Color color, float duration);
    void SinkDebris(Vec2 p, FxStyle style);
    void Overflight(Vec2 from, Vec2 to, float cellSize, float duration);
    void Strafe(Vec2 p, float cellSize);
    void Ignite(Vec2 p, float cellSize);

private:
    std::unique_ptr<FxLayer> _layer;
};

}  // namespace keelwright
