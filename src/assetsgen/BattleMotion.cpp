/*
 * Computes the changing look of ships, burning cells and arena water as plain values for a view to
 * apply. For ships, Pose sets the target and Strike records the time of a hit; Render derives the
 * effects from the time since those events, and only position and rotation are eased from frame to
 * frame. A fire's shape depends on the clock and its index alone, while the water steps its view
 * and writes named inputs when a material exists.
 */
#include "assetsgen/BattleMotion.h"

#include <algorithm>
#include <cmath>

#include "assetsgen/SpriteFactory.h"
#include "core/Clock.h"

namespace keelwright {

// ---- VesselMotion ----

void VesselMotion::Pose(const SpritePtr& sprite, ShipStyle style, int id, bool sunk, bool waitForImpact, Vec2 target,
                        Vec2 size, float heading, Color wake) {
    const double now = Clock::RealtimeSinceStartup();
    // A first pose or another sprite places the ship at its target at once; with the same sprite,
    // Render eases it there from where it was.
    if (!_initialized || sprite != _sprite) {
        _initialized = true;
        phase = float(id) * 1.71f;
        _current = target;
        _rotation = heading;
        _sprite = sprite;
        _lastSunk = false;
        _impactAt = -Never;
        _sinkAt = Never;
        // One second ago is past the end of the moving effect (1 - 2.7 < 0), so a freshly placed
        // ship does not sway as if it had just moved.
        _motionStart = now - 1.0;
    } else {
        const float dx = target.x - position.x, dy = target.y - position.y;
        if (dx * dx + dy * dy >= 1e-10f || heading != _heading) _motionStart = now;
    }
    // A ship found newly sunk gets a start time one SinkDuration ago and appears fully sunk. With
    // waitForImpact the start stays at Never, and the ship floats until Strike(true) begins the
    // sinking.
    if (!sunk)
        _sinkAt = Never;
    else if (!_lastSunk && !waitForImpact)
        _sinkAt = now - SinkDuration;
    // Remember the state, so the repaint after a sinking shot does not count as newly sunk again.
    _lastSunk = sunk;

    _size = size;
    position = target;
    _heading = heading;
    accent = wake;
    _style = style;
    // A zero time step makes the easing factor 0: colours and scale are refreshed but the ship
    // does not move.
    Render(0.0f);
}

void VesselMotion::Strike(bool sunk) {
    const double now = Clock::RealtimeSinceStartup();
    _impactAt = now;
    if (sunk) {
        _sinkAt = now;
        // Without this, the next Pose with sunk set would see a new sinking and jump to its end.
        _lastSunk = true;
    }
}

void VesselMotion::Render(float dt) {
    const double t = Clock::RealtimeSinceStartup();
    if (!(dt >= 0.0f)) dt = 0.0f;
    // Strength of the hit, falling from 1 to 0 in 1 / 2.9, about 0.34 seconds; it drives both the
    // shake and the flash.
    const float k = Clamp01(float(1.0 - 2.9 * (t - _impactAt)));
    const float w = std::sin(11.0f * (1.0f - k));
    const float b = std::sin(float(2.05 * t) + phase);
    // Exponential easing makes the approach to a fixed goal independent of frame rate. At 1/60
    // second the ship covers 1 - e^-0.25, about 22% of the remaining distance.
    const float f = 1.0f - std::exp(-15.0f * dt);
    const float s = Clamp01(float((t - _sinkAt) / SinkDuration));
    const float q = s * s;
    const float m = Clamp01(float(1.0 - 2.7 * (t - _motionStart)));
    _sinkProgress = s;

    // Sways sideways while moving, bobs, and sinks 32 pixels.
    const Vec2 goal = position + Vec2{8.0f * b * m, 1.6f * b - 32.0f * q};
    _current = _current + (goal - _current) * f;

    // The phase decides the side a ship leans to: id 0 has cos(0) = 1 and tilts by up to +18
    // degrees, id 1 has cos(1.71) < 0 and tilts to -18.
    const float list = std::cos(phase) < 0.0f ? -18.0f * q : 18.0f * q;
    const float targetRotation = _heading + 0.65f * b + 8.5f * k * w + list;
    _rotation = _rotation + (targetRotation - _rotation) * f;

    // Ghost ships fade along a smoothstep curve, others along the square: halfway through sinking
    // h is 0.5 for a ghost and 0.25 for the rest.
    const float h = _style == ShipStyle::Ghost ? s * s * (3.0f - 2.0f * s) : q;
    Color base{1.0f - 0.77f * h, 1.0f - 0.57f * h, 1.0f - 0.48f * h, 1.0f - 0.65f * h};
    // At the moment of impact the colour moves 48% towards a warm orange, so a white hull's green
    // drops from 1 to about 0.87.
    const float flash = Clamp01(0.48f * k * k);
    base.r += (1.0f - base.r) * flash;
    base.g += (0.73f - base.g) * flash;
    base.b += (0.48f - base.b) * flash;
    _hullColor = base;
    _hullScale = {1.0f - 0.1f * q, 1.0f - 0.29f * q};
    _wakeColor = accent;
    // Wake and shadow vanish completely once s reaches 1, while the sunken hull keeps an alpha of
    // 0.35.
    _wakeColor.a = (1.0f - s) * (0.38f + 0.07f * b + 0.28f * m);
    _shadowColor = {0.02f, 0.07f, 0.11f, (1.0f - s) * 0.84f};
}

// ---- CellFire ----

CellFire::CellFire(Vec2 pos, float cellStep, int index) : position(pos), step(cellStep), _phase(float(index) * 0.91f) {}

void CellFire::Render(double t) {
    if (!_shown) return;
    Shape(Flicker(t), Puff(t));
}

float CellFire::Flicker(double t) const {
    const float tf = float(std::fmod(t, 3600.0 * 24.0));  // keep float precision over long sessions
    // The two waves together stay within ±0.17, and the phase keeps neighbouring cells from
    // flickering in step.
    return 0.11f * std::sin(16.0f * tf + _phase) + 0.06f * std::sin(29.0f * tf - _phase);
}

float CellFire::Puff(double t) const {
    const float a0 = 0.92f * float(std::fmod(t, 3600.0 * 24.0)) + _phase;
    // The fractional part climbs from 0 to 1 and starts again, one puff of smoke about every 1.09
    // seconds.
    return a0 - std::floor(a0);
}

void CellFire::Shape(float w, float a) {
    const float s = step;
    // The flame narrows as it grows: w = 0.1 gives 0.57 by 0.89 cells.
    _flame.size = {(0.61f - 0.4f * w) * s, (0.79f + w) * s};
    _flame.offset = {0.22f * w * s, 0.13f * s};
    _flame.rotation = 27.0f * w;
    _smoke.size = {(0.35f + 0.6f * a) * s, (0.35f + 0.6f * a) * s};
    _smoke.offset = {0.3f * a * s, (0.16f + 0.54f * a) * s};
    // The smoke is fully transparent at the end of its puff, which hides the jump back to its
    // small starting size.
    _smoke.color.a = (1.0f - a) * 0.67f;
    _glow.size = {s, s};
    _glow.color.a = 0.46f + w;
}

// ---- ArenaWater ----

void ArenaWater::SetArena(const ArenaArt& arena, bool chart, bool shaderAvailable, Rect r) {
    rect = r;
    _backdrop = SpriteFactory::ArenaBackdrop(arena);
    const Color white = Color::White();
    _tint = arena.tintArtwork ? white + (arena.waterTop - white) * 0.53f : white;
    // The inputs of the previous arena must not survive; without a shader the material stays
    // empty, and Ripple and Input then do nothing.
    _material.reset();
    _materialName.clear();
    _nextRipple = 0;
    if (!shaderAvailable) return;

    _materialName = "KeelWright " + arena.displayName + " Water";
    auto& m = _material.emplace();
    if (_backdrop && _backdrop->texture) {
        // The sprite's rectangle in texture coordinates, origin at the bottom-left.
        const Rect f = _backdrop->rect;
        const float tw = float(std::max(_backdrop->texture->Width(), 1));
        const float th = float(std::max(_backdrop->texture->Height(), 1));
        // Sprite rows count from the top, so y is flipped: in a 1024-pixel texture, a sprite from
        // row 2 to row 512 starts at (1024 - 512) / 1024 = 0.5.
        m["_Frame"] = {f.x / tw, (th - f.YMax()) / th, f.w / tw, f.h / th};
    } else {
        m["_Frame"] = {0, 0, 1, 1};
    }
    m["_Accent"] = {arena.accent.r, arena.accent.g, arena.accent.b, arena.accent.a};
    const float current = arena.theme == ArenaTheme::Storm ? 1.6f : arena.theme == ArenaTheme::Frozen ? 0.52f : 1.0f;
    m["_Current"] = {current, 0, 0, 0};
    m["_Weather"] = {float(int(arena.theme)), 0, 0, 0};
    m["_Chart"] = {chart ? 1.0f : 0.0f, 0, 0, 0};
    // The third value is the start time that Ripple fills in; -100 places both ripples long before
    // the clock's start.
    m["_RippleA"] = {0, 0, -100, 0};
    m["_RippleB"] = {0, 0, -100, 0};
    m["_Clock"] = {0, 0, 0, 0};
    m["_View"] = {_view, 0, 0, 0};
}

void ArenaWater::Update(double realtime, float dt) {
    _now = realtime;
    if (!(dt >= 0.0f)) dt = 0.0f;
    // The view moves at 3.6 per second, so a change of 1 takes about 0.28 seconds.
    const float step = 3.6f * dt;
    if (std::abs(_targetView - _view) <= step)
        _view = _targetView;
    else
        _view += _targetView > _view ? step : -step;
    if (_material) {
        (*_material)["_Clock"] = {float(realtime), 0, 0, 0};
        (*_material)["_View"] = {_view, 0, 0, 0};
    }
}

void ArenaWater::Ripple(Vec2 p, float strength) {
    if (!_material) return;
    // Converts to a fraction of the water's rectangle: x = 150 in a rectangle from 100 with width
    // 200 gives 0.25. An empty rectangle gives the middle.
    const float u = rect.w > 0.0f ? (p.x - rect.x) / rect.w : 0.5f;
    const float v = rect.h > 0.0f ? (p.y - rect.y) / rect.h : 0.5f;
    // The slots alternate, starting with B, so a third ripple replaces the oldest. Its start time
    // is that of the last Update, the same value as "_Clock".
    const char* slot = _nextRipple == 0 ? "_RippleB" : "_RippleA";
    _nextRipple = 1 - _nextRipple;
    (*_material)[slot] = {u, v, float(_now), strength};
}

std::optional<WaterInput> ArenaWater::Input(const std::string& name) const {
    if (!_material) return std::nullopt;
    const auto it = _material->find(name);
    if (it == _material->end()) return std::nullopt;
    return it->second;
}

}  // namespace keelwright
