/*
 * Drives an FxLayer by hand through Spawn, Update and Clear, and reads the results from its live
 * list and its pool. Spawn returns a reference to a pooled particle, so a test can set more fields
 * on it and still read it after it has retired. Update moves, sizes and fades the live particles
 * and retires those whose life is over. Recipes such as Ring, Explosion and Missile are judged by
 * the particles they leave in Active, where the oldest comes first.
 */
#include <gtest/gtest.h>

#include "assetsgen/FxLayer.h"
#include "assetsgen/SpriteFactory.h"

namespace keelwright {
namespace {

TEST(FxLayer, BallisticMotionSizeAndQuadraticFade) {
    FxLayer fx(7);
    fx.SetTransform(Affine::Trs({100.0f, 0.0f}, 0.0f, {2.0f, 2.0f}));  // local = (world − (100, 0)) / 2
    Particle& p = fx.Spawn(SpriteFactory::SoftCircle(), {300.0f, 200.0f}, {1, 1, 1, 1}, 0.5f, 10.0f, 30.0f,
                           {20.0f, 40.0f}, 8.0f);
    fx.Update(0.25f);
    ASSERT_EQ(fx.Active().size(), 1u);
    // local origin (100, 100); at age 0.25: + (5, 10) − (0, 8·0.0625)
    EXPECT_FLOAT_EQ(p.origin.x, 100.0f);
    EXPECT_FLOAT_EQ(p.image.position.x, 105.0f);
    EXPECT_FLOAT_EQ(p.image.position.y, 100.0f + 10.0f - 0.5f);
    // Half of the 0.5 s life has passed. The size runs linearly from 10 to 30 and stands at 20,
    // and alpha is 1 − 0.5² = 0.75.
    EXPECT_FLOAT_EQ(p.image.height, 20.0f);
    EXPECT_FLOAT_EQ(p.image.color.a, 0.75f);
    fx.Update(0.25f);
    // An age equal to the life already counts as over. The particle returns to the pool hidden, so
    // the reference p stays readable.
    EXPECT_TRUE(fx.Active().empty());
    EXPECT_EQ(fx.PoolSize(), 1u);
    EXPECT_FALSE(p.image.visible);
}

TEST(FxLayer, TravelFollowsAnArc) {
    FxLayer fx(7);
    Particle& p = fx.Spawn(nullptr, {0.0f, 0.0f}, {1, 1, 1, 1}, 1.0f, 10.0f, 10.0f, {}, 0.0f);
    p.travel = true;
    p.destination = {100.0f, 0.0f};
    p.arc = 50.0f;
    fx.Update(0.5f);
    // At half the life the arc adds its full height of 50 to a straight path that stays at y 0.
    EXPECT_NEAR(p.image.position.x, 50.0f, 1e-4f);
    EXPECT_NEAR(p.image.position.y, 50.0f, 1e-4f);
}

TEST(FxLayer, TheOldestParticleMakesRoomAtTheCap) {
    FxLayer fx(7);
    fx.Prime(80);
    EXPECT_EQ(fx.PoolSize(), 80u);
    std::vector<Particle*> spawned;
    for (int i = 0; i < FxLayer::MaxLive; ++i)
        spawned.push_back(&fx.Spawn(nullptr, {}, {1, 1, 1, 1}, 5.0f, 1.0f, 1.0f, {}, 0.0f));
    // The 80 primed particles are handed out before new ones are made, so the total is MaxLive and
    // not MaxLive + 80.
    EXPECT_EQ(fx.Created(), size_t(FxLayer::MaxLive));
    Particle& extra = fx.Spawn(nullptr, {}, {1, 1, 1, 1}, 5.0f, 1.0f, 1.0f, {}, 0.0f);
    EXPECT_EQ(fx.Active().size(), size_t(FxLayer::MaxLive));
    EXPECT_EQ(&extra, spawned.front());  // the retired oldest was reused at once
    EXPECT_EQ(fx.Active().front(), spawned[1]);
    EXPECT_EQ(fx.Active().back(), &extra);
    fx.Clear();
    EXPECT_TRUE(fx.Active().empty());
    EXPECT_EQ(fx.PoolSize(), size_t(FxLayer::MaxLive));
}

TEST(FxLayer, RecipeCountsSizesAndSprites) {
    FxLayer fx(11);
    fx.Ring({}, {1, 1, 1, 1}, 0.5f, 2.0f, 1.0f);
    fx.Ring({}, {1, 1, 1, 1}, 52.0f, 80.0f, 1.0f);
    ASSERT_EQ(fx.Active().size(), 2u);
    // Small ring sizes are multiples of 64 pixels: 0.5 · 64 = 32 and 2 · 64 = 128. The 52 of the
    // second ring is already in pixels and passes unchanged.
    EXPECT_FLOAT_EQ(fx.Active()[0]->start, 32.0f);
    EXPECT_FLOAT_EQ(fx.Active()[0]->end, 128.0f);
    EXPECT_FLOAT_EQ(fx.Active()[1]->start, 52.0f);

    fx.Clear();
    fx.Confetti({}, 40);
    EXPECT_EQ(fx.Active().size(), 40u);
    EXPECT_EQ(fx.Active()[0]->color.g >= 0.91f, true);  // the first twenty are green-teal
    fx.Clear();
    fx.Confetti({}, 1);
    EXPECT_TRUE(fx.Active().empty());

    // Uses EXPECT because a fatal ASSERT can't stand in a function that returns a value. Index 2
    // is the first burst particle, after flash and core.
    const auto burstSprite = [&](FxStyle style) {
        fx.Clear();
        fx.Explosion({}, style, 1.0f);
        // flash, core, 23 burst particles, 5 smoke puffs, ring
        EXPECT_EQ(fx.Active().size(), 31u);
        return fx.Active()[2]->image.sprite;
    };
    EXPECT_EQ(burstSprite(FxStyle::Gold), SpriteFactory::Icon(IconId::Coin));
    EXPECT_EQ(burstSprite(FxStyle::Standard), SpriteFactory::Spark());
    EXPECT_EQ(burstSprite(FxStyle::Glitch), SpriteFactory::Diamond());
    // The explosion's ring is sized in pixels even when the scale makes it small.
    fx.Clear();
    fx.Explosion({}, FxStyle::Standard, 0.1f);
    // Taken as a multiple of 64, a start of 2.2 would come out as 140.8.
    EXPECT_FLOAT_EQ(fx.Active().back()->start, 2.2f);
}

// Speeds span 0.34 to 1 times the given 100, start sizes 0.52 to 1.3 times the given 10, and the
// end size is 0.22 times 10. Colours move less than 0.48 of the way to white, so red stays below
// 0.2 + 0.8 · 0.48 = 0.584.
TEST(FxLayer, BurstDrawsWithinItsRanges) {
    FxLayer fx(3);
    fx.Burst(nullptr, 200, {}, {0.2f, 0.4f, 0.6f, 0.5f}, 100.0f, 10.0f, 5.0f);
    for (const Particle* p : fx.Active()) {
        const float speed = std::sqrt(p->velocity.x * p->velocity.x + p->velocity.y * p->velocity.y);
        EXPECT_GE(speed, 34.0f - 1e-3f);
        EXPECT_LT(speed, 100.0f + 1e-3f);
        EXPECT_GE(p->life, 0.26f);
        EXPECT_LT(p->life, 0.76f);
        EXPECT_GE(p->start, 5.2f - 1e-4f);
        EXPECT_LT(p->start, 13.0f);
        EXPECT_FLOAT_EQ(p->end, 2.2f);
        EXPECT_EQ(p->spin, std::floor(p->spin));
        EXPECT_GE(p->spin, -240.0f);
        EXPECT_LT(p->spin, 240.0f);
        EXPECT_GE(p->color.r, 0.2f);
        EXPECT_LT(p->color.r, 0.2f + 0.8f * 0.48f);
    }
}

TEST(FxLayer, MissileHeadPointsAlongTheFlight) {
    FxLayer fx(5);
    fx.Missile({0.0f, 0.0f}, {100.0f, 100.0f}, {1, 0, 0, 1}, 0.6f);
    ASSERT_EQ(fx.Active().size(), 6u);
    EXPECT_FLOAT_EQ(fx.Active()[0]->angle, 45.0f);
    EXPECT_FLOAT_EQ(fx.Active()[0]->aspect, 5.2f);
    // The particle behind the head aims 5.2 short of the target in x.
    EXPECT_NEAR(fx.Active()[1]->destination.x, 100.0f - 5.2f, 1e-4f);
    EXPECT_FLOAT_EQ(fx.Active()[4]->life, 0.6f + 0.054f);
}

}  // namespace
}  // namespace keelwright
