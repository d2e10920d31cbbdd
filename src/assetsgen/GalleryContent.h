#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "assetsgen/ArtInputs.h"

namespace keelwright {

// "#RRGGBB" (or "RRGGBB", optional alpha pair) to a colour; none-parseable text gives opaque white.
Color ParseHexColor(std::string_view hex);

// The looks of the shipped skins, arenas and chest tints, for the gallery.
struct GallerySet {
    std::vector<ShipSkinArt> skins;
    std::vector<ArenaArt> arenas;
    std::vector<std::pair<std::string, Color>> chests;
};
GallerySet DefaultGallerySet();

}  // namespace keelwright
