/*
 * Pins the pictures SpriteFactory paints and the rules for keeping and replacing them. Sprites are
 * made on first request, named after their key and held in a shared cache until ClearCache. An
 * ArtPack entry with the same key takes the place of a painted sprite. Tests look at single
 * pixels, at hashes of whole images or at pointer identity, which shows whether two requests share
 * one sprite. The fixture empties the cache around each test, so no result leaks into the next.
 */
#include <gtest/gtest.h>

#include <array>

#include "assetsgen/ArtPack.h"
#include "assetsgen/SpriteFactory.h"
#include "core/ServiceRegistry.h"
#include "content/ShipSkinDef.h"

namespace keelwright {
namespace {

// Reads a pixel with rows counted from the bottom, though the texture stores its top row first. In
// a picture 128 high, row 0 is stored row 127 and row 127 is stored row 0. Column and row must lie
// inside the picture, as the index isn't checked.
std::array<int, 4> Px(const SpritePtr& s, int column, int rowFromBottom) {
    const Texture& t = *s->texture;
    const size_t i = (size_t(t.Height() - 1 - rowFromBottom) * size_t(t.Width()) + size_t(column)) * 4;
    return {t.Pixels()[i], t.Pixels()[i + 1], t.Pixels()[i + 2], t.Pixels()[i + 3]};
}

class SpriteFactoryTest : public ::testing::Test {
protected:
    // The generated sprites are kept for the process; the packed art is this test's own.
    void SetUp() override { SpriteFactory::ClearCache(); }
    // Also clears after the test, so sprites painted here don't stay for tests outside this
    // fixture.
    void TearDown() override { SpriteFactory::ClearCache(); }
    ScopedServices fresh;
};

TEST(ChannelToByte, ClampsScalesAndRoundsHalvesToEven) {
    struct Case {
        float in;
        int out;
    };
    // 0.5/255 → 0.5 → 0 (even); 1.5/255 → 1.5 → 2; 2.5/255 → 2.5 → 2.
    const Case cases[] = {{-0.3f, 0},   {0.0f, 0},           {0.5f / 255.0f, 0}, {1.5f / 255.0f, 2},
                          {2.5f / 255.0f, 2}, {0.5f, 128},  {1.0f, 255},        {7.0f, 255}};
    // 0.5 scales to 127.5 and rounds to the even 128. Values outside 0 to 1 are clamped first, so
    // 7 gives 255 and −0.3 gives 0.
    for (const Case& c : cases) EXPECT_EQ(ChannelToByte(c.in), c.out) << c.in;
    // NaN needs its own answer, because converting it to an integer is undefined.
    EXPECT_EQ(ChannelToByte(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(SpriteFactoryTest, RowZeroIsTheBottomAndPixelCentresAreSampled) {
    // Red at the top, blue at the bottom.
    const SpritePtr g = SpriteFactory::Gradient({1, 0, 0, 1}, {0, 0, 1, 1});
    ASSERT_EQ(g->texture->Width(), 4);
    ASSERT_EQ(g->texture->Height(), 128);
    // Sampling at the pixel centre means the ends never show the pure colours: 255 · 0.5 / 128 is
    // about 0.996, which gives red 1 and blue 254.
    EXPECT_EQ(Px(g, 0, 0), (std::array<int, 4>{1, 0, 254, 255}));    // y = 0.5/128
    EXPECT_EQ(Px(g, 3, 127), (std::array<int, 4>{254, 0, 1, 255}));  // y = 127.5/128
    // The centre of row 64 is 64.5 / 128, about 0.504. Red is 128.496, rounded to 128, and blue is
    // 126.504, rounded to 127.
    EXPECT_EQ(Px(g, 2, 64), (std::array<int, 4>{128, 0, 127, 255}));
    // Stored top row first: the first stored row is the top of the picture.
    EXPECT_EQ(g->texture->Pixels()[0], 254);
    // Both colours are part of the name, so gradients with different colours have different names.
    EXPECT_EQ(g->name, "gradient.RGBA(1.000, 0.000, 0.000, 1.000)RGBA(0.000, 0.000, 1.000, 1.000)");
}

TEST_F(SpriteFactoryTest, PinnedPixelsOfShapesAndPictures) {
    using P = std::array<int, 4>;
    const SpritePtr circle = SpriteFactory::Circle();
    EXPECT_EQ(Px(circle, 32, 32)[3], 255);
    // Column 1 and row 62 lie equally far from opposite edges of the 64-pixel circle, so their
    // soft edges must match. Column 0 is fully outside.
    EXPECT_EQ(Px(circle, 1, 32)[3], 218);
    EXPECT_EQ(Px(circle, 0, 32)[3], 0);
    EXPECT_EQ(Px(circle, 32, 62)[3], 218);

    const SpritePtr rr = SpriteFactory::RoundRect();
    // The border tells how much of each side keeps its size when the sprite is stretched, so it
    // has to cover the rounded corners.
    EXPECT_EQ(rr->border, 22);
    EXPECT_EQ(Px(rr, 3, 3)[3], 0);
    EXPECT_EQ(Px(rr, 5, 5)[3], 255);
    EXPECT_EQ(Px(rr, 1, 32)[3], 184);

    const SpritePtr rock = SpriteFactory::Rock(ArenaTheme::Lagoon, 0);
    EXPECT_EQ(rock->name, "rock.Lagoon.0");
    EXPECT_EQ(Px(rock, 48, 48), (P{38, 56, 63, 255}));
    EXPECT_EQ(Px(rock, 48, 80), (P{122, 143, 143, 255}));
    EXPECT_EQ(Px(rock, 48, 10), (P{22, 39, 48, 255}));
    EXPECT_EQ(Px(rock, 5, 5), (P{0, 0, 0, 0}));

    const SpritePtr chest = SpriteFactory::Chest(Color::FromHex("#B07A45"), false);
    EXPECT_EQ(chest->texture->Width(), 144);
    EXPECT_EQ(chest->texture->Height(), 114);
    EXPECT_EQ(Px(chest, 40, 70), (P{126, 93, 58, 255}));
    EXPECT_EQ(Px(chest, 72, 54), (P{252, 194, 82, 255}));  // the gold lock
    EXPECT_EQ(Px(chest, 20, 40), (P{252, 194, 82, 255}));  // the side band
    EXPECT_EQ(Px(chest, 72, 100), (P{0, 0, 0, 0}));        // above a closed lid

    // A three-cell ship in the default look: 228 × 86, bow to the right.
    const SpritePtr ship = SpriteFactory::Ship(static_cast<const ShipSkinDef*>(nullptr), ShipKind::Destroyer, 3);
    EXPECT_EQ(ship->name, "ship.classic_navy.3.Destroyer");
    // A ship is 76 pixels long per cell: 3 · 76 = 228. The turret at 0.22 is then centred near
    // column 50, and the bridge stands at column 114, the middle.
    EXPECT_EQ(ship->texture->Width(), 228);
    EXPECT_EQ(Px(ship, 114, 43), (P{163, 169, 173, 255}));  // the bridge
    EXPECT_EQ(Px(ship, 50, 43), (P{255, 255, 255, 255}));   // the top of the turret at 0.22
    EXPECT_EQ(Px(ship, 190, 43), (P{0, 255, 255, 255}));    // the accent bow band
    EXPECT_EQ(Px(ship, 50, 60), (P{159, 185, 185, 255}));   // deck
    EXPECT_EQ(Px(ship, 114, 10), (P{6, 23, 33, 255}));      // the dark lower rim
    // Colour is compared even where alpha is 0, so a change to the colour under transparent pixels
    // fails here too.
    EXPECT_EQ(Px(ship, 2, 43), (P{6, 23, 33, 0}));          // beyond the stern: no shadow left
}

// Whole pictures, pinned after checking them by eye in the gallery.
TEST_F(SpriteFactoryTest, WholeImageHashes) {
    ShipSkinDef pirate;
    pirate.id = "pirate_fleet";
    pirate.style = ShipStyle::Pirate;
    pirate.hull = Color::FromHex("#6B3F22");
    pirate.deck = Color::FromHex("#B07A45");
    pirate.accent = Color::FromHex("#F2C23A");
    ArenaDef neon;
    neon.id = "neon_harbor";
    neon.theme = ArenaTheme::Neon;
    neon.skyTop = Color::FromHex("#4B2B9B");
    neon.waterTop = Color::FromHex("#2B1B6B");
    neon.waterBottom = Color::FromHex("#07071F");
    neon.accent = Color::FromHex("#FF3DCB");

    // Any changed byte gives another hash. After an intended change of a painting, look at the new
    // picture first and then replace its number.
    const std::pair<SpritePtr, uint64_t> cases[] = {
        {SpriteFactory::Star(), 0x8a4977981f9147fbull},
        {SpriteFactory::Ring(), 0x9579d8c81abf286bull},
        {SpriteFactory::Icon(IconId::Anchor), 0x10800a7af6ae6ee3ull},
        {SpriteFactory::Icon(IconId::Energy), 0x5d47ea4e0b263763ull},
        {SpriteFactory::Icon(IconId::Trophy), 0x321d4544387a4633ull},
        {SpriteFactory::CardArt(CardId::Radar), 0x827a9c0d5294f280ull},
        {SpriteFactory::Ship(&pirate, ShipKind::Battleship, 5), 0xee42ba8d0f8e0bf6ull},
        {SpriteFactory::Rock(ArenaTheme::Volcanic, 2), 0xec77ec9012d0a225ull},
        {SpriteFactory::Island(ArenaTheme::Neon), 0xdf44f1d3646835bbull},
        {SpriteFactory::Chest(Color::FromHex("#F2C23A"), true), 0x7e92dec1768aa29dull},
        {SpriteFactory::Emote(EmoteFace::Cry), 0x0c5ad7ba9d0809dbull},
        {SpriteFactory::ArenaBackdrop(neon), 0x78a492255fa97f96ull},
        {SpriteFactory::Flame(), 0xf241dc9c0dca3111ull},
        {SpriteFactory::StrikePlane(), 0xf835925caa61811bull},
    };
    for (const auto& [sprite, hash] : cases) {
        // The hash is taken from the pixels kept in the texture, with its width and height, so a
        // change of size counts as well.
        const uint64_t actual = ImageHash(CpuImage(sprite->texture->Width(), sprite->texture->Height(), sprite->texture->Pixels()));
        EXPECT_EQ(actual, hash) << sprite->name;
    }
}

TEST_F(SpriteFactoryTest, CacheReturnsTheSameSpriteUntilCleared) {
    const SpritePtr a = SpriteFactory::Circle();
    EXPECT_EQ(SpriteFactory::Circle(), a);
    EXPECT_EQ(a->name, "ui.circle");
    EXPECT_EQ(a->texture->Name(), "ui.circle");
    EXPECT_EQ(a->rect, (Rect{0, 0, 64, 64}));
    EXPECT_EQ(a->pixelsPerUnit, 100.0f);

    SpriteFactory::ClearCache();
    EXPECT_TRUE(SpriteFactory::Cache().empty());
    const SpritePtr b = SpriteFactory::Circle();
    // The old sprite is still held by a, so the new one can't get the same address by chance.
    EXPECT_NE(b, a);
    // The sprite held across the clear still shows its own, living texture.
    ASSERT_TRUE(a->texture);
    // Painting the circle again gives the same bytes, as nothing random goes into it.
    EXPECT_EQ(a->texture->Pixels(), b->texture->Pixels());
}

TEST_F(SpriteFactoryTest, ArtPackOverridesWithoutEnteringTheCache) {
    auto art = std::make_shared<Sprite>();
    art->name = "hand-made circle";
    // The loader takes its own copy of the shared pointer and so doesn't depend on this test's
    // local variable.
    ArtPack::SetLoader([art] {
        auto pack = std::make_unique<ArtPack>();
        pack->entries.push_back({"ui.circle", nullptr});  // skipped: no sprite
        pack->entries.push_back({"", art});              // skipped: no key
        pack->entries.push_back({"ui.circle", art});
        return pack;
    });
    // The two unusable entries come first, so this also shows that the search goes on past them to
    // the third.
    EXPECT_EQ(SpriteFactory::Circle(), art);
    // The override is returned without being stored, so the cache holds nothing under this key.
    EXPECT_EQ(SpriteFactory::Cache().count("ui.circle"), 0u);
    // Gradients never take an override; ships take theirs under the key without the kind.
    EXPECT_NE(SpriteFactory::Gradient({1, 1, 1, 1}, {0, 0, 0, 1})->name, "hand-made circle");
}

TEST_F(SpriteFactoryTest, ShipAndChestOverrideKeys) {
    auto hull = std::make_shared<Sprite>();
    auto chest = std::make_shared<Sprite>();
    ArtPack::SetLoader([&] {
        auto pack = std::make_unique<ArtPack>();
        // The key holds the skin and the length but not the kind, so one picture serves all kinds
        // of that length. Asking for length 3 misses it and gets a painted ship.
        pack->entries.push_back({"ship.classic_navy.4", hull});
        pack->entries.push_back({"chest.open", chest});
        return pack;
    });
    EXPECT_EQ(SpriteFactory::Ship(static_cast<const ShipSkinDef*>(nullptr), ShipKind::Cruiser, 4), hull);
    EXPECT_NE(SpriteFactory::Ship(static_cast<const ShipSkinDef*>(nullptr), ShipKind::Cruiser, 3), hull);
    // The chest key tells open from closed and leaves out the colour, so the red asked for here
    // has no effect on the override.
    EXPECT_EQ(SpriteFactory::Chest({1, 0, 0, 1}, true), chest);
    EXPECT_NE(SpriteFactory::Chest({1, 0, 0, 1}, false), chest);
}

TEST_F(SpriteFactoryTest, SharedLooks) {
    const SpritePtr starEmpty = SpriteFactory::Icon(IconId::StarEmpty);
    const SpritePtr heart = SpriteFactory::Icon(IconId::Heart);
    // Each icon has its own sprite even where two are painted alike, so compare pixels, not
    // pointers, to find a shared look.
    EXPECT_NE(starEmpty, heart);
    EXPECT_EQ(starEmpty->texture->Pixels(), heart->texture->Pixels());
    EXPECT_NE(SpriteFactory::Icon(IconId::Star)->texture->Pixels(), heart->texture->Pixels());

    // These cards return the existing flame and plane sprites themselves, not copies under a card
    // name, while Sonar gets a card sprite of its own.
    EXPECT_EQ(SpriteFactory::CardArt(CardId::Armageddon), SpriteFactory::Flame());
    EXPECT_EQ(SpriteFactory::CardArt(CardId::Broadside), SpriteFactory::StrikePlane());
    EXPECT_EQ(SpriteFactory::CardArt(CardId::Sonar)->name, "card.Sonar");
    // An id made from a plain number still gets an answer, the mine icon.
    EXPECT_EQ(SpriteFactory::CardIcon(static_cast<CardId>(40)), IconId::Mine);
}

TEST_F(SpriteFactoryTest, TurretsAvoidTheBridge) {
    // At a turret centre on the mid-line the deck colour (white by default) shows as the turret top.
    const auto turretTop = [](int length, float cx) {
        const SpritePtr s = SpriteFactory::Ship(static_cast<const ShipSkinDef*>(nullptr), ShipKind::Cruiser, length);
        // The column follows the same 76 pixels per cell: 0.22 on a two-cell ship is int(33.44) =
        // 33. Row 43 is the middle of the 86 rows.
        const int col = int(cx * float(76 * length));
        return Px(s, col, 43) == (std::array<int, 4>{255, 255, 255, 255});
    };
    EXPECT_TRUE(turretTop(2, 0.22f));
    EXPECT_TRUE(turretTop(3, 0.22f));
    EXPECT_TRUE(turretTop(3, 0.73f));
    EXPECT_TRUE(turretTop(5, 0.22f));
    EXPECT_TRUE(turretTop(5, 0.73f));
    // The bridge is at 0.5, so 0.39 is 0.11 away and 0.56 is 0.06 away, both too near. 0.73 is
    // 0.23 away and keeps its turret.
    EXPECT_FALSE(turretTop(5, 0.39f));  // skipped: within 0.12 of the bridge
    EXPECT_FALSE(turretTop(6, 0.56f));
}

TEST_F(SpriteFactoryTest, WaveTextureRepeatsAndIsKeptOnce) {
    // The water needs a texture that tiles, so this one is set to repeat, unlike the circle
    // checked below.
    const TexturePtr waves = SpriteFactory::WaveTexture();
    EXPECT_TRUE(waves->Repeat());
    EXPECT_EQ(SpriteFactory::WaveTexture(), waves);
    // The texture belongs to a sprite cached as ui.waves, so it is kept and cleared together with
    // the other sprites. A missing key would make at throw and fail the test.
    EXPECT_EQ(SpriteFactory::Cache().at("ui.waves")->texture, waves);
    EXPECT_FALSE(SpriteFactory::Circle()->texture->Repeat());
}

}  // namespace
}  // namespace keelwright
