#pragma once

#include <string_view>

#include "core/GameTypes.h"

namespace keelwright {

// What each card does and how it is aimed, in one sentence each.
class CardGuide {
public:
    // Empty for a value outside the card list.
    static std::string_view Effect(CardId card);
    // Chosen by the card's target rule; the enemy-square sentence for anything else.
    static std::string_view Target(CardId card);
    static std::string_view TargetSentence(CardTarget target);
};

}  // namespace keelwright
