#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/GameTypes.h"

namespace keelwright {

// The rules of one card: what it costs, whether it ends the turn, its strength and what it targets.
struct CardRule {
    CardId id = CardId::Radar;
    int32_t cost = 0;
    bool endsTurn = false;
    int32_t magnitude = 0;
    CardTarget target = CardTarget::None;
    CardCategory category = CardCategory::Recon;

    constexpr bool TargetsEnemy() const {
        return target == CardTarget::EnemyCell || target == CardTarget::EnemyColumn ||
               target == CardTarget::EnemyArea || target == CardTarget::EnemyRow;
    }
};

class CardRules {
public:
    static constexpr int CardCount = 22;

    static const std::array<CardRule, CardCount>& All();
    // The rule of a card; nullptr for a value that names no card.
    static const CardRule* Find(CardId id);
    // The rule of a card that exists (every CardId member does).
    static const CardRule& Get(CardId id);
    static constexpr bool Exists(CardId id) {
        return static_cast<int>(id) >= 0 && static_cast<int>(id) < CardCount;
    }

    // Cards from Broadside on need the expanded card set.
    static constexpr bool IsExpansion(CardId id) { return static_cast<int>(id) > static_cast<int>(CardId::PatchCrew); }
    // The player level at which the card is granted.
    static int32_t UnlockLevel(CardId card);

    static const std::array<CardId, 8>& Starter();
    static std::vector<CardId> DefaultDeck();
    // Exactly eight distinct legal cards: the given deck's usable cards first, in order, then the
    // starter deck fills the rest.
    static std::vector<CardId> SanitizeDeck(const std::vector<CardId>* deck, bool expanded);
    static std::vector<CardId> SanitizeDeck(const std::vector<CardId>& deck, bool expanded) {
        return SanitizeDeck(&deck, expanded);
    }
};

}  // namespace keelwright
