#pragma once

#include <string>

#include "core/GameTypes.h"

namespace keelwright {

// One discounted item of the daily shop.
struct ShopOffer {
    CosmeticKind kind = CosmeticKind::Skin;
    std::string id;
    std::string name;
    Rarity rarity = Rarity::Common;
    CurrencyType currency = CurrencyType::Coins;
    int32_t basePrice = 0;  // the catalogue price
    int32_t price = 0;      // the offer price
};

}  // namespace keelwright
