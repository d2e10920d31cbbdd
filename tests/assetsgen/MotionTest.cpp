/*
 * Steps the battle animations on a hand-driven clock and compares their poses with values worked
 * out from the formulas. The vessel tests set a state with Pose, start an impact with Strike and
 * then render frame by frame. The fire is rendered at absolute times, and the water is read back
 * through its named shader inputs. No real time passes, so results depend on the frames a test
 * asks for.
 */
#include <gtest/gtest.h>

#include "assetsgen/BattleMotion.h"
#include "assetsgen/SpriteFactory.h"
#include "core/Clock.h"

namespace keelwright {
namespace {

constexpr float Dt = 1.0f / 60.0f;

// Each test gets a fresh clock and vessel. An empty sprite serves as the hull, as colours, scale
// and position are what the tests read.
struct VesselMotionTest : ::testing::Test {
    ScopedManualClock clock;
    SpritePtr hull = std::make_shared<Sprite>();
    VesselMotion v;

    void Frames(int n) {
        // The clock moves before the render, so motion timed by the clock and motion timed by Dt
        // see the same frame.
        for (int i = 0; i < n; ++i) {
            clock.clock.Advance(Dt);
            v.Render(Dt);
        }
    }
    void PoseAt(bool sunk, bool wait, Vec2 pos = {200, 300}) {
        v.Pose(hull, ShipStyle::Navy, 0, sunk, wait, pos, {228, 86}, 0.0f, {0, 1, 1, 1});
    }
};

TEST_F(VesselMotionTest, SunkWithoutWaitingShowsFullySunkAtOnce) {
    clock.clock.realtime = 10.0;
    PoseAt(true, false);
    EXPECT_FLOAT_EQ(v.SinkProgress(), 1.0f);
    EXPECT_NEAR(v.HullColor().r, 0.23f, 1e-5f);
    EXPECT_NEAR(v.HullColor().a, 0.35f, 1e-5f);
    EXPECT_FLOAT_EQ(v.WakeColor().a, 0.0f);
    EXPECT_FLOAT_EQ(v.HullScale().y, 0.71f);
    // Two seconds let the glide to the sunk pose settle. The 1.7 allowed below is the bob
    // amplitude of 1.6 plus a small remainder.
    Frames(120);
    // phase 0: cos ≥ 0 lists by +18; bob amplitude 1.6 around 32 lower.
    EXPECT_NEAR(v.HullPosition().y, 300.0f - 32.0f, 1.7f);
    EXPECT_NEAR(v.Rotation(), 18.0f, 0.7f);
}

TEST_F(VesselMotionTest, WaitingShipSinksOnlyFromTheImpact) {
    clock.clock.realtime = 10.0;
    PoseAt(false, true);
    PoseAt(true, true);
    // Half a second passes with the ship sunk but waiting, and nothing moves until Strike gives
    // the moment of impact.
    Frames(30);
    EXPECT_FLOAT_EQ(v.SinkProgress(), 0.0f);
    v.Strike(true);
    Frames(3);
    // The repaint right after the sinking shot: not newly sunk any more, the animation goes on.
    PoseAt(true, false);
    EXPECT_GT(v.SinkProgress(), 0.0f);
    EXPECT_LT(v.SinkProgress(), 0.2f);
    Frames(27);  // 0.5 s after the impact
    EXPECT_NEAR(v.SinkProgress(), 0.5f / VesselMotion::SinkDuration, 0.02f);
    // 3 + 27 + 60 frames make 1.5 s since the impact, so this holds while SinkDuration is no
    // longer than that.
    Frames(60);
    EXPECT_FLOAT_EQ(v.SinkProgress(), 1.0f);
}

TEST_F(VesselMotionTest, ImpactFlashAndGlide) {
    clock.clock.realtime = 5.0;
    PoseAt(false, false);
    v.Strike(false);
    // A zero step draws the very moment of the impact, before the flash has begun to fade. Green
    // is then 1 − 0.27 · 0.48 = 0.8704.
    v.Render(0.0f);
    // k = 1: red moves fully by 0.48 towards 1, green towards 0.73.
    EXPECT_FLOAT_EQ(v.HullColor().g, 1.0f + (0.73f - 1.0f) * 0.48f);
    // A new position only sets the target; the hull is still at 200 and covers the 60 units during
    // the following frames.
    PoseAt(false, false, {260, 300});
    const float x0 = v.HullPosition().x;
    EXPECT_FLOAT_EQ(x0, 200.0f);  // a repaint never jumps
    Frames(90);
    EXPECT_NEAR(v.HullPosition().x, 260.0f, 0.5f);
}

TEST(CellFire, FlickerAndRisingSmoke) {
    CellFire fire({10, 10}, 50.0f, 0);
    fire.Render(0.0);
    EXPECT_FLOAT_EQ(fire.FlameLayer().size.x, 0.0f);  // hidden: nothing computed
    fire.SetBurning(true);
    fire.Render(0.0);
    EXPECT_FLOAT_EQ(fire.FlameLayer().size.x, 0.61f * 50.0f);
    EXPECT_FLOAT_EQ(fire.FlameLayer().size.y, 0.79f * 50.0f);
    EXPECT_FLOAT_EQ(fire.SmokeLayer().color.a, 0.67f);
    EXPECT_FLOAT_EQ(fire.Embers().color.a, 0.46f);
    // With a = 0.46 and a 50-pixel cell the puff is (0.35 + 0.276) · 50 = 31.3 wide, has risen to
    // 20.42 and has faded to about 0.36.
    fire.Render(0.5);  // a = 0.46
    EXPECT_NEAR(fire.SmokeLayer().size.x, (0.35f + 0.6f * 0.46f) * 50.0f, 1e-3f);
    EXPECT_NEAR(fire.SmokeLayer().color.a, 0.54f * 0.67f, 1e-4f);
    EXPECT_NEAR(fire.SmokeLayer().offset.y, (0.16f + 0.54f * 0.46f) * 50.0f, 1e-3f);
    fire.SetBurning(false);
    EXPECT_FALSE(fire.Burning());
}

TEST(ArenaWater, StillBackdropWithoutShaderAndRippleSlots) {
    ArenaArt arena;
    arena.id = "test_water";
    arena.displayName = "Test";
    arena.theme = ArenaTheme::Storm;
    arena.waterTop = {0.0f, 0.5f, 1.0f, 1.0f};
    arena.tintArtwork = true;

    ArenaWater still;
    still.SetArena(arena, true, false, {0, 0, 100, 100});
    EXPECT_TRUE(still.Backdrop());
    EXPECT_FALSE(still.HasMaterial());
    EXPECT_NEAR(still.Tint().r, 0.47f, 1e-6f);
    still.Ripple({10, 10}, 1.0f);  // nothing to do, nothing fails
    EXPECT_FALSE(still.Input("_RippleB"));

    ArenaWater water;
    water.SetArena(arena, true, true, {0, 0, 200, 100});
    EXPECT_EQ(water.MaterialName(), "KeelWright Test Water");
    EXPECT_FLOAT_EQ((*water.Input("_Current"))[0], 1.6f);
    EXPECT_FLOAT_EQ((*water.Input("_Weather"))[0], 4.0f);
    EXPECT_FLOAT_EQ((*water.Input("_Chart"))[0], 1.0f);
    // The third number of a ripple slot is its start time. An unused slot holds −100, long before
    // the clock times used here.
    EXPECT_FLOAT_EQ((*water.Input("_RippleA"))[2], -100.0f);
    water.Update(3.0, 0.0f);
    water.Ripple({50, 25}, 0.74f);
    // The position is stored as a fraction of the 200 by 100 area: 50 / 200 and 25 / 100. The
    // first ripple goes to slot B and the next to slot A, so the newer one doesn't wipe out the
    // older.
    EXPECT_EQ(*water.Input("_RippleB"), (WaterInput{0.25f, 0.25f, 3.0f, 0.74f}));
    EXPECT_FLOAT_EQ((*water.Input("_RippleA"))[2], -100.0f);
    water.Ripple({0, 100}, 1.45f);
    EXPECT_EQ(*water.Input("_RippleA"), (WaterInput{0.0f, 1.0f, 3.0f, 1.45f}));

    water.SetEnemyView(true);
    // The view slides to the enemy side: 0.36 after 0.1 s, and exactly 1 after another 0.4 s, with
    // no overshoot.
    water.Update(3.1, 0.1f);
    EXPECT_NEAR(water.View(), 0.36f, 1e-6f);
    water.Update(3.5, 0.4f);
    EXPECT_FLOAT_EQ(water.View(), 1.0f);
    EXPECT_FLOAT_EQ((*water.Input("_View"))[0], 1.0f);
    EXPECT_FLOAT_EQ((*water.Input("_Clock"))[0], 3.5f);
    SpriteFactory::ClearCache();
}

}  // namespace
}  // namespace keelwright
