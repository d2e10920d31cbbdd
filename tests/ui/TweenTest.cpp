/*
 * Steps the engine by hand and checks what tweens leave behind: exact end values, callbacks that
 * run or stay silent, and resting values that survive overlap. Each test starts tweens on nodes
 * under a fresh root, runs frames of about 1/60 s, then reads the node or the locals its callbacks
 * filled. The frame counts are chosen to outlast the tweens or to stop partway through them.
 */
#include "engine/Graphics.h"
#include "engine/Text.h"
#include "engine/TestSupport.h"
#include "ui/Tween.h"

namespace keelwright {
namespace {

// The root is held by the fixture, while the target is a plain pointer kept alive by its parent.
class TweenTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = Engine::CreateObject("Root");
        node = Node::Create("Target", root.get()).get();
    }
    Node::Ptr root;
    Node* node = nullptr;
};

TEST_F(TweenTest, ScaleOvershootsAndEndsExactly) {
    float peak = 0;
    bool done = false;
    Tween::Scale(node, 0.6f, 1.0f, 0.3f, Ease::OutBack, [&] { done = true; });
    // 0.3 s is about 18 frames, so 30 leave room to finish.
    for (int i = 0; i < 30 && !done; ++i) {
        Frames();
        peak = std::max(peak, node->localScale.x);
    }
    EXPECT_TRUE(done);
    EXPECT_GT(peak, 1.0f);
    EXPECT_EQ(node->localScale.x, 1.0f);
}

TEST_F(TweenTest, FirstUpdateCarriesOneFrameAndZeroDurationFinishesAtOnce) {
    std::vector<float> seen;
    Tween::To(node, 1.0f, [&](float p) { seen.push_back(p); }, {}, Ease::Linear);
    // No frame has run yet: the call itself makes the first update.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 1.0f / 60, 1e-4);
    int done = 0;
    std::vector<float> instant;
    Tween::To(node, 0, [&](float p) { instant.push_back(p); }, [&] { ++done; });
    EXPECT_EQ(instant, std::vector<float>{1.0f});
    EXPECT_EQ(done, 1);
    bool ran = false;
    Tween::Delay(0, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(TweenTest, ADestroyedOwnerEndsItsTweenSilently) {
    int updates = 0, done = 0;
    Tween::To(node, 0.5f, [&](float) { ++updates; }, [&] { ++done; });
    Frames(10);
    node->Destroy();
    // Counted after the destruction; the 40 frames that follow outlast the whole 0.5 s tween.
    const int before = updates;
    Frames(40);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(updates, before);

    // Stopping: no completion either; stopping an absent handle is harmless.
    Node* other = Node::Create("Other", root.get()).get();
    auto h = Tween::To(other, 0.5f, {}, [&] { ++done; });
    Tween::Stop(h);
    Tween::Stop(nullptr);
    Frames(40);
    EXPECT_EQ(done, 0);

    // A delay tied to a screen's node never fires after the screen is gone.
    bool fired = false;
    Tween::Delay(other, 0.2f, [&] { fired = true; });
    other->Destroy();
    Frames(20);
    EXPECT_FALSE(fired);
}

TEST_F(TweenTest, OverlappingPunchesAndShakesRestoreTheRestingValue) {
    node->localScale = {1, 1, 1};
    Tween::Punch(node, 0.2f, 0.22f);
    Frames(3);
    EXPECT_GT(node->localScale.x, 1.0f);
    // Starts while the scale is still above 1; taking that as the resting value would leave the
    // node enlarged.
    Tween::Punch(node, 0.2f, 0.22f);  // an impact 0.05 s later
    Frames(30);
    EXPECT_FLOAT_EQ(node->localScale.x, 1.0f);

    node->anchoredPosition = {10, 20};
    Tween::Shake(node, 8, 0.3f);
    Frames(4);
    Tween::Shake(node, 8, 0.3f);
    Frames(30);
    EXPECT_EQ(node->anchoredPosition, (Vec2{10, 20}));
}

TEST_F(TweenTest, CountShowsRoundedValuesAndEndsOnTheTarget) {
    auto& label = Node::Create("Label", root.get())->AddComponent<Text>();
    std::vector<std::string> shown;
    Tween::Count(&label, 0, 5, 0.5f, [&](int v) {
        shown.push_back(std::to_string(v));
        return FormatThousands(v * 1000);
    });
    Frames(40);
    EXPECT_EQ(label.GetText(), "5,000");
    EXPECT_EQ(shown.back(), "5");
    // With no formatter the plain number is shown, and a zero duration sets it without a frame.
    Tween::Count(&label, 0, 5, 0, nullptr);
    EXPECT_EQ(label.GetText(), "5");
    EXPECT_EQ(FormatThousands(-1234567), "-1,234,567");
    EXPECT_EQ(FormatThousands(999), "999");
}

TEST_F(TweenTest, FadesClampAndColoursOvershootNot) {
    auto& group = node->AddComponent<CanvasGroup>();
    // OutBack runs past its end, so a fade to 0 would dip below it without clamping.
    Tween::Fade(&group, 1, 0, 0.2f, {}, 0, Ease::OutBack);
    float lowest = 1;
    for (int i = 0; i < 20; ++i) {
        Frames();
        lowest = std::min(lowest, group.alpha);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_EQ(group.alpha, 0.0f);
    auto& img = Node::Create("Img", root.get())->AddComponent<Image>();
    img.color = {1, 0, 0, 1};
    Tween::FadeGraphic(&img, 0.25f, 0.1f);
    Frames(3);
    img.color.g = 1;  // colour channels are read fresh while fading
    Frames(10);
    EXPECT_EQ(img.color, (Color{1, 1, 0, 0.25f}));
}

}  // namespace
}  // namespace keelwright
