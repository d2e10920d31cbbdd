#pragma once

#include <functional>

#include "assetsgen/ArtTypes.h"
#include "assetsgen/CpuImage.h"
#include "core/GameTypes.h"

// The paint functions of the generated pictures: each maps a point of the unit square (pixel
// centres, y up) to a colour. Headless; the sprite factory turns their images into textures.
namespace keelwright::paint {

inline constexpr Color Transparent{0.0f, 0.0f, 0.0f, 0.0f};
// The shared shadow and outline tone of ships, rocks, chests and emote features.
inline constexpr Color Dark{0.025f, 0.09f, 0.13f, 1.0f};

struct ShipLook {
    Color hull{0.32f, 0.5f, 0.5f, 1.0f};
    Color deck{1.0f, 1.0f, 1.0f, 1.0f};
    Color accent{0.0f, 1.0f, 1.0f, 1.0f};
    ShipStyle style = ShipStyle::Navy;
    ShipKind kind = ShipKind::Patrol;
    int length = 2;
};

struct BackdropLook {
    ArenaTheme theme = ArenaTheme::Lagoon;
    Color skyTop, waterTop, waterBottom, accent;
};

float GlyphDistance(IconId id, float x, float y);
Color Glyph(IconId id, float x, float y);
IconId CardIcon(CardId id);

Color PaintRoundRect(float x, float y);
Color PaintRoundRectOutline(float x, float y);
Color PaintCircle(float x, float y);
Color PaintSoftCircle(float x, float y);
Color PaintRing(float x, float y);
Color PaintStar(float x, float y);
Color PaintSpark(float x, float y);
Color PaintDiamond(float x, float y);
Color PaintWaves(float x, float y);
Color PaintFlame(float x, float y);
Color PaintStrikePlane(float x, float y);
Color PaintGradient(Color top, Color bottom, float y);
Color PaintCardArt(IconId icon, float x, float y);
Color PaintEmote(EmoteFace face, float x, float y);
Color PaintRock(ArenaTheme theme, int variant, float x, float y);
Color PaintIsland(ArenaTheme theme, float x, float y);
Color PaintChest(Color tint, bool open, float x, float y);
Color PaintShip(const ShipLook& look, float x, float y);
Color PaintBackdrop(const BackdropLook& arena, float x, float y);
// The application's icon for desktops: a gold anchor over night water in a rounded square.
Color PaintAppIcon(float x, float y);

using PaintFn = std::function<Color(float x, float y)>;
// Evaluates a paint function at every pixel centre, row 0 at the bottom, colours to bytes.
CpuImage Render(int w, int h, const PaintFn& paint);

}  // namespace keelwright::paint
