/*
 * Pins the layout arithmetic and the easing curves to worked numbers, without starting an engine.
 * The layout tests go from the safe area, through canvas scale and orientation, to dialog size and
 * colours. The easing tests check curve midpoints, both ends and inputs outside the range. The
 * tests call plain functions and share no state.
 */
#include <gtest/gtest.h>

#include "ui/Easing.h"
#include "ui/LayoutMath.h"

namespace keelwright {
namespace {

TEST(LayoutMath, FitsTheCanvasIntoTheSafeArea) {
    const Rect safe = LayoutMath::SafeBounds({0, 100, 1080, 2300}, 1080, 2400);
    // The tighter side wins: 1080 / 960 is 1.125, while 2300 / 1440 is about 1.6.
    EXPECT_FLOAT_EQ(LayoutMath::FitScale(safe, 960, 1440), 1.125f);
    EXPECT_EQ(LayoutMath::SafeBounds({0, 0, 0, 0}, 1080, 2400), (Rect{0, 0, 1080, 2400}));
    Vec2 mn, mx;
    LayoutMath::SafeAnchors(safe, 1080, 2400, mn, mx);
    EXPECT_FLOAT_EQ(mn.y, 0.0f);
    EXPECT_FLOAT_EQ(mx.y, 2300.0f / 2400.0f);  // the inset is at the top
}

TEST(LayoutMath, LandscapeStartsAbove116) {
    EXPECT_FALSE(LayoutMath::Landscape({0, 0, 116, 100}));
    EXPECT_TRUE(LayoutMath::Landscape({0, 0, 117, 100}));
    struct Case {
        float aspect, height;
    };
    for (const Case c : {Case{2.0f, 750}, Case{3.0f, 620}, Case{1.2f, 1100}}) {
        // Width stays 1500 and height is 1500 / aspect, held between limits: 2.0 gives 750, 3.0
        // gives 500 raised to 620, 1.2 gives 1250 cut to 1100.
        const Vec2 d = LayoutMath::LandscapeDesignSize(c.aspect);
        EXPECT_FLOAT_EQ(d.x, 1500);
        EXPECT_FLOAT_EQ(d.y, c.height) << c.aspect;
    }
}

TEST(LayoutMath, DialogsShrinkToFitAndColoursParse) {
    // 1402 is the 1440 height less a margin of 38.
    EXPECT_NEAR(LayoutMath::DialogScale(960, 1440, 816, 1500), 1402.0f / 1500.0f, 1e-6);
    EXPECT_FLOAT_EQ(LayoutMath::DialogScale(960, 1440, 816, 600), 1.0f);
    EXPECT_TRUE(LayoutMath::LightFace(LayoutMath::Hex("#F1C567")));   // gold: dark text
    EXPECT_FALSE(LayoutMath::LightFace(LayoutMath::Hex("#102C37")));  // panel: light text
    const Color c = LayoutMath::Hex("#59D8CD80");
    EXPECT_NEAR(c.r, 0x59 / 255.0, 1e-6);
    EXPECT_NEAR(c.a, 0x80 / 255.0, 1e-6);
    for (const char* bad : {"59D8CD", "#12345", "#GGGGGG", "", "nocolour"}) EXPECT_EQ(LayoutMath::Hex(bad), Color::White()) << bad;
    EXPECT_EQ(LayoutMath::Hex("red"), (Color{1, 0, 0, 1}));
}

TEST(Easing, CurveValues) {
    EXPECT_NEAR(EaseValue(Ease::OutBack, 0.5f), 1.0877f, 1e-4);
    EXPECT_NEAR(EaseValue(Ease::OutBounce, 0.5f), 0.7656f, 1e-4);
    EXPECT_FLOAT_EQ(EaseValue(Ease::InOutCubic, 0.5f), 0.5f);
    EXPECT_NEAR(EaseValue(Ease::OutCubic, 0.5f), 0.875f, 1e-6);
    EXPECT_NEAR(EaseValue(Ease::InCubic, 0.5f), 0.125f, 1e-6);
    EXPECT_FLOAT_EQ(EaseValue(Ease::OutElastic, 0.0f), 0.0f);
    // An unknown curve returns its input unchanged.
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(42), 0.3f), 0.3f);
    for (int e = 0; e <= 6; ++e) {
        const Ease ease = static_cast<Ease>(e);
        // Time is clamped to 0..1 before the curve applies.
        EXPECT_FLOAT_EQ(EaseValue(ease, 1.5f), EaseValue(ease, 1.0f)) << e;
        EXPECT_NEAR(EaseValue(ease, 1.0f), 1.0f, 1e-5) << e;
        EXPECT_FLOAT_EQ(EaseValue(ease, -1.0f), EaseValue(ease, 0.0f)) << e;
    }
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
}

}  // namespace
}  // namespace keelwright
