/*
 * Builds a fixed table of skin, arena and chest looks from hex colour strings. DefaultGallerySet
 * fills its lists through two small local helpers, and each colour goes through ParseHexColor,
 * which answers bad text with white instead of an error. A typing mistake in the tables therefore
 * shows up as a white part, not as a failure.
 */
#include "assetsgen/GalleryContent.h"

#include <cctype>

namespace keelwright {

// Reads two hex digits per channel in the order red, green, blue, alpha. For "#7C8A9C" the first
// pair is 7 * 16 + 12 = 124, and 124 / 255 gives a red of about 0.486. Upper and lower case both
// work.
Color ParseHexColor(std::string_view hex) {
    // Drops one leading "#" at most. The view is passed by value, so the caller's own view does
    // not move.
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return Color::White();
    // Alpha starts at 1 and keeps that value when the text has six digits, because the loop then
    // fills three channels.
    float ch[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        int v = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = char(std::tolower(static_cast<unsigned char>(hex[i * 2 + k])));
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return Color::White();
            // One bad digit discards the whole colour, including channels already read. Two good
            // digits stay within 0 to 255, so a channel never exceeds 1.
            v = v * 16 + d;
        }
        ch[i] = float(v) / 255.0f;
    }
    return {ch[0], ch[1], ch[2], ch[3]};
}

// Builds a new set on each call, with entries in the order written here. The helpers capture the
// local set by reference and append to it.
GallerySet DefaultGallerySet() {
    GallerySet set;
    // The three colour strings look alike to the compiler, so their order must be kept: hull,
    // deck, accent.
    auto skin = [&](const char* id, ShipStyle style, FxStyle fx, const char* hull, const char* deck, const char* accent) {
        ShipSkinArt s;
        s.id = id;
        s.style = style;
        s.fx = fx;
        s.hull = ParseHexColor(hull);
        s.deck = ParseHexColor(deck);
        s.accent = ParseHexColor(accent);
        set.skins.push_back(s);
    };
    skin("classic_navy", ShipStyle::Navy, FxStyle::Standard, "#7C8A9C", "#C7D2DF", "#2F6DB5");
    skin("pirate_fleet", ShipStyle::Pirate, FxStyle::Gold, "#6B3F22", "#B07A45", "#F2C23A");
    skin("cyberpunk", ShipStyle::Cyber, FxStyle::Glitch, "#1B1F3B", "#2D3670", "#19F0FF");
    skin("magma", ShipStyle::Magma, FxStyle::Lava, "#2B1A1A", "#4F2B22", "#FF6A1A");
    skin("ghost_fleet", ShipStyle::Ghost, FxStyle::Wisp, "#9CC9C6", "#E8F7F4", "#7DF0D8");
    // This skin and the next reuse the ship style and effect style of an earlier one (Pirate with
    // Gold, Ghost with Wisp) and differ from it in their colours.
    skin("blackwake", ShipStyle::Pirate, FxStyle::Gold, "#181925", "#373043", "#FFC369");
    skin("trident_guard", ShipStyle::Ghost, FxStyle::Wisp, "#145451", "#63A99F", "#BAF6C4");

    // Here too the order of the strings matters: sky, water top, water bottom, accent.
    auto arena = [&](const char* id, const char* name, ArenaTheme theme, const char* sky, const char* top,
                     const char* bottom, const char* accent, bool tint) {
        ArenaArt a;
        a.id = id;
        a.displayName = name;
        a.theme = theme;
        a.skyTop = ParseHexColor(sky);
        a.waterTop = ParseHexColor(top);
        a.waterBottom = ParseHexColor(bottom);
        a.accent = ParseHexColor(accent);
        a.tintArtwork = tint;
        set.arenas.push_back(a);
    };
    arena("lagoon", "Tropical Lagoon", ArenaTheme::Lagoon, "#7FE8FF", "#35D0E0", "#0F7FB8", "#FFD34D", false);
    arena("frozen_sea", "Frozen Sea", ArenaTheme::Frozen, "#D8F4FF", "#9BDDF5", "#3E86C4", "#FFFFFF", false);
    arena("volcanic", "Volcanic Island", ArenaTheme::Volcanic, "#7A2A2A", "#4A2A3A", "#150A18", "#FF6A1A", false);
    arena("sunken_ruins", "Sunken Ruins", ArenaTheme::Ruins, "#5FE0C8", "#27B5A0", "#0A3A55", "#9AF0C8", false);
    arena("storm_cove", "Storm Cove", ArenaTheme::Storm, "#6A8099", "#4D6A86", "#16222F", "#E8C26A", false);
    arena("neon_harbor", "Neon Harbor", ArenaTheme::Neon, "#4B2B9B", "#2B1B6B", "#07071F", "#FF3DCB", false);
    // The first six arenas have a theme each and leave tintArtwork off. From here on themes are
    // used a second time, and tintArtwork is on to mark these as recoloured variants.
    arena("sapphire_pass", "Sapphire Passage", ArenaTheme::Frozen, "#233B7A", "#298CDD", "#142366", "#B1E7FF", true);
    arena("cinder_rift", "Cinder Rift", ArenaTheme::Volcanic, "#66403D", "#702F42", "#211629", "#FF9878", true);
    arena("blackwake_bay", "Blackwake Bay", ArenaTheme::Storm, "#744924", "#574739", "#201D38", "#FFD489", true);
    arena("trident_deep", "Trident Deep", ArenaTheme::Ruins, "#165E57", "#2D956F", "#10383E", "#A2FFC3", true);

    set.chests = {{"wooden", ParseHexColor("#B07A45")},
                  {"silver", ParseHexColor("#BFC9D6")},
                  {"golden", ParseHexColor("#F2C23A")}};
    return set;
}

}  // namespace keelwright
