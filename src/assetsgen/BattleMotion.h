#pragma once

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "assetsgen/ArtInputs.h"
#include "assetsgen/Sprite.h"

namespace keelwright {

// The live behaviour of one ship on the water: it bobs, glides to a new position, rocks on impact
// and sinks. Positions are in the parent's pixels (y up, as node space); rotation in degrees,
// counter-clockwise. All timing is real time since start-up, read from the clock.
class VesselMotion {
public:
    static constexpr float SinkDuration = 0.92f;

    void Pose(const SpritePtr& sprite, ShipStyle style, int id, bool sunk, bool waitForImpact, Vec2 position, Vec2 size,
              float heading, Color accent);
    void Strike(bool sunk);
    // Advances the smoothing by the unscaled frame time and recomputes the images.
    void Render(float dt);

    // What the three images show after the last Render.
    Vec2 HullPosition() const { return _current; }
    float Rotation() const { return _rotation; }
    Color HullColor() const { return _hullColor; }
    Vec2 HullScale() const { return _hullScale; }
    Color WakeColor() const { return _wakeColor; }
    Color ShadowColor() const { return _shadowColor; }
    const SpritePtr& HullSprite() const { return _sprite; }
    Vec2 Size() const { return _size; }
    float SinkProgress() const { return _sinkProgress; }

    float phase = 0.0f;
    Vec2 position;
    Color accent;

private:
    static constexpr double Never = std::numeric_limits<double>::infinity();

    SpritePtr _sprite;
    Vec2 _size;
    float _heading = 0.0f;
    double _motionStart = -Never;
    double _impactAt = -Never;
    double _sinkAt = Never;
    bool _lastSunk = false;
    bool _initialized = false;
    ShipStyle _style = ShipStyle::Navy;  // the hull style: a Ghost fades out smoothly

    Vec2 _current;
    float _rotation = 0.0f;
    Color _hullColor{1, 1, 1, 1};
    Vec2 _hullScale{1, 1};
    Color _wakeColor;
    Color _shadowColor;
    float _sinkProgress = 0.0f;
};

// The fire on a hit cell: a flickering flame over embers with a puff of smoke that rises once a
// second. Offsets are from the cell's centre in pixels, y up.
class CellFire {
public:
    CellFire(Vec2 position, float step, int index);

    void SetBurning(bool burning) { _shown = burning; }
    bool Burning() const { return _shown; }
    // Recomputes the layers for real time t.
    void Render(double t);
    // The flicker (about −0.17 to 0.17) and the smoke puff's phase (0 to 1) at real time t.
    float Flicker(double t) const;
    float Puff(double t) const;
    // Sets the layers for a flicker and a puff phase (Render uses the ones at its time).
    void Shape(float flicker, float puff);

    struct Layer {
        Vec2 offset;
        Vec2 size;
        float rotation = 0;
        Color color;
    };
    const Layer& Embers() const { return _glow; }
    const Layer& SmokeLayer() const { return _smoke; }
    const Layer& FlameLayer() const { return _flame; }

    Vec2 position;
    float step;

private:
    float _phase;
    bool _shown = false;
    Layer _glow{{}, {}, 0, {1.0f, 0.29f, 0.03f, 0.66f}};
    Layer _smoke{{}, {}, 0, {0.16f, 0.18f, 0.21f, 0.74f}};
    Layer _flame{{}, {}, 0, {1, 1, 1, 1}};
};

// One shader input: up to four floats.
using WaterInput = std::array<float, 4>;

// The animated water behind a chart or preview. Without a water shader it is the still, optionally
// tinted backdrop; with one it feeds the shader's inputs each frame.
class ArenaWater {
public:
    // `shaderAvailable`: the platform found the water shader "KeelWright/Art/ArenaWater".
    // `rect`: the node's rectangle in world coordinates (y up: x, y of its bottom-left corner).
    void SetArena(const ArenaArt& arena, bool chart, bool shaderAvailable, Rect rect);
    void SetEnemyView(bool enemy) { _targetView = enemy ? 1.0f : 0.0f; }
    void Ripple(Vec2 worldPosition, float strength);
    void Update(double realtime, float dt);

    const SpritePtr& Backdrop() const { return _backdrop; }
    Color Tint() const { return _tint; }
    bool HasMaterial() const { return _material.has_value(); }
    const std::string& MaterialName() const { return _materialName; }
    // The value of a shader input, or none (also none without a material).
    std::optional<WaterInput> Input(const std::string& name) const;
    float View() const { return _view; }

    Rect rect;

private:
    SpritePtr _backdrop;
    Color _tint{1, 1, 1, 1};
    std::optional<std::map<std::string, WaterInput>> _material;
    std::string _materialName;
    int _nextRipple = 0;  // 0 = "_RippleB" next, 1 = "_RippleA"
    float _view = 0.0f;
    float _targetView = 0.0f;
    double _now = 0.0;
};

}  // namespace keelwright
