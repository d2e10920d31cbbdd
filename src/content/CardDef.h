#pragma once

#include <string>

#include "cards/CardRules.h"
#include "content/ContentStyles.h"
#include "core/Color.h"
#include "core/GameTypes.h"

namespace keelwright {

// One card's presentation and shop data. Its rules live in CardRules.
struct CardDef {
    CardId id = CardId::Radar;
    std::string displayName;
    std::string description;
    Rarity rarity = Rarity::Common;
    Color accent = Color::White();
    Picture iconOverride;
    int32_t coinPrice = 0;  // 0 = no coin price of its own
    bool startsUnlocked = false;

    // The CardId member name ("Radar", "PirateShip").
    std::string Key() const { return EnumText(id); }
    int32_t Cost() const { return Rule().cost; }
    bool EndsTurn() const { return Rule().endsTurn; }
    CardCategory Category() const { return Rule().category; }

private:
    const CardRule& Rule() const {
        static const CardRule none{};
        const CardRule* rule = CardRules::Find(id);
        return rule ? *rule : none;
    }
};

}  // namespace keelwright
