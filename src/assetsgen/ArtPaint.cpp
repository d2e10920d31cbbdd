/*
 * Computes every picture from formulas over the unit square, with no image data. Most shapes come
 * from a signed value or a coverage ramp that a steep factor turns into a soft edge; the larger
 * scenes test regions in order and either return at once or let later layers overwrite earlier
 * ones. Render calls such a function once per pixel, from several threads when the picture is
 * large, so a paint function must depend on its arguments alone.
 */
#include "assetsgen/ArtPaint.h"

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "assetsgen/Shapes.h"
#include "cards/CardDescriptions.h"

namespace keelwright::paint {

using namespace shapes;

namespace {
constexpr float Pi = std::numbers::pi_v<float>;
float Seg(float x, float y, float ax, float ay, float bx, float by) { return Segment({x, y}, {ax, ay}, {bx, by}); }
// Mixes alpha as well, and uses t as given: a value outside 0 to 1 overshoots, which is why most
// callers clamp it.
Color Mix(Color a, Color b, float t) { return a + (b - a) * t; }
}  // namespace

// ---- icon glyph distances ----
float GlyphDistance(IconId id, float x, float y) {
    // The result is negative inside the glyph and positive outside, in units of the picture's
    // width. Taking the min joins two shapes and the max intersects them; subtracting a constant
    // thickens a line, and abs(r - R) - w is a ring. Not all branches are true distances, so edge
    // softness varies a little between glyphs.
    const float r = Radius(x, y);
    const float dx = x - 0.5f;
    const float ax = std::abs(dx);
    const float ay = std::abs(y - 0.5f);
    switch (id) {
        case IconId::Coin:
            // The ring covers radii 0.335 to 0.445; the bar inside it is 0.13 wide and 0.4 high.
            return std::min(std::abs(r - 0.39f) - 0.055f, std::max(ax - 0.065f, ay - 0.2f));
        case IconId::Gem:
            return 0.86f * ax + ay - 0.39f;
        case IconId::Energy:
            return std::min({Seg(x, y, 0.61f, 0.88f, 0.38f, 0.51f), Seg(x, y, 0.38f, 0.51f, 0.60f, 0.51f),
                             Seg(x, y, 0.60f, 0.51f, 0.39f, 0.13f)}) -
                   0.075f;
        case IconId::Trophy: {
            // The cup widens upward: its half-width is 0.095 at y = 0.4 and 0.195 at y = 0.8. The
            // 0.048 below thickens only the stem and the foot.
            const float cup = std::max(ax - 0.1f - 0.25f * (y - 0.42f), std::max(0.4f - y, y - 0.8f));
            return std::min(cup, std::min(Seg(x, y, 0.5f, 0.19f, 0.5f, 0.45f), Seg(x, y, 0.29f, 0.17f, 0.71f, 0.17f)) -
                                     0.048f);
        }
        case IconId::Star:
            return r - StarLimit(x, y);
        case IconId::Lock: {
            const float sy = y - 0.64f;
            // The shackle is a whole ring around y = 0.64. Its lowest part, down to y = 0.403,
            // disappears into the body, which reaches up to y = 0.53.
            return std::min(std::max(ax - 0.29f, std::abs(y - 0.35f) - 0.18f),
                            std::abs(std::sqrt(dx * dx + sy * sy) - 0.19f) - 0.047f);
        }
        case IconId::Check:
            return std::min(Seg(x, y, 0.17f, 0.51f, 0.42f, 0.26f), Seg(x, y, 0.42f, 0.26f, 0.84f, 0.73f)) - 0.065f;
        case IconId::Cross:
            return std::min(Seg(x, y, 0.2f, 0.2f, 0.8f, 0.8f), Seg(x, y, 0.8f, 0.2f, 0.2f, 0.8f)) - 0.063f;
        case IconId::Rotate:
            // The product is above zero only where x > 0.62 and y > 0.54, which cuts a gap into
            // the ring's upper right. On the ring at 45 degrees it adds about 0.21, far more than
            // the half-width 0.047. The short thick stroke then sits at the gap.
            return std::min(std::max(x - 0.62f, 0.0f) * std::max(y - 0.54f, 0.0f) * 12.0f + std::abs(r - 0.31f) - 0.047f,
                            Seg(x, y, 0.76f, 0.77f, 0.8f, 0.52f) - 0.085f);
        case IconId::Shield:
            // Below y = 0.52 the sides close in, from a half-width of 0.38 to a point at y = 0.17.
            return std::max(0.92f * ax + std::max(0.52f - y, 0.0f) - 0.35f, std::max(y - 0.84f, 0.13f - y));
        case IconId::Mine:
            return std::min(r - 0.26f, std::min({Seg(x, y, 0.5f, 0.07f, 0.5f, 0.93f), Seg(x, y, 0.07f, 0.5f, 0.93f, 0.5f),
                                                 Seg(x, y, 0.2f, 0.2f, 0.8f, 0.8f), Seg(x, y, 0.2f, 0.8f, 0.8f, 0.2f)}) -
                                           0.043f);
        case IconId::Radar:
        case IconId::Crosshair:
            return std::min(std::abs(r - 0.35f) - 0.035f,
                            std::min(r - 0.07f, Seg(x, y, 0.5f, 0.5f, 0.79f, 0.78f) - 0.035f));
        case IconId::Splash: {
            const float px = 1.22f * dx, py = 0.8f * (y - 0.44f);
            // The extra term above y = 0.51 grows away from the middle line, so the round blob
            // narrows into a drop's tip.
            return (y > 0.51f ? 0.58f * ax : 0.0f) + std::sqrt(px * px + py * py) - 0.28f;
        }
        case IconId::Missile:
            return std::min(Seg(x, y, 0.26f, 0.22f, 0.79f, 0.81f) - 0.12f, Seg(x, y, 0.19f, 0.15f, 0.36f, 0.35f) - 0.045f);
        case IconId::Smoke: {
            const float ax1 = x - 0.36f, ay1 = y - 0.42f, ax2 = x - 0.61f, ay2 = y - 0.56f;
            return std::min(std::sqrt(ax1 * ax1 + ay1 * ay1) - 0.22f, std::sqrt(ax2 * ax2 + ay2 * ay2) - 0.25f);
        }
        case IconId::Wrench: {
            const float wx = x - 0.7f, wy = y - 0.7f;
            return std::min(Seg(x, y, 0.24f, 0.23f, 0.66f, 0.66f) - 0.075f,
                            std::abs(std::sqrt(wx * wx + wy * wy) - 0.16f) - 0.05f);
        }
        case IconId::Play:
            // The half-height is 0.374 at the left edge x = 0.19 and shrinks to nothing at the
            // tip, x = 0.87.
            return std::max(0.19f - x, ay - 0.55f * (0.87f - x));
        case IconId::Anchor: {
            const float sy = y - 0.43f;
            // The first term pushes the ring outside the shape above y = 0.38, so only its lower
            // arc is left as the flukes. The shank and crossbar are joined on afterwards and are
            // not cut.
            return std::min(std::max(y - 0.38f, 0.0f) * 4.0f + std::abs(std::sqrt(dx * dx + sy * sy) - 0.32f) - 0.042f,
                            std::min(Seg(x, y, 0.5f, 0.14f, 0.5f, 0.83f), Seg(x, y, 0.29f, 0.63f, 0.71f, 0.63f)) - 0.045f);
        }
        default:
            return std::min(std::abs(r - 0.35f) - 0.04f, ax + ay - 0.17f);
    }
}

// ---- the fixed-look paint functions ----
Color PaintRoundRect(float x, float y) { return Alpha(Color::White(), 0.5f - 64.0f * Rounded(x, y)); }
Color PaintRoundRectOutline(float x, float y) {
    // Full strength up to 1/128 either side of the border, fading out at about 0.023.
    return Alpha(Color::White(), 1.5f - 64.0f * std::abs(Rounded(x, y)));
}
Color PaintCircle(float x, float y) { return Alpha(Color::White(), 64.0f * (0.49f - Radius(x, y))); }
Color PaintSoftCircle(float x, float y) {
    Color c = Color::White();
    // The clamp must come before the power: in the corners the base is negative, and a negative
    // base with a fractional exponent gives NaN.
    c.a = std::pow(Clamp01(1.0f - 2.0f * Radius(x, y)), 1.6f);
    return c;
}
Color PaintRing(float x, float y) {
    return Alpha(Color::White(), 64.0f * (0.034f - std::abs(0.415f - Radius(x, y))));
}
Color PaintStar(float x, float y) { return Alpha(Color::White(), 70.0f * (StarLimit(x, y) - Radius(x, y))); }
Color PaintSpark(float x, float y) {
    // The square roots bend the sides inward into a four-pointed star: the tips reach the
    // picture's edges, while on the diagonals it ends only 0.125 from the centre on each axis.
    return Alpha(Color::White(),
                 32.0f * (1.0f - std::sqrt(2.0f * std::abs(x - 0.5f)) - std::sqrt(2.0f * std::abs(y - 0.5f))));
}
Color PaintDiamond(float x, float y) {
    return Alpha(Color::White(), 64.0f * (0.47f - std::abs(x - 0.5f) - std::abs(y - 0.5f)));
}
Color PaintWaves(float x, float y) {
    // Sixteen bands, bent by the inner sine. Only the crests above 0.85 remain, at a strength of
    // 0.15 at most.
    return Alpha(Color::White(), std::sin(32.0f * Pi * y + 2.0f * std::sin(2.0f * Pi * x)) - 0.85f);
}

Color PaintFlame(float x, float y) {
    const float fx = x - 0.5f;
    // Heat is highest low down on the middle line. It raises green and blue while red stays at 1,
    // so the colour runs from deep orange to pale yellow.
    const float h = Clamp01(1.12f - y - 1.85f * std::abs(fx));
    const float s = Smoothstep01(Clamp01(4.0f * y));
    // Half-width of the flame: about 0.09 at the base, 0.28 at y = 0.25, then narrowing to the
    // tip. The power needs y <= 1, which pixel centres satisfy.
    const float w = 0.34f * std::pow(1.0f - y, 0.72f) * (s + 0.26f * (1.0f - s));
    const float wobble = 0.071f * std::sin(8.1f * y) + 0.025f * std::sin(18.0f * y);
    // Three soft limits multiplied together: the top, the bottom, and the sides measured from the
    // swaying middle line.
    const float alpha =
        Clamp01(33.0f * (0.98f - y)) * Clamp01(17.0f * y) * Clamp01(48.0f * (w - std::abs(fx - wobble)));
    return {1.0f, 0.15f + 0.77f * h, 0.015f + 0.285f * h, alpha};
}

Color PaintStrikePlane(float x, float y) {
    // The plane is symmetric about x = 0.5, nose up. The details are tested before the body shade,
    // because the first match returns.
    const float a = std::abs(x - 0.5f);
    const bool tail = a < 0.19f && 0.1f + 0.1f * a < y && y < 0.3f - 0.4f * a;
    const bool fuselage = 0.11f < y && y < 0.95f && a < std::min(0.071f, 0.32f * (0.95f - y));
    const bool wings = a < 0.41f && 0.28f + 0.24f * a < y && y < 0.64f - 0.51f * a;
    if (!tail && !fuselage && !wings) return Transparent;
    if (fuselage && a < 0.042f && 0.68f < y && y < 0.82f) return {0.08f, 0.42f, 0.59f, 1.0f};
    if (wings && 0.31f < a && a < 0.37f) return {0.96f, 0.62f, 0.23f, 1.0f};
    const float t = std::min(1.0f, Clamp01(0.62f * y + 0.22f * (0.5f - x)) + 0.38f);
    // The second colour has alpha 0, so the sum stays opaque whatever t is.
    return Color{0.13f, 0.21f, 0.27f, 1.0f} + Color{0.68f, 0.69f, 0.65f, 0.0f} * t;
}

Color PaintEmote(EmoteFace face, float x, float y) {
    if (Radius(x, y) > 0.46f) return Transparent;
    const float dx = x - 0.5f;
    const float ax = std::abs(dx);
    const bool eyes = std::abs(y - 0.59f) < 0.057f && std::abs(ax - 0.137f) < 0.048f;
    // The mouth is a parabola with its middle at y = 0.3. With sign 1 its ends rise into a smile,
    // and with -1 they drop: 0.2 from the middle, the line is at about 0.357 or 0.243.
    const float sign = (face == EmoteFace::Angry || face == EmoteFace::Cry) ? -1.0f : 1.0f;
    const float curve = 2.6f * dx;
    const bool mouth = ax < 0.21f && std::abs(y - (sign * curve * curve * 0.21f + 0.3f)) < 0.035f;
    if (eyes || mouth) return Dark;
    return Mix({0.9f, 0.46f, 0.14f, 1.0f}, {1.0f, 0.91f, 0.42f, 1.0f}, Clamp01(y));
}

Color PaintRock(ArenaTheme theme, int variant, float x, float y) {
    const float theta = std::atan2(y - 0.5f, x - 0.5f);
    // The angle is multiplied by whole numbers so the outline closes without a step where atan2
    // jumps from pi to -pi. The variant only shifts the five-lobed wave. The radius stays below
    // 0.443, inside the picture.
    const float limit = 0.38f + 0.042f * std::cos(5.0f * theta + float(variant)) + 0.021f * std::sin(3.0f * theta);
    if (Radius(x, y) > limit) return Transparent;
    Color base;
    switch (theme) {
        case ArenaTheme::Frozen: base = {0.52f, 0.82f, 0.91f, 1.0f}; break;
        case ArenaTheme::Volcanic: base = {0.57f, 0.35f, 0.28f, 1.0f}; break;
        case ArenaTheme::Ruins: base = {0.42f, 0.64f, 0.48f, 1.0f}; break;
        default: base = {0.48f, 0.56f, 0.56f, 1.0f}; break;
    }
    if (std::sin(27.0f * (x + y) + std::sin(20.0f * y)) > 0.91f) base = Mix(base, Dark, 0.48f);
    return Mix(Dark, base, Clamp01(1.3f * y + 0.18f * std::cos(3.0f * theta)));
}

Color PaintIsland(ArenaTheme theme, float x, float y) {
    // Stretching y before measuring makes the island flatter than it is wide.
    const float iy = 1.4f * (y - 0.46f);
    const float dx = x - 0.5f;
    const float rho = std::sqrt(dx * dx + iy * iy);
    const float phi = std::atan2(iy, dx);
    // The theme's numeric value shifts the coastline, so renumbering ArenaTheme changes the island
    // shapes.
    const float shore = 0.365f + 0.07f * std::cos(3.0f * phi + float(theme)) + 0.028f * std::sin(7.0f * phi);
    // The bands run from the outside in, and each test relies on the earlier ones having returned:
    // nothing, shallow water, foam, sand, then land.
    if (rho > shore + 0.075f) return Transparent;
    if (rho > shore + 0.026f) return {0.29f, 0.81f, 0.78f, 0.35f};
    if (rho > shore) return {0.8f, 0.94f, 0.8f, 0.8f};
    if (rho > shore - 0.055f) return {0.82f, 0.68f, 0.41f, 1.0f};
    Color land;
    switch (theme) {
        case ArenaTheme::Frozen: land = {0.67f, 0.84f, 0.86f, 1.0f}; break;
        case ArenaTheme::Volcanic: land = {0.55f, 0.27f, 0.23f, 1.0f}; break;
        case ArenaTheme::Neon: land = {0.35f, 0.32f, 0.61f, 1.0f}; break;
        default: land = {0.26f, 0.55f, 0.38f, 1.0f}; break;
    }
    // The crater glows in the middle and darkens toward its rim at 0.105.
    if (theme == ArenaTheme::Volcanic && rho < 0.105f) {
        Color c = Color{0.97f, 0.47f, 0.16f, 1.0f} - Color{0.7f, 0.32f, 0.03f, 0.0f} * (rho / 0.105f);
        c.a = 1.0f;
        return c;
    }
    if (theme == ArenaTheme::Neon && std::abs(std::sin(32.0f * (x - y))) < 0.13f) {
        Color c = Mix(land, {0.5f, 0.94f, 0.98f, 1.0f}, 0.6f);
        c.a = 1.0f;
        return c;
    }
    // g stays between 0.36 and 1, so the patches show the land at about 0.69 to 1 of its colour.
    // Scaling also reduces alpha, hence the reset at the end.
    const float g = Clamp01(0.32f * std::sin(20.0f * x + 14.0f * y) * std::cos(33.0f * x - 23.0f * y) + 0.68f);
    const Color half = land * 0.51f;
    Color c = half + (land - half) * g;
    c.a = 1.0f;
    return c;
}

Color PaintChest(Color tint, bool open, float x, float y) {
    // An open chest is taller, and the part above y = 0.7 shows a dark inside between the gold
    // sides. That test must come before the gold ones.
    const float top = open ? 0.9f : 0.77f;
    if (!(0.09f < x && x < 0.91f && 0.15f < y && y < top)) return Transparent;
    if (open && 0.16f < x && x < 0.84f && y > 0.7f) return Dark;
    const Color gold{0.99f, 0.76f, 0.32f, 1.0f};
    if (x < 0.17f || x > 0.83f) return gold;
    if (std::abs(y - 0.48f) < 0.037f) return gold;
    if (std::abs(x - 0.5f) < 0.085f && std::abs(y - 0.48f) < 0.11f) return gold;
    return Mix(Dark, tint, Clamp01(1.14f * y));
}


Color PaintShip(const ShipLook& s, float x, float y) {
    const Color dark = Dark;
    const float L = float(s.length);
    const bool sub = s.kind == ShipKind::Submarine;
    // The ship lies along x with its bow at the right; a runs from -1 to 1 across it.
    const float a = 2.0f * (y - 0.5f);
    const float k = sub ? 0.29f : 0.22f;
    // The stern reaches full width at x = 0.16. The bow tapers from x = 0.75, or from 0.68 for a
    // submarine, to a point at 0.97. hw is the hull's half-width in units of a.
    const float t = std::min(8.0f * (x - 0.035f), (0.97f - x) / k);
    const float hw = (sub ? 0.49f : 0.67f) * std::min(t, 1.0f);
    const float aa = std::abs(a);

    if (x > 0.97f || x < 0.035f || aa > hw) {
        // Outside the hull lies a soft shadow, shifted toward negative a. Past the ends hw turns
        // negative, which raises sh and fades the shadow out.
        const float sh = std::max(std::abs(a + 0.12f) - hw, 0.03f - x);
        Color c = dark;
        c.a = dark.a * Clamp01(14.0f * (0.04f - sh));
        return c;
    }
    // The rim is lit on the upper side and dark on the lower, as if light came from above.
    if (hw - aa < 0.065f) return a > 0.0f ? Mix(s.deck, s.hull, 0.42f) : dark;

    Color shade = s.hull * 0.63f;
    // Undoes the scaling of alpha: an opaque hull gives 0.63 + 0.37 = 1.
    shade.a = 0.63f * s.hull.a + 0.37f;
    Color c = Mix(shade, s.hull, Clamp01(0.46f * a + 0.48f));

    if (0.11f < x && x < 0.87f && aa < 0.62f * hw) c = Mix(s.hull, s.deck, Clamp01(0.29f * a + 0.33f));

    // Distance from the bridge's centre in cells, not in picture widths, so the bridge keeps its
    // size on ships of any length.
    const float o = std::abs(x - 0.46f) * L;
    if (o < 0.25f && std::abs(a - 0.05f) < 0.3f) c = a > 0.15f ? s.deck : Mix(dark, s.deck, 0.63f);
    if (o < 0.18f && std::abs(a - 0.09f) < 0.1f && std::sin(385.0f * x) > 0.11f) c = s.accent;

    // Turrets are spread from x = 0.22 to 0.73, leaving out those that would touch the bridge.
    // Length 5 gives centres 0.22, 0.39, 0.56 and 0.73; the middle two lie within 0.12 of 0.46 and
    // are skipped. The max calls keep one turret and a nonzero divisor for short ships.
    const int n = std::min(s.length - 1, 4);
    const int count = std::max(n, 1);
    for (int i = 0; i < count; ++i) {
        const float cx = 0.22f + 0.51f * Clamp01(float(i) / float(std::max(n - 1, 1)));
        if (std::abs(cx - 0.46f) < 0.12f) continue;
        const float qa = 0.43f * a, qx = (x - cx) * L;
        const float q = std::sqrt(qa * qa + qx * qx);
        if (q < 0.074f)
            c = s.deck;
        else if (q < 0.11f)
            c = Mix(s.hull, dark, 0.54f);
        // Twin barrels pointing at the bow, drawn after the turret so that they lie over it.
        if (cx < x && x < cx + 0.16f / L && std::min(std::abs(a - 0.09f), std::abs(a + 0.09f)) < 0.024f) c = dark;
    }

    if (0.78f < x && x < 0.84f && aa < 0.78f * hw) c = s.accent;

    switch (s.style) {
        case ShipStyle::Cyber:
        case ShipStyle::Magma:
        case ShipStyle::Ghost: {
            // The trim starts at 0.07 from the edge, just inside the rim, which ends at 0.065. The
            // sine breaks it into dashes.
            const float edge = hw - aa;
            if (0.13f < x && x < 0.9f && 0.07f < edge && edge < 0.12f && std::sin(62.0f * x) > -0.25f) c = s.accent;
            break;
        }
        case ShipStyle::Pirate:
            if (0.12f < a && a < 0.5f && o < 0.18f) c = Mix(s.deck, s.accent, 0.38f);
            break;
        default:
            break;
    }
    return c;
}

Color PaintBackdrop(const BackdropLook& arena, float x, float y) {
    const Color dark = Dark;
    const Color white = Color::White();
    const float theme = float(arena.theme);
    if (y <= 0.642f) {
        // u is 0 at the horizon and 1 at the bottom edge.
        const float u = 1.0f - y / 0.642f;
        const Color base = Mix(arena.waterTop, arena.waterBottom, Clamp01(std::pow(u, 0.66f)));
        // The logarithm packs the waves closer toward the horizon, which gives the sea its depth.
        // The 0.035 keeps it finite at u = 0.
        const float g = std::sin(66.0f * std::log(u + 0.035f) + 1.3f * std::sin((18.0f * u + 21.0f) * x - 7.0f * u));
        const float h = std::sin(48.0f * x + 21.0f * u) + 0.33f * std::sin(144.0f * x - 46.0f * u) + 0.23f;
        // The first term is a streak of light below the sun, fading sideways and toward the
        // viewer; the second scatters sparkles over the wave crests.
        const float m = Clamp01(0.16f * std::exp(-12.0f * std::abs(x - 0.76f)) * (1.0f - u) * std::max(g, 0.0f) +
                                0.17f * std::max(h, 0.0f) * std::max(g - 0.62f, 0.0f));
        const Color glint = arena.accent + (white - arena.accent) * 0.35f;
        return base + (glint - base) * m;
    }
    // Outline of the distant hills, shifted by the theme. From here on, later layers cover earlier
    // ones.
    const float c = 0.029f * std::sin(13.0f * x + 1.0f + theme) + 0.018f * std::sin(36.0f * x) +
                    0.006f * std::sin(97.0f * x);
    Color col;
    if (y < c + 0.677f) {
        col = Mix(arena.waterBottom, arena.skyTop, 0.24f);
    } else {
        const Color warm = Mix(arena.skyTop, {0.97f, 0.77f, 0.51f, 1.0f}, 0.36f);
        col = Mix(warm, arena.skyTop, Clamp01(2.8f * (y - 0.642f)));
        const float lx = 0.66f * (x - 0.77f), ly = y - 0.797f;
        const float l = std::sqrt(lx * lx + ly * ly);
        // A faint halo of at most about 0.21 out to 0.125, plus a nearly solid disc with a sharp
        // edge at 0.049.
        const float o = Clamp01(Clamp01(1.7f * (0.125f - l)) + 0.9f * Clamp01(320.0f * (0.049f - l)));
        col = Mix(col, {1.0f, 0.91f, 0.67f, 1.0f}, o);
    }
    if (x < 0.35f && y < 1.5f * c + 0.709f) col = Mix(arena.waterBottom, dark, 0.24f);
    if (std::sin(18.0f * x + 38.0f * y) + std::sin(42.0f * x - 33.0f * y) > 1.24f &&
        std::abs(y - 0.87f + 0.022f * std::sin(9.0f * x)) < 0.008f)
        col = Mix(col, white, 0.16f);
    switch (arena.theme) {
        case ArenaTheme::Volcanic: {
            // The peak, 0.79 high, stands at x = 0.77 in front of the sun. Lava marks only the rim
            // near the summit.
            const float p = 0.79f - 0.73f * std::abs(x - 0.77f) + 0.012f * std::sin(68.0f * x);
            if (x > 0.52f && y < p) {
                col = Mix(arena.waterBottom, dark, 0.38f);
                if (y > p - 0.009f && std::abs(x - 0.77f) < 0.076f) col = arena.accent;
            }
            break;
        }
        case ArenaTheme::Frozen:
            if (y < 0.722f - 0.4f * std::abs(x - 0.27f) + 0.012f * std::sin(45.0f * x))
                col = Mix(arena.waterTop, white, Clamp01(7.0f * (y - 0.642f) + 0.37f));
            break;
        case ArenaTheme::Ruins:
        case ArenaTheme::Neon: {
            // k numbers the 36 columns and f is the position within one. A tower's height comes
            // from a sine of k, so it looks random yet is the same for every pixel of the column
            // and on every render.
            const float k = std::floor(36.0f * x);
            const float f = Clamp01(36.0f * x - k);
            if (0.07f < f && f < 0.85f && x > 0.46f && y < 0.676f + 0.1f * std::abs(std::sin(67.7f * k))) {
                col = Mix(arena.waterBottom, dark, 0.48f);
                const float wy = 120.0f * y;
                // Lit windows take the lowest 13% of each of 120 rows and the middle part of the
                // tower.
                if (arena.theme == ArenaTheme::Neon && 0.2f < f && f < 0.69f && wy - std::floor(wy) < 0.13f)
                    col = arena.accent;
            }
            break;
        }
        default:
            break;
    }
    return col;
}


Color Glyph(IconId id, float x, float y) { return Alpha(Color::White(), 0.55f - 72.0f * GlyphDistance(id, x, y)); }

IconId CardIcon(CardId id) {
    const CardDescription* d = CardDescriptions::Find(id);
    // A card without a description still gets a picture, the mine.
    return d ? d->glyph : IconId::Mine;
}

Color PaintGradient(Color top, Color bottom, float y) { return Mix(bottom, top, Clamp01(y)); }

Color PaintCardArt(IconId icon, float x, float y) {
    const float r = Radius(x, y);
    if (r > 0.44f) return Transparent;
    // Maps the middle 70% of the picture onto the glyph's unit square: 0.15 becomes 0 and 0.85
    // becomes 1.
    const Color glyph = Glyph(icon, (x - 0.15f) / 0.7f, (y - 0.15f) / 0.7f);
    if (glyph.a > 0.01f) return glyph;
    return Color{1.0f, 1.0f, 1.0f, std::max(std::sin(95.0f * r), 0.0f) * 0.1f + 0.07f};
}

namespace {
void RenderRows(CpuImage& image, const PaintFn& paint, int rowBegin, int rowEnd) {
    for (int row = rowBegin; row < rowEnd; ++row) {
        // Samples at pixel centres, so x and y never reach 0 or 1: four columns give 0.125, 0.375,
        // 0.625 and 0.875.
        const float y = (float(row) + 0.5f) / float(image.Height());
        for (int col = 0; col < image.Width(); ++col) {
            const float x = (float(col) + 0.5f) / float(image.Width());
            const Color c = paint(x, y);
            uint8_t* px = image.AtBottomUp(col, row);
            px[0] = ChannelToByte(c.r);
            px[1] = ChannelToByte(c.g);
            px[2] = ChannelToByte(c.b);
            px[3] = ChannelToByte(c.a);
        }
    }
}
}  // namespace

CpuImage Render(int w, int h, const PaintFn& paint) {
    CpuImage image(std::max(w, 0), std::max(h, 0));
    // Large pictures (the backdrop, long ships) are painted in bands on several threads: paint
    // functions are pure, and each band writes its own rows.
    constexpr int PixelsPerThread = 48 * 1024;
    const int pixels = image.Width() * image.Height();
    // hardware_concurrency may return 0 when the count is unknown; the max keeps the clamp's upper
    // bound at 1 or more.
    const int hw = int(std::max(1u, std::thread::hardware_concurrency()));
    // 256 x 256 pixels stay on the calling thread; 512 x 256 may use two.
    const int threads = std::clamp(pixels / PixelsPerThread, 1, std::min(hw, 8));
    if (threads <= 1) {
        RenderRows(image, paint, 0, image.Height());
        return image;
    }
    std::vector<std::thread> workers;
    // Rounded up so the bands cover every row: 10 rows on 4 threads make bands of 3, 3, 3 and 1.
    // With few rows a late band can start past the end, and the test below drops it.
    const int band = (image.Height() + threads - 1) / threads;
    for (int t = 1; t < threads; ++t) {
        const int begin = t * band, end = std::min(image.Height(), begin + band);
        // The threads hold references to image and paint, so all of them must be joined before
        // this function returns.
        if (begin < end) workers.emplace_back(RenderRows, std::ref(image), std::cref(paint), begin, end);
    }
    RenderRows(image, paint, 0, std::min(band, image.Height()));
    for (std::thread& worker : workers) worker.join();
    return image;
}

}  // namespace keelwright::paint
