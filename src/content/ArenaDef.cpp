/*
 * Picks a fixed practice rock layout by arena id, with a shared fallback for tinted arenas that
 * have no entry of their own.
 */
#include "content/ArenaDef.h"

namespace keelwright {

std::vector<Coord> ArenaDef::PracticeRocks() const {
    if (!tintArtwork) return {};
    if (id == "sapphire_pass") return {{1, 1}, {1, 2}, {1, 7}, {8, 1}, {8, 7}, {8, 8}};
    if (id == "cinder_rift") return {{3, 3}, {4, 3}, {6, 4}, {3, 5}, {5, 6}, {6, 6}};
    if (id == "blackwake_bay") return {{3, 1}, {4, 2}, {7, 4}, {2, 6}, {7, 7}, {8, 8}};
    return {{2, 2}, {5, 2}, {7, 3}, {4, 4}, {2, 7}, {7, 7}};
}

}  // namespace keelwright
