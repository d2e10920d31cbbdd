/*
 * Builds visual effects out of short-lived pooled particles. A recipe calls Spawn directly or
 * through Burst, which takes a particle from the pool, sets its start values and computes its
 * first image. Update then ages the live particles, recomputes their images from age alone and
 * returns the expired ones to the pool. Positions enter in world space, while velocities, sizes
 * and arcs are local. All recipes share one random generator and one limit on live particles, so
 * the order of calls affects both the random values and which particles are dropped first.
 */
#include "assetsgen/FxLayer.h"

#include <cmath>
#include <numbers>

#include "assetsgen/SpriteFactory.h"

namespace keelwright {

namespace {
constexpr float Pi = std::numbers::pi_v<float>;
constexpr float RadToDeg = 180.0f / Pi;
Color Whiten(Color c, float t) { return c + (Color::White() - c) * t; }
}  // namespace

FxLayer::FxLayer(uint32_t seed) : _random(seed == 0 ? 1u : seed) {}

void FxLayer::SetTransform(const Affine& localToWorld) {
    _toWorld = localToWorld;
    // ToWorld prefers the source when there is one, so the fixed transform takes effect only once
    // it is cleared.
    _source = nullptr;
}

void FxLayer::SetTransformSource(std::function<Affine()> source) { _source = std::move(source); }

Vec2 FxLayer::WorldToLocal(Vec2 w) const { return ToWorld().Inverse().Apply(w); }
Vec2 FxLayer::LocalToWorld(Vec2 l) const { return ToWorld().Apply(l); }
// Applies the linear part of the transform without its translation, so a zero offset stays zero
// wherever the layer sits.
Vec2 FxLayer::LocalOffsetToWorld(Vec2 o) const {
    const Affine m = ToWorld();
    return {m.a * o.x + m.c * o.y, m.b * o.x + m.d * o.y};
}

float FxLayer::Uniform(float lo, float hi) {
    // An empty, reversed or NaN range returns `lo` and draws no random number.
    if (!(hi > lo)) return lo;
    std::uniform_real_distribution<float> d(lo, hi);
    const float v = d(_random);
    return v < hi ? v : lo;  // keep the upper bound exclusive
}

// Draws points in the enclosing square until one falls inside the circle, which keeps the spread
// even over its area. About 79% of tries succeed, so the number of random values used varies from
// call to call.
Vec2 FxLayer::InsideUnitCircle() {
    for (;;) {
        const Vec2 p{Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f)};
        if (p.x * p.x + p.y * p.y <= 1.0f) return p;
    }
}

// Counts idle particles, not live ones: with 4 idle, Prime(10) creates 6 more.
void FxLayer::Prime(int count) {
    while (int(_pool.size()) < count) {
        _store.emplace_back();
        _pool.push_back(&_store.back());
    }
}

// Callers that change shape or travel fields on the returned particle call Show again, because the
// first image has been computed by then. The reference is good for set-up right after the call;
// once retired, the particle may be reused for another effect.
Particle& FxLayer::Spawn(const SpritePtr& sprite, Vec2 position, Color color, float life, float start, float end,
                         Vec2 velocity, float gravity) {
    // At the limit the oldest particle gives way, so a new effect still appears in full.
    if (int(_active.size()) >= MaxLive) Retire(0);
    Particle* p;
    if (!_pool.empty()) {
        p = _pool.back();
        _pool.pop_back();
    } else {
        _store.emplace_back();
        p = &_store.back();
    }
    *p = Particle{};
    p->image.sprite = sprite;
    p->origin = WorldToLocal(position);
    // A travelling particle without a destination of its own stays at its origin.
    p->destination = p->origin;
    p->velocity = velocity;
    p->color = color;
    p->life = life;
    p->start = start;
    p->end = end;
    p->down = gravity;
    _active.push_back(p);
    Show(*p);
    return *p;
}

void FxLayer::Retire(int i) {
    if (i < 0 || i >= int(_active.size())) return;
    Particle* p = _active[size_t(i)];
    p->image.visible = false;
    p->image.sprite.reset();
    // Erasing in place, rather than swapping with the last element, preserves the age order that
    // both drawing and the limit in Spawn rely on.
    _active.erase(_active.begin() + i);
    _pool.push_back(p);
}

void FxLayer::Clear() {
    while (!_active.empty()) Retire(int(_active.size()) - 1);
}

void FxLayer::Show(Particle& q) {
    // A life of zero or less counts as fully elapsed, which avoids the division and gives an alpha
    // of zero.
    const float p = q.life > 0.0f ? q.age / q.life : 1.0f;
    const float c = Clamp01(p);
    Vec2 local;
    if (q.travel)
        local = q.origin + (q.destination - q.origin) * c + Vec2{0.0f, q.arc * std::sin(Pi * p)};
    else
        local = q.origin + q.velocity * q.age + Vec2{0.0f, -q.down * q.age * q.age};
    // Size is the height, and the width follows from the aspect: size 20 with aspect 0.5 is 10
    // wide.
    const float s = q.start + (q.end - q.start) * c;
    q.image.position = local;
    q.image.height = s;
    q.image.width = q.aspect * s;
    q.image.rotation = q.angle + q.spin * q.age;
    q.image.color = q.color;
    // Fades slowly at first and fast at the end: halfway through life 75% of the alpha is left.
    q.image.color.a = (1.0f - p * p) * q.color.a;
    q.image.visible = true;
}

void FxLayer::Update(float dt) {
    // A negative or NaN frame time counts as zero, so age never runs backwards.
    if (!(dt >= 0.0f)) dt = 0.0f;
    // Runs from the back because Retire closes the gap: the particles that shift down have already
    // been handled, so none is skipped.
    for (int i = int(_active.size()) - 1; i >= 0; --i) {
        Particle& q = *_active[size_t(i)];
        q.age += dt;
        if (!(q.life > 0.0f) || q.age / q.life >= 1.0f) {
            Retire(i);
            continue;
        }
        Show(q);
    }
}

// The random values go into locals one statement at a time, which fixes the order of the draws. As
// function arguments their order would be unspecified, and equal seeds could give different
// pictures.
void FxLayer::Burst(const SpritePtr& sprite, int count, Vec2 position, Color color, float speed, float size,
                    float gravity) {
    for (int i = 0; i < count; ++i) {
        Vec2 dir = InsideUnitCircle();
        const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        // Only the direction of the random point is used, as speed is drawn separately. A point
        // too close to the centre has no usable direction and goes right.
        dir = len > 1e-6f ? dir * (1.0f / len) : Vec2{1.0f, 0.0f};
        const Color c = Whiten(color, Uniform(0.0f, 0.48f));
        const float life = Uniform(0.26f, 0.76f);
        const float start = size * Uniform(0.52f, 1.3f);
        const float v = Uniform(0.34f * speed, speed);
        const float spin = std::floor(Uniform(-240.0f, 240.0f));
        Particle& p = Spawn(sprite, position, c, life, start, 0.22f * size, dir * v, gravity);
        // No second Show is needed here, since spin is multiplied by an age that is still zero.
        p.spin = spin;
    }
}

Color FxLayer::StyleColor(FxStyle style) {
    switch (style) {
        case FxStyle::Gold: return {1.0f, 0.81f, 0.21f, 1.0f};
        case FxStyle::Glitch: return {0.2f, 0.97f, 1.0f, 1.0f};
        case FxStyle::Lava: return {1.0f, 0.23f, 0.09f, 1.0f};
        case FxStyle::Wisp: return {0.57f, 0.65f, 1.0f, 1.0f};
        default: return {1.0f, 0.55f, 0.21f, 1.0f};
    }
}

void FxLayer::RingPixels(Vec2 position, Color color, float startPx, float endPx, float duration) {
    Spawn(SpriteFactory::Ring(), position, color, duration, startPx, endPx, {}, 0.0f);
}

void FxLayer::Ring(Vec2 position, Color color, float startScale, float endScale, float duration) {
    // Values below 5 are multiples of 64 pixels and larger ones are pixels: 2 becomes 128, while
    // 40 stays 40. The recipes call RingPixels instead, because a small scale could bring their
    // pixel sizes below 5.
    auto px = [](float s) { return s < 5.0f ? s * 64.0f : s; };
    RingPixels(position, color, px(startScale), px(endScale), duration);
}

void FxLayer::Explosion(Vec2 position, FxStyle style, float S) {
    const Color C = StyleColor(style);
    const SpritePtr soft = SpriteFactory::SoftCircle();
    Spawn(soft, position, C, 0.37f, 50.0f * S, 215.0f * S, {}, 0.0f);
    Spawn(soft, position, {1.0f, 0.96f, 0.79f, 1.0f}, 0.13f, 104.0f * S, 22.0f * S, {}, 0.0f);
    SpritePtr bits = style == FxStyle::Wisp     ? soft
                     : style == FxStyle::Glitch ? SpriteFactory::Diamond()
                     : style == FxStyle::Gold   ? SpriteFactory::Icon(IconId::Coin)
                                                : SpriteFactory::Spark();
    Burst(bits, 23, position, C, 270.0f * S, 31.0f * S, 68.0f);
    // A dark grey moved 22% towards the style colour; Gold gives about (0.32, 0.33, 0.23).
    const Color smoke{0.13f + 0.22f * (C.r - 0.13f), 0.19f + 0.22f * (C.g - 0.19f), 0.23f + 0.22f * (C.b - 0.23f), 0.67f};
    for (int i = 0; i < 5; ++i) {
        // The offset is local, so it is converted before being added to the world position. The
        // velocity reuses it unconverted, which makes the puffs drift outwards while they rise.
        const Vec2 offset = InsideUnitCircle() * (22.0f * S);
        const float life = Uniform(0.5f, 0.86f);
        Spawn(soft, position + LocalOffsetToWorld(offset), smoke, life, 30.0f * S, 88.0f * S,
              offset * 2.0f + Vec2{0.0f, 38.0f}, 0.0f);
    }
    RingPixels(position, C, 22.0f * S, 167.0f * S, 0.43f);
}

// Adds up to 45 particles: 31 from the explosion, 13 bubbles and a ring. Five of these at once
// exceed MaxLive and start to push out the oldest.
void FxLayer::SinkDebris(Vec2 position, FxStyle style) {
    Explosion(position, style, 1.23f);
    Bubbles(position, 13);
    RingPixels(position, {0.68f, 0.93f, 1.0f, 0.6f}, 42.0f, 278.0f, 0.93f);
}

void FxLayer::Splash(Vec2 position, float S, std::optional<Color> themeColor) {
    const Color base{0.53f, 0.93f, 1.0f, 1.0f};
    const Color W = base + (themeColor.value_or(Color::White()) - base) * 0.26f;
    Burst(SpriteFactory::Circle(), 15, position, W, 158.0f * S, 17.0f * S, 160.0f);
    // Negative gravity lifts these rings while the droplets above fall.
    Burst(SpriteFactory::Ring(), 7, position, W, 84.0f * S, 21.0f * S, -40.0f);
    Particle& spout = Spawn(SpriteFactory::SoftCircle(), position, W, 0.31f, 23.0f * S, 85.0f * S, {0.0f, 69.0f}, 0.0f);
    spout.aspect = 0.55f;
    Show(spout);
    RingPixels(position, W, 16.0f * S, 126.0f * S, 0.52f);
}

void FxLayer::Smoke(Vec2 position, float S) {
    Spawn(SpriteFactory::SoftCircle(), position, {0.5f, 0.61f, 0.63f, 0.46f}, 0.78f, 22.0f * S, 78.0f * S,
          {21.0f, 46.0f}, 0.0f);
}

void FxLayer::Fire(Vec2 position, float S) {
    const float vx = Uniform(-20.0f, 20.0f);
    Spawn(SpriteFactory::SoftCircle(), position, {1.0f, 0.53f, 0.17f, 0.72f}, 0.39f, 34.0f * S, 11.0f * S, {vx, 57.0f},
          0.0f);
}

void FxLayer::Sparkle(Vec2 position, Color color, int count) {
    Burst(SpriteFactory::Spark(), count, position, color, 142.0f, 26.0f, 0.0f);
}

void FxLayer::Bubbles(Vec2 position, int count) {
    Burst(SpriteFactory::Ring(), count, position, {0.46f, 0.89f, 0.98f, 1.0f}, 95.0f, 22.0f, -42.0f);
}

void FxLayer::Confetti(Vec2 position, int count) {
    // An odd count rounds down: 7 gives 3 pieces of each colour.
    const int half = count / 2;
    const SpritePtr diamond = SpriteFactory::Diamond();
    Burst(diamond, half, position, {0.2f, 0.91f, 0.75f, 1.0f}, 430.0f, 25.0f, 125.0f);
    Burst(diamond, half, position, {1.0f, 0.68f, 0.2f, 1.0f}, 460.0f, 23.0f, 125.0f);
}

void FxLayer::Coins(Vec2 from, Vec2 to, int count) {
    const SpritePtr coin = SpriteFactory::Icon(IconId::Coin);
    for (int i = 0; i < count; ++i) {
        // The coins leave together, but each lives 0.06 seconds longer than the one before, so
        // they land in turn: at 0.40, 0.46 and 0.52 seconds for three.
        Particle& p = Spawn(coin, from, {1.0f, 0.76f, 0.26f, 1.0f}, 0.4f + 0.06f * float(i), 22.0f, 30.0f, {}, 0.0f);
        p.travel = true;
        p.destination = WorldToLocal(to);
        p.arc = 130.0f;
        Show(p);
    }
}

void FxLayer::Missile(Vec2 from, Vec2 to, Color color, float duration) {
    const SpritePtr soft = SpriteFactory::SoftCircle();
    const Vec2 a = WorldToLocal(from), b = WorldToLocal(to);
    const Vec2 flight = b - a;
    // Taken from the straight line between the end points in local space; the image keeps this
    // angle and does not turn along the arc.
    const float angle = std::atan2(flight.y, flight.x) * RadToDeg;

    Particle& head = Spawn(soft, from, Whiten(color, 0.76f), duration, 15.0f, 11.0f, {}, 0.0f);
    head.aspect = 5.2f;
    head.angle = angle;
    head.travel = true;
    head.destination = b;
    head.arc = 24.0f;
    Show(head);

    static constexpr float TrailSizes[4] = {31.0f, 27.0f, 23.0f, 19.0f};
    // Each trail piece is fainter, slower and aimed shorter than the last, which stretches them
    // out behind the head. On a 400 pixel flight the first stops 20.8 pixels short and the fourth
    // 83.2.
    for (int i = 0; i < 4; ++i) {
        Color c = color;
        c.a = 0.69f - 0.12f * float(i);
        Particle& t = Spawn(soft, from, c, duration + 0.018f * float(i), TrailSizes[i], 30.0f, {}, 0.0f);
        t.aspect = 2.4f;
        t.angle = angle;
        t.travel = true;
        t.arc = 22.0f + 4.0f * float(i);
        t.destination = b - flight * (0.052f * float(i + 1));
        Show(t);
    }
    Spawn(soft, from, color, 0.17f, 40.0f, 78.0f, {}, 0.0f);
}

void FxLayer::Overflight(Vec2 from, Vec2 to, float cs, float duration) {
    const SpritePtr plane = SpriteFactory::StrikePlane();
    const Vec2 a = WorldToLocal(from), b = WorldToLocal(to);
    auto fly = [&](const SpritePtr& sprite, Color color, float life, float start, float end, float aspect, float angle,
                   Vec2 offset) {
        // The same local offset is added to both ends, so the parts fly on parallel lines. It goes
        // back through LocalToWorld because Spawn expects a world position.
        Particle& p = Spawn(sprite, LocalToWorld(a + offset), color, life, start, end, {}, 0.0f);
        p.aspect = aspect;
        p.angle = angle;
        p.travel = true;
        p.destination = b + offset;
        Show(p);
    };
    // The dark copy is spawned before the plane so that it is drawn underneath.
    fly(plane, {0.01f, 0.03f, 0.055f, 0.75f}, duration, 1.95f * cs, 1.95f * cs, 0.85f, 180.0f,
        {0.21f * cs, -0.17f * cs});
    fly(plane, Color::White(), duration, 1.84f * cs, 1.84f * cs, 0.85f, 180.0f, {});
    const SpritePtr soft = SpriteFactory::SoftCircle();
    // The two streaks cover the same distance in 0.08 seconds more, so they fall slightly behind
    // the plane and outlast it.
    for (float side : {-1.0f, 1.0f})
        fly(soft, {0.82f, 0.95f, 1.0f, 0.62f}, duration + 0.08f, 1.34f * cs, 2.7f * cs, 0.13f, 0.0f,
            {side * 0.49f * cs, 0.81f * cs});
}

void FxLayer::Strafe(Vec2 position, float cs) {
    Spawn(SpriteFactory::SoftCircle(), position, {1.0f, 0.91f, 0.63f, 0.94f}, 0.19f, 0.93f * cs, 0.25f * cs, {}, 0.0f);
    Burst(SpriteFactory::Spark(), 5, position, {1.0f, 0.68f, 0.28f, 1.0f}, 142.0f, 0.23f * cs, 105.0f);
}

void FxLayer::Ignite(Vec2 position, float cs) {
    Spawn(SpriteFactory::SoftCircle(), position, {1.0f, 0.3f, 0.08f, 0.83f}, 1.05f, 2.0f * cs, 0.71f * cs, {}, 0.0f);
    const SpritePtr flame = SpriteFactory::Flame();
    for (int i = 0; i < 4; ++i) {
        // Runs through -1.5, -0.5, 0.5 and 1.5, which centres the four flames on the position:
        // they start 0.42 and 0.14 cells to either side and drift outwards.
        const float k = float(i) - 1.5f;
        Particle& f = Spawn(flame, position + LocalOffsetToWorld({k * 0.28f * cs, 0.0f}), Color::White(),
                            0.62f + 0.1f * float(i), 1.43f * cs, 0.74f * cs, {k * 12.0f, 33.0f}, 0.0f);
        f.aspect = 0.65f;
        Show(f);
    }
    Burst(SpriteFactory::Spark(), 12, position, {1.0f, 0.69f, 0.18f, 1.0f}, 112.0f, 0.24f * cs, -22.0f);
    // Converts the cell size to Smoke's scale: a cell of 52 pixels gives scale 1, one of 104 gives
    // 2.
    Smoke(position, cs / 52.0f);
}

}  // namespace keelwright
