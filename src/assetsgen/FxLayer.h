#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "assetsgen/ArtTypes.h"
#include "assetsgen/Sprite.h"
#include "core/Geometry.h"

namespace keelwright {

class Node;

// What one particle's image shows this frame, in the layer's local space (y up), rotation in
// degrees counter-clockwise.
struct ParticleImage {
    SpritePtr sprite;
    Vec2 position;
    float width = 0, height = 0;
    float rotation = 0;
    Color color;
    bool visible = false;
};

// One particle. Motion is closed-form from `age`: ballistic (origin + velocity·age, pulled towards
// negative y by down·age²) or a travel along an arc. Positions are in the layer's local space, whose
// y axis points up.
struct Particle {
    ParticleImage image;
    Vec2 origin;
    Vec2 velocity;
    Vec2 destination;
    Color color;
    float life = 1, age = 0;
    float start = 0, end = 0;
    float down = 0;
    float spin = 0, angle = 0;
    float arc = 0;
    float aspect = 1;
    bool travel = false;
};

// A pooled particle system drawn as interface images over a screen. Recipes take world positions
// (the root space of the node tree, y up) and work in the layer's local space, so offsets, sizes
// and speeds in design pixels scale with the canvas.
class FxLayer {
public:
    static constexpr int MaxLive = 220;

    // Creates the node "Particles" stretched over `parent` with a new layer that draws and advances
    // itself every frame (see FxLayerView); returns that layer.
    static FxLayer& Create(Node& parent);

    explicit FxLayer(uint32_t seed = std::random_device{}());

    // The map from the layer's local space to world space (its node's LocalToRoot): fixed, or read
    // afresh whenever a position is converted (the layer's node may move).
    void SetTransform(const Affine& localToWorld);
    void SetTransformSource(std::function<Affine()> source);
    Vec2 WorldToLocal(Vec2 world) const;
    Vec2 LocalToWorld(Vec2 local) const;
    // A local offset turned into a world offset.
    Vec2 LocalOffsetToWorld(Vec2 offset) const;

    void Prime(int count);
    Particle& Spawn(const SpritePtr& sprite, Vec2 position, Color color, float life, float start, float end,
                    Vec2 velocity, float gravity);
    void Retire(int i);
    void Clear();
    void Update(float dt);
    // Restarts the particle randomness from `seed` (benchmarks and pixel comparisons).
    void Seed(uint32_t seed) { _random.seed(seed == 0 ? 1u : seed); }

    void Burst(const SpritePtr& sprite, int count, Vec2 position, Color color, float speed, float size, float gravity);
    void Explosion(Vec2 position, FxStyle style, float scale = 1.0f);
    void Ring(Vec2 position, Color color, float startScale, float endScale, float duration);
    void Splash(Vec2 position, float scale = 1.0f, std::optional<Color> themeColor = std::nullopt);
    void Smoke(Vec2 position, float scale = 1.0f);
    void Fire(Vec2 position, float scale = 1.0f);
    void Sparkle(Vec2 position, Color color, int count);
    void Bubbles(Vec2 position, int count);
    void Confetti(Vec2 position, int count);
    void Coins(Vec2 from, Vec2 to, int count);
    void Missile(Vec2 from, Vec2 to, Color color, float duration);
    void SinkDebris(Vec2 position, FxStyle style);
    void Overflight(Vec2 from, Vec2 to, float cellSize, float duration);
    void Strafe(Vec2 position, float cellSize);
    void Ignite(Vec2 position, float cellSize);

    static Color StyleColor(FxStyle style);

    // Live particles, oldest first (the drawing order: later ones in front).
    const std::vector<Particle*>& Active() const { return _active; }
    // Every particle ever created, live or idle.
    const std::deque<Particle>& All() const { return _store; }
    size_t PoolSize() const { return _pool.size(); }
    size_t Created() const { return _store.size(); }

private:
    // A ring whose sizes are given in pixels, whatever their magnitude.
    void RingPixels(Vec2 position, Color color, float startPx, float endPx, float duration);
    void Show(Particle& p);
    float Uniform(float lo, float hi);
    Vec2 InsideUnitCircle();

    std::deque<Particle> _store;  // owns every particle; addresses stay stable
    std::vector<Particle*> _active;
    std::vector<Particle*> _pool;
    Affine ToWorld() const { return _source ? _source() : _toWorld; }

    Affine _toWorld;
    std::function<Affine()> _source;
    std::minstd_rand _random;
};

}  // namespace keelwright
