#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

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

namespace keelwright {
namespace {

// A frame that redraws only what changed is byte for byte the frame that draws everything: a
// stretched backdrop, a translucent stretched sprite, nine slices, a masked list, rotated and
// moving pictures, text and a colour that changes.
TEST_F(RenderTest, RedrawingWhatChangedGivesTheFullFrame) {
    Engine::clearColor = {0.1f, 0.2f, 0.3f, 1};
    std::vector<uint8_t> px;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px.insert(px.end(), {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 90, static_cast<uint8_t>(x < 4 ? 120 : 255)});
    auto tex = Texture::FromPixels(16, 16, px);
    auto sprite = Sprite::FromTexture(tex);
    auto sliced = Sprite::FromTexture(tex, 5);
    auto root = Engine::CreateObject("Root");
    auto& backdrop = Put(root.get(), 0, 0, 960, 1440)->AddComponent<Image>();
    backdrop.sprite = sprite;
    auto& panel = Put(root.get(), 40, 60, 500, 300)->AddComponent<Image>();
    panel.sprite = sliced;
    panel.sliced = true;
    panel.color = {0.4f, 0.9f, 0.8f, 1};
    auto& glass = Put(root.get(), 100, 500, 700, 200)->AddComponent<Image>();
    glass.sprite = sprite;
    glass.color = {1, 1, 1, 0.5f};
    Node* mask = Put(root.get(), 600, 80, 200, 300);
    mask->AddComponent<RectMask>();
    Node* list = Put(mask, 0, 0, 200, 900);
    for (int i = 0; i < 6; ++i) {
        auto& row = Put(list, 10, 150.0f * i, 180, 130)->AddComponent<Image>();
        row.sprite = sliced;
        row.sliced = true;
        row.color = {0.2f + 0.1f * i, 0.5f, 0.7f, 1};
    }
    // A narrow translucent strip of a small white picture, crossed by the mover.
    auto white = Sprite::FromTexture(Texture::FromPixels(4, 4, std::vector<uint8_t>(64, 255)));
    auto& strip = Put(root.get(), 20, 700, 26, 604)->AddComponent<Image>();
    strip.sprite = white;
    strip.color = {0.03f, 0.1f, 0.14f, 0.82f};
    Node* mover = Put(root.get(), 0, 800, 120, 90);
    mover->AddComponent<Image>().sprite = sprite;
    Node* spinner = Put(root.get(), 500, 1000, 150, 150);
    spinner->AddComponent<Image>().sprite = sprite;
    auto& blink = Put(root.get(), 50, 1200, 300, 60)->AddComponent<Image>();
    auto& label = Put(root.get(), 400, 1250, 500, 100)->AddComponent<Text>();
    label.fontSize = 48;

    auto pose = [&](int f) {
        mover->anchoredPosition = {37.0f * f, -800.0f - 3.0f * f};
        spinner->rotation = 7.5f * f;
        list->anchoredPosition = {0, 11.0f * f};
        blink.color = {1, 1, 1, f % 3 == 0 ? 1.0f : 0.35f};
        label.SetText("Turn " + std::to_string(f / 4));
        glass.GetNode().SetActive(f < 12);
        panel.color = f < 16 ? Color{0.4f, 0.9f, 0.8f, 1} : Color{0.9f, 0.5f, 0.3f, 1};
    };
    constexpr int Count = 24;
    std::vector<std::vector<uint8_t>> retained(Count);
    for (int f = 0; f < Count; ++f) {
        pose(f);
        Frames();
        ASSERT_TRUE(Engine::ReadFrame(retained[size_t(f)]));
        // Once the backdrop is kept, a frame redraws a part of the target only (a change under the
        // glass, or of the panel near the bottom of the drawing, redraws it all).
        if (f > 2 && f != 12 && f != 16) {
            EXPECT_LT(Engine::Draw2D()->RedrawnPixels(), int64_t{width} * height) << "frame " << f;
        }
    }
    for (int f = 0; f < Count; ++f) {
        pose(f);
        Engine::Draw2D()->Invalidate();
        Frames();
        std::vector<uint8_t> full;
        ASSERT_TRUE(Engine::ReadFrame(full));
        ASSERT_TRUE(full == retained[size_t(f)]) << "frame " << f;
    }
}

// A tile whose snapshot holds a command redraws from the start when that command changes, also
// when it is the last one the snapshot holds: a badge that stayed put while a picture moved over
// the same tile, then changes colour.
TEST_F(RenderTest, ATileRedrawsWhenTheLastCommandItsSnapshotHoldsChanges) {
    Engine::clearColor = {0.1f, 0.2f, 0.3f, 1};
    auto sprite = Sprite::FromTexture(Texture::FromPixels(2, 2, std::vector<uint8_t>(16, 200)));
    auto root = Engine::CreateObject("Root");
    Put(root.get(), 0, 0, 960, 1440)->AddComponent<Image>().sprite = sprite;
    auto& badge = Put(root.get(), 8, 8, 60, 60)->AddComponent<Image>();
    Node* mover = Put(root.get(), 70, 20, 30, 30);
    mover->AddComponent<Image>().color = {0.9f, 0.1f, 0.1f, 1};

    auto pose = [&](int f) {
        mover->anchoredPosition = {70.0f + static_cast<float>(f % 20), -20.0f};
        badge.color = f < 30 ? Color{0.2f, 0.8f, 0.3f, 1} : Color{0.8f, 0.3f, 0.9f, 1};
    };
    constexpr int Count = 36;
    std::vector<std::vector<uint8_t>> retained(Count);
    for (int f = 0; f < Count; ++f) {
        pose(f);
        Frames();
        ASSERT_TRUE(Engine::ReadFrame(retained[size_t(f)]));
    }
    for (int f = 26; f < Count; ++f) {
        pose(f);
        Engine::Draw2D()->Invalidate();
        Frames();
        std::vector<uint8_t> full;
        ASSERT_TRUE(Engine::ReadFrame(full));
        ASSERT_TRUE(full == retained[size_t(f)]) << "frame " << f;
    }
}

// Stretched translucent and tinted pictures, whole or partly off the window, come out as the
// renderer's own stretched copy gives them.
TEST_F(RenderTest, StretchedTranslucentCopiesMatchTheRenderersOwn) {
    std::vector<uint8_t> px;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x)
            px.insert(px.end(), {static_cast<uint8_t>(x * 25), static_cast<uint8_t>(y * 20), 140, static_cast<uint8_t>(y < 3 ? 90 : 255)});
    auto tex = Texture::FromPixels(10, 12, px);
    const struct {
        float x, y, w, h;
        Color color;
    } cases[] = {{100, 100, 333, 517, {1, 1, 1, 0.5f}},  {40, 700, 611, 97, {1, 1, 1, 0.92f}},
                 {-60, 900, 400, 300, {1, 1, 1, 0.34f}}, {700, 1200, 500, 401, {0.6f, 0.9f, 0.4f, 0.7f}},
                 {300, 300, 201, 199, {0.5f, 1, 1, 1}}};
    for (const auto& c : cases) {
        Engine::clearColor = {0.2f, 0.3f, 0.1f, 1};
        auto root = Engine::CreateObject("Root");
        Node* n = Put(root.get(), c.x, c.y, c.w, c.h);
        auto& image = n->AddComponent<Image>();
        image.sprite = Sprite::FromTexture(tex);
        image.color = c.color;
        Frames(2);
        std::vector<uint8_t> drawn;
        ASSERT_TRUE(Engine::ReadFrame(drawn));

        const Rect r = n->ScreenRect();
        const SDL_Rect dst{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                           static_cast<int>(std::lround(r.XMax()) - std::lround(r.x)),
                           static_cast<int>(std::lround(r.YMax()) - std::lround(r.y))};
        SDL_Renderer* sdl = Engine::Renderer();
        SDL_Texture* t = tex->Upload(sdl);
        ASSERT_NE(t, nullptr);
        SDL_SetRenderDrawColor(sdl, 51, 77, 26, 255);
        SDL_RenderClear(sdl);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        auto byte = [](float v) { return static_cast<uint8_t>(std::lround(v * 255)); };
        SDL_SetTextureColorMod(t, byte(c.color.r), byte(c.color.g), byte(c.color.b));
        SDL_SetTextureAlphaMod(t, byte(c.color.a));
        SDL_RenderCopy(sdl, t, nullptr, &dst);
        std::vector<uint8_t> direct;
        ASSERT_TRUE(Engine::ReadFrame(direct));
        EXPECT_TRUE(drawn == direct) << "at " << c.x << ", " << c.y;
        root->Destroy();
        Engine::Draw2D()->Invalidate();
        Frames();
    }
}

// A large tilted picture drawn in bands of rows gives the bytes of one whole call.
TEST_F(RenderTest, TiltedPicturesDrawnInBandsMatchOneCall) {
    std::vector<uint8_t> px;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            px.insert(px.end(), {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), 200, static_cast<uint8_t>((x + y) % 5 == 0 ? 0 : 60 + 6 * x)});
    auto tex = Texture::FromPixels(32, 32, px);
    SDL_Renderer* sdl = Engine::Renderer();
    SDL_Texture* t = tex->Upload(sdl);
    ASSERT_NE(t, nullptr);
    DrawList list;
    // Two overlapping quads, tilted by different angles.
    const float quads[2][8] = {{130.3f, 700.8f, 820.6f, 590.1f, 870.2f, 940.7f, 181.9f, 1050.4f},
                               {300.5f, 400.2f, 600.1f, 450.9f, 560.7f, 1200.3f, 260.2f, 1150.6f}};
    DrawCommand c;
    c.kind = DrawCommand::Kind::Geometry;
    c.texture = tex;
    c.sdl = t;
    for (const auto& q : quads) {
        const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
        const int base = static_cast<int>(list.xy.size() / 2);
        for (int i = 0; i < 4; ++i) {
            list.xy.insert(list.xy.end(), {q[2 * i], q[2 * i + 1]});
            list.uv.insert(list.uv.end(), {uv[2 * i], uv[2 * i + 1]});
            list.colors.insert(list.colors.end(), {255, 220, 180, 200});
            c.bounds = c.bounds.Union({static_cast<int>(q[2 * i]) - 1, static_cast<int>(q[2 * i + 1]) - 1, 3, 3});
        }
        for (int i : {0, 1, 2, 0, 2, 3}) list.indices.push_back(base + i);
        c.vertexCount += 4;
        c.indexCount += 6;
    }
    const PixelRect screen{0, 0, width, height};
    list.Add(c, screen);
    auto clear = [&] {
        SDL_RenderSetClipRect(sdl, nullptr);
        SDL_SetRenderDrawColor(sdl, 40, 60, 80, 255);
        SDL_RenderClear(sdl);
    };
    clear();
    FramePlayer player(sdl);
    player.PlayOver(list);
    EXPECT_GT(player.Calls(), 1);  // it was drawn in bands
    std::vector<uint8_t> banded;
    ASSERT_TRUE(Engine::ReadFrame(banded));

    clear();
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometryRaw(sdl, t, list.xy.data(), 8, reinterpret_cast<const SDL_Color*>(list.colors.data()), 4,
                          list.uv.data(), 8, 8, list.indices.data(), 12, 4);
    std::vector<uint8_t> whole;
    ASSERT_TRUE(Engine::ReadFrame(whole));
    EXPECT_TRUE(banded == whole);
}

// A tilted picture whose poses recur is copied from its pose rendered once (tinted as it is copied,
// or rendered in its colour): it covers the pixels the triangles would, with their colours within
// blending rounding, and the same pose moved by whole pixels is the same picture moved.
TEST_F(RenderTest, RecurringTiltedPosesAreCopiesOfTheTriangles) {
    std::vector<uint8_t> px;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            px.insert(px.end(), {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 8), 200, static_cast<uint8_t>(x < 3 ? 0 : 90 + 3 * x)});
    auto tex = Texture::FromPixels(48, 32, px);
    for (const bool inColor : {false, true}) {
        Engine::clearColor = {0.1f, 0.2f, 0.3f, 1};
        auto root = Engine::CreateObject("Root");
        Node* n = Put(root.get(), 200, 300, 420, 150);
        n->rotation = 7.3f;
        auto& image = n->AddComponent<Image>();
        image.sprite = Sprite::FromTexture(tex);
        image.color = {0.9f, 0.8f, 1, 0.85f};
        image.cachePoses = !inColor;
        image.cacheColors = inColor;
        Engine::Draw2D()->Invalidate();
        Frames();
        EXPECT_EQ(Engine::Draw2D()->DrawCalls(), 2);  // the clear and one copy, not bands of triangles
        std::vector<uint8_t> posed;
        ASSERT_TRUE(Engine::ReadFrame(posed));

        const Affine m = n->LocalToScreen();
        const Rect r = n->LocalRect();
        const Vec2 c[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.XMax(), r.YMax()}), m.Apply({r.x, r.YMax()})};
        const float xy[8] = {c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y};
        const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
        const SDL_Color col{230, 204, 255, 217};
        const SDL_Color cols[4] = {col, col, col, col};
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_Renderer* sdl = Engine::Renderer();
        SDL_Texture* t = tex->Upload(sdl);
        ASSERT_NE(t, nullptr);
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl, 26, 51, 77, 255);
        SDL_RenderClear(sdl);
        SDL_RenderGeometryRaw(sdl, t, xy, 8, cols, 4, uv, 8, 4, idx, 6, 4);
        std::vector<uint8_t> direct;
        ASSERT_TRUE(Engine::ReadFrame(direct));
        ASSERT_EQ(posed.size(), direct.size());
        const std::vector<uint8_t> background{direct[0], direct[1], direct[2]};
        int covered = 0, apart = 0;
        for (size_t i = 0; i < direct.size(); i += 4) {
            const bool inDirect = !std::equal(background.begin(), background.end(), direct.begin() + long(i));
            const bool inPosed = !std::equal(background.begin(), background.end(), posed.begin() + long(i));
            covered += inDirect;
            int most = 0;
            for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(int(posed[i + k]) - int(direct[i + k])));
            apart += inDirect != inPosed || most > 2;
        }
        EXPECT_GT(covered, 40000);
        EXPECT_EQ(apart, 0) << (inColor ? "in colour" : "tinted");

        // Moved by whole pixels: the same bytes, moved.
        n->anchoredPosition = n->anchoredPosition + Vec2{37, -12};
        Frames();
        std::vector<uint8_t> moved;
        ASSERT_TRUE(Engine::ReadFrame(moved));
        int differ = 0;
        for (int y = 0; y < height - 12; ++y)
            for (int x = 0; x < width - 37; ++x)
                differ += !std::equal(posed.begin() + (long(y) * width + x) * 4, posed.begin() + (long(y) * width + x) * 4 + 4,
                                      moved.begin() + (long(y + 12) * width + x + 37) * 4);
        EXPECT_EQ(differ, 0) << (inColor ? "in colour" : "tinted");
        root->Destroy();
        Frames();
    }
}

}  // namespace
}  // namespace keelwright
