#include "engine/Graphics.h"
#include "engine/Text.h"
#include "TestSupport.h"

namespace keelwright {
namespace {

class RenderTest : public test::EngineTest {};

Node* Put(Node* parent, float x, float y, float w, float h) {
    Node* n = Node::Create("n", parent).get();
    n->anchorMin = n->anchorMax = n->pivot = {0, 1};
    n->anchoredPosition = {x, -y};
    n->sizeDelta = {w, h};
    return n;
}

TEST_F(RenderTest, DrawsTintedClippedAndGroupedImages) {
    Engine::clearColor = {0, 0, 0, 1};
    auto root = Engine::CreateObject("Root");
    auto& red = Put(root.get(), 0, 0, 100, 100)->AddComponent<Image>();
    red.color = {1, 0, 0, 1};
    // An 8 × 8 texture: green on the top half, blue on the bottom, drawn over 200 × 200.
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) px.insert(px.end(), {0, static_cast<uint8_t>(y < 4 ? 255 : 0), static_cast<uint8_t>(y < 4 ? 0 : 255), 255});
    auto tex = Texture::FromPixels(8, 8, px);
    auto& raw = Put(root.get(), 200, 0, 200, 200)->AddComponent<RawImage>();
    raw.texture = tex;
    // Clipped: a white box half outside its mask.
    Node* mask = Put(root.get(), 0, 300, 100, 100);
    mask->AddComponent<RectMask>();
    Put(mask, 50, 0, 100, 100)->AddComponent<Image>();
    // Half opacity through a group.
    Node* group = Put(root.get(), 0, 500, 100, 100);
    group->AddComponent<CanvasGroup>().alpha = 0.5f;
    Put(group, 0, 0, 100, 100)->AddComponent<Image>();
    // Text draws white glyph pixels inside its box.
    auto& text = Put(root.get(), 0, 700, 400, 100)->AddComponent<Text>();
    text.fontSize = 80;
    text.SetText("MMMM");
    Frames();

    auto near = [](std::array<uint8_t, 4> got, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 3) return false;
        return true;
    };
    EXPECT_TRUE(near(Pixel(50, 50), {255, 0, 0}));
    EXPECT_TRUE(near(Pixel(150, 50), {0, 0, 0}));
    EXPECT_TRUE(near(Pixel(300, 20), {0, 255, 0}));
    EXPECT_TRUE(near(Pixel(300, 180), {0, 0, 255}));
    EXPECT_TRUE(near(Pixel(75, 350), {255, 255, 255}));
    EXPECT_TRUE(near(Pixel(125, 350), {0, 0, 0}));  // clipped away
    EXPECT_TRUE(near(Pixel(50, 550), {128, 128, 128}));
    int lit = 0;
    for (int x = 0; x < 400; x += 2)
        for (int y = 700; y < 800; y += 2) lit += Pixel(x, y)[0] > 200;
    EXPECT_GT(lit, 100);
    EXPECT_LT(Pixel(500, 750)[0], 10);
}

TEST_F(RenderTest, TextMeasuresAsItBreaksLines) {
    auto root = Engine::CreateObject("Root");
    auto& t = Put(root.get(), 0, 0, 300, 400)->AddComponent<Text>();
    t.fontSize = 30;
    t.horizontalOverflow = Text::Overflow::Wrap;
    t.SetText("the quick brown fox jumps over the lazy dog\nsecond");
    const auto lines = t.Lines();
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "second");
    for (const auto& l : lines) EXPECT_LE(t.PreferredWidthPixels(l), 300.5f) << l;
    // A word wider than the box keeps a line of its own.
    t.SetText("a Supercalifragilisticexpialidocious b");
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{"a", "Supercalifragilisticexpialidocious", "b"}));
    // Overflow never breaks; bold measures wider.
    t.horizontalOverflow = Text::Overflow::Overflow;
    EXPECT_EQ(t.Lines().size(), 1u);
    t.SetText("WWWW");
    const float regular = t.PreferredWidth();
    t.fontStyle = FontStyle::Bold;
    EXPECT_GT(t.PreferredWidth(), regular);
}

TEST(Textures, ClearingACacheNeverLeavesAnImageDangling) {
    std::shared_ptr<Sprite> cached = Sprite::FromTexture(Texture::FromPixels(1, 1, {1, 2, 3, 4}), 0, "x");
    Image img;
    img.sprite = cached;
    cached.reset();  // the cache lets go
    ASSERT_TRUE(img.sprite && img.sprite->texture);
    EXPECT_EQ(img.sprite->texture->Pixels()[3], 4);
    // A wrong-sized buffer is refused with a visible fallback, never read past its end.
    auto bad = Texture::FromPixels(4, 4, std::vector<uint8_t>(7));
    EXPECT_EQ(bad->Width(), 1);
}

}  // namespace
}  // namespace keelwright
