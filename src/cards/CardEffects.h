#pragma once

#include <map>
#include <memory>

#include "cards/CardEffect.h"

namespace keelwright {

// The registry from card to effect, built once with one effect per card.
class CardEffects {
public:
    static const std::map<CardId, std::unique_ptr<CardEffect>>& Registry();
    // The effect of a card (every CardId member has one).
    static const CardEffect& Get(CardId id);
};

}  // namespace keelwright
