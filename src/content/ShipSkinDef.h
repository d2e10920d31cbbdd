#pragma once

#include <array>
#include <string>

#include "content/ContentStyles.h"
#include "core/Color.h"
#include "core/GameTypes.h"

namespace keelwright {

// A cosmetic fleet style.
struct ShipSkinDef {
    static constexpr int CustomSlots = 5;

    std::string id;
    std::string displayName;
    std::string description;
    Rarity rarity = Rarity::Common;
    CurrencyType currency = CurrencyType::Coins;
    int32_t price = 0;
    bool defaultOwned = false;
    ShipStyle style = ShipStyle::Navy;
    FxStyle fx = FxStyle::Standard;
    Color hull{0.5f, 0.5f, 0.5f, 1.0f};
    Color deck = Color::White();
    Color accent{0.0f, 1.0f, 1.0f, 1.0f};
    Color glow = Color::White();
    // Optional ship art by ship length: slot 0 for a two-cell ship up to slot 4 for a six-cell ship.
    std::array<Picture, CustomSlots> customShipSprites{};

    // The packed art for a ship of `length` cells, or nullptr when there is none (draw the generated ship).
    const Picture* CustomFor(int length) const {
        if (length < 2 || length - 2 >= CustomSlots) return nullptr;
        const Picture& slot = customShipSprites[static_cast<size_t>(length - 2)];
        return slot.empty() ? nullptr : &slot;
    }
};

}  // namespace keelwright
