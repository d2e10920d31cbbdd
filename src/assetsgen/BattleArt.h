#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "assetsgen/ArtInputs.h"
#include "core/GameTypes.h"

namespace keelwright {

// Frame of an atlas in normalised coordinates, origin at the bottom-left of the image.
struct AtlasFrame {
    float x = 0, y = 0, width = 0, height = 0;
};

// Hand-made atlases of arenas and ships, loaded lazily from the resources "KeelWright/Art/" + name
// through the installed loader. Every miss (no loader, no texture, a frame too small) is remembered,
// and the caller then draws the generated picture.
class BattleArt {
public:
    static const std::array<AtlasFrame, 6> EscortFrames;
    static const std::array<AtlasFrame, 6> CruiserFrames;
    static const std::array<AtlasFrame, 6> FlagshipFrames;

    // Which atlas picture shows a ship: the atlas name and the frame index in it.
    struct VesselSource {
        const char* atlas;
        int frame;
    };
    static VesselSource VesselFrameFor(const ShipSkinArt* skin, ShipKind kind, int length);

    static SpritePtr Arena(ArenaTheme theme);
    static SpritePtr Vessel(const ShipSkinArt* skin, ShipKind kind, int length);
    // Frame `index` of a 3 × 2 grid, top row first.
    static AtlasFrame Cell(int index);
    static SpritePtr GetSprite(const std::string& atlas, int index, AtlasFrame frame);

    // Reads a texture by resource name ("KeelWright/Art/Arenas"); returns none when missing.
    using AtlasLoader = std::function<TexturePtr(const std::string& resource)>;
    // Installs the loader and forgets every cached atlas and sprite.
    static void SetLoader(AtlasLoader loader);

    // The pixel rectangle cut for a frame of a W × H texture, with a 2-pixel margin; like the frame
    // its origin is the bottom-left corner of the image.
    static Rect CutRect(AtlasFrame frame, int width, int height);
};

}  // namespace keelwright
