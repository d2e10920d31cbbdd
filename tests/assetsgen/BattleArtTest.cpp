/*
 * Checks how BattleArt picks an atlas and frame for a vessel, turns a cell index into a cut
 * rectangle, and keeps what it has loaded. The first two tests are plain lookups and install no
 * loader. The last one puts a counting loader into BattleArt's shared state and has to take it out
 * again before it ends.
 */
#include <gtest/gtest.h>

#include "assetsgen/BattleArt.h"

namespace keelwright {
namespace {

TEST(BattleArt, VesselFramesByStyleLengthAndKind) {
    ShipSkinArt pirate;
    pirate.style = ShipStyle::Pirate;
    ShipSkinArt navy;
    ShipSkinArt ghost;
    ghost.style = ShipStyle::Ghost;
    struct Case {
        const ShipSkinArt* skin;
        ShipKind kind;
        int length;
        std::string atlas;
        int frame;
    };
    const Case cases[] = {
        {nullptr, ShipKind::Submarine, 3, "Escorts", 5},   {&pirate, ShipKind::Submarine, 3, "Cruisers", 1},
        {&navy, ShipKind::Dreadnought, 6, "Flagships", 0}, {&navy, ShipKind::Battleship, 5, "Cruisers", 5},
        {&ghost, ShipKind::Battleship, 5, "Flagships", 4}, {&ghost, ShipKind::Patrol, 2, "Escorts", 4},
        {&navy, ShipKind::Submarine, 2, "Escorts", 0},     {&pirate, ShipKind::Cruiser, 4, "Cruisers", 1},
    };
    for (const Case& c : cases) {
        const auto src = BattleArt::VesselFrameFor(c.skin, c.kind, c.length);
        EXPECT_EQ(src.atlas, c.atlas) << int(c.kind) << " " << c.length;
        EXPECT_EQ(src.frame, c.frame) << int(c.kind) << " " << c.length;
    }
}

TEST(BattleArt, GridCellsAndCutRectangles) {
    // Cells run left to right, three to a row, starting in the top row, while y grows from the
    // bottom. Cell 2 ends the top row at y 0.5, and cell 3 wraps to column 0 at y 0.
    const AtlasFrame top = BattleArt::Cell(2);
    EXPECT_FLOAT_EQ(top.x, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(top.y, 0.5f);
    const AtlasFrame bottom = BattleArt::Cell(3);
    EXPECT_FLOAT_EQ(bottom.x, 0.0f);
    EXPECT_FLOAT_EQ(bottom.y, 0.0f);
    EXPECT_FLOAT_EQ(bottom.width, 1.0f / 3.0f);
    // ceil of the corner, floor of the size minus a 2-pixel margin.
    const Rect r = BattleArt::CutRect(BattleArt::EscortFrames[0], 1024, 1024);
    EXPECT_EQ(r, (Rect{11, 619, 321, 316}));
}

TEST(BattleArt, AtlasesAreLoadedOnceAndMissesRemembered) {
    int loads = 0;
    BattleArt::SetLoader([&](const std::string& resource) -> TexturePtr {
        ++loads;
        if (resource != "KeelWright/Art/Arenas") return nullptr;
        return Texture::FromPixels(900, 600, std::vector<uint8_t>(900 * 600 * 4), false, "Arenas");
    });
    const SpritePtr lagoon = BattleArt::Arena(ArenaTheme::Lagoon);
    ASSERT_TRUE(lagoon);
    EXPECT_EQ(lagoon->name, "Arenas 0");
    // A cell is 300 by 300 and loses 2 pixels to the margin, leaving 298. Its corner lies 300
    // above the bottom, so from the top it begins at 600 − 300 − 298 = 2.
    EXPECT_EQ(lagoon->rect, (Rect{0, 2, 298, 298}));  // the top row, counted from the top
    EXPECT_EQ(BattleArt::Arena(ArenaTheme::Lagoon), lagoon);
    EXPECT_TRUE(BattleArt::Arena(ArenaTheme::Neon));
    EXPECT_EQ(loads, 1);

    // The loader returns null for this atlas. Asking twice raises the count by one, because the
    // failure is kept too.
    EXPECT_FALSE(BattleArt::Vessel(nullptr, ShipKind::Patrol, 2));
    EXPECT_FALSE(BattleArt::Vessel(nullptr, ShipKind::Patrol, 2));
    EXPECT_EQ(loads, 2);
    // The loader captures the local loads by reference, so it must not stay installed after this
    // test returns.
    BattleArt::SetLoader(nullptr);
}

}  // namespace
}  // namespace keelwright
