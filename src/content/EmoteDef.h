/*
 * Holds one emote as plain data; a default-constructed record is a common "GG" priced at 0 coins
 * and not owned by default.
 */
#pragma once

#include <string>

#include "content/ContentStyles.h"
#include "core/GameTypes.h"

namespace keelwright {

// A chat emote usable in battle.
struct EmoteDef {
    std::string id;
    std::string displayName;
    std::string bubbleText = "GG";
    EmoteFace face = EmoteFace::Gg;
    Rarity rarity = Rarity::Common;
    CurrencyType currency = CurrencyType::Coins;
    int32_t price = 0;
    bool defaultOwned = false;
    Picture iconOverride;
};

}  // namespace keelwright
