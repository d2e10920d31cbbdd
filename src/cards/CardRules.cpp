/*
 * Answers rule lookups from a table copied once out of the card descriptions, and turns any wish
 * list into a playable deck. The table is indexed by the number of the CardId, so it relies on the
 * descriptions being in that order.
 */
#include "cards/CardRules.h"

#include <algorithm>

#include "cards/CardDescriptions.h"
#include "core/GameConstants.h"

namespace keelwright {

namespace {

using enum CardId;

// Each card's rule is part of its description.
const std::array<CardRule, CardRules::CardCount>& Rules() {
    static const std::array<CardRule, CardRules::CardCount> rules = [] {
        std::array<CardRule, CardRules::CardCount> all{};
        for (size_t i = 0; i < all.size(); ++i) all[i] = CardDescriptions::All()[i].rule;
        return all;
    }();
    return rules;
}

constexpr std::array<CardId, 8> kStarter{Radar, Sonar, Barrage, Shield, Repair, SeaMine, Airstrike, BurnOcean};

}  // namespace

const std::array<CardRule, CardRules::CardCount>& CardRules::All() { return Rules(); }

// The range check has to come before the cast to an index.
const CardRule* CardRules::Find(CardId id) {
    return Exists(id) ? &Rules()[static_cast<size_t>(id)] : nullptr;
}

// Unlike Find, this never gives null: an unknown value gets the first card's rule.
const CardRule& CardRules::Get(CardId id) {
    const CardRule* rule = Find(id);
    return rule ? *rule : Rules()[0];
}

int32_t CardRules::UnlockLevel(CardId card) {
    const CardDescription* d = CardDescriptions::Find(card);
    return d ? d->unlockLevel : 1;
}

const std::array<CardId, 8>& CardRules::Starter() { return kStarter; }

std::vector<CardId> CardRules::DefaultDeck() { return {kStarter.begin(), kStarter.end()}; }

// With a deck size of eight and the expanded set on, {Radar, Radar, Torpedo} keeps Radar and
// Torpedo, then adds Sonar, Barrage, Shield, Repair, SeaMine and Airstrike; BurnOcean no longer
// fits. A null deck gives the starter deck.
std::vector<CardId> CardRules::SanitizeDeck(const std::vector<CardId>* deck, bool expanded) {
    std::vector<CardId> result;
    result.reserve(GameConstants::DeckSize);
    const auto has = [&](CardId c) { return std::find(result.begin(), result.end(), c) != result.end(); };
    if (deck) {
        for (CardId card : *deck) {
            if (result.size() >= GameConstants::DeckSize) break;
            if (!Exists(card) || (!expanded && IsExpansion(card)) || has(card)) continue;
            result.push_back(card);
        }
    }
    // Eight distinct starters are enough to fill up to eight, however many of them were already
    // taken.
    for (CardId card : kStarter) {
        if (result.size() >= GameConstants::DeckSize) break;
        if (!has(card)) result.push_back(card);
    }
    return result;
}

}  // namespace keelwright
