#pragma once

#include <string>
#include <vector>

#include "content/ContentStyles.h"
#include "core/Color.h"
#include "core/Coord.h"
#include "core/GameTypes.h"

namespace keelwright {

// A cosmetic battle backdrop and board palette.
struct ArenaDef {
    std::string id;
    std::string displayName;
    std::string description;
    Rarity rarity = Rarity::Common;
    CurrencyType currency = CurrencyType::Coins;
    int32_t price = 0;
    bool defaultOwned = false;
    ArenaTheme theme = ArenaTheme::Lagoon;
    Color skyTop{0.0f, 1.0f, 1.0f, 1.0f};
    Color waterTop{0.0f, 1.0f, 1.0f, 1.0f};
    Color waterBottom{0.0f, 0.0f, 1.0f, 1.0f};
    Color cellLight{1.0f, 1.0f, 1.0f, 0.14f};
    Color cellDark{0.0f, 0.0f, 0.0f, 0.12f};
    Color gridLine{1.0f, 1.0f, 1.0f, 0.25f};
    Color accent{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    Picture customBackdrop;
    Picture customRock;
    // The themed backdrop is tinted toward waterTop, and the arena has a practice rock layout of its own.
    bool tintArtwork = false;

    // The rocks of a practice battle fought in this arena; empty unless tintArtwork is set.
    std::vector<Coord> PracticeRocks() const;
};

}  // namespace keelwright
