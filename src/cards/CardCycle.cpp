/*
 * Deals a cleaned, shuffled deck into a hand and a queue, then rotates cards between them as they
 * are played. Hand and queue together always hold the same cards after the deal, because Play only
 * swaps places.
 */
#include "cards/CardCycle.h"

#include <algorithm>

#include "cards/CardRules.h"
#include "core/GameConstants.h"

namespace keelwright {

CardCycle::CardCycle(const std::vector<CardId>* deck, Rng& rng, bool expanded, bool openCollection)
    : _openCollection(openCollection) {
    if (openCollection) {
        for (const CardRule& rule : CardRules::All()) _hand.push_back(rule.id);
        // Returning here leaves the queue empty and draws nothing from the generator.
        return;
    }
    std::vector<CardId> cards = CardRules::SanitizeDeck(deck, expanded);
    rng.Shuffle(cards);
    const auto split = cards.begin() + std::min<std::ptrdiff_t>(GameConstants::HandSize, std::ssize(cards));
    _hand.assign(cards.begin(), split);
    _queue.assign(split, cards.end());
}

bool CardCycle::InHand(CardId card) const {
    return std::find(_hand.begin(), _hand.end(), card) != _hand.end();
}

// With A in hand and E, F, G, H waiting, playing A puts E in A's slot and leaves F, G, H, A, so A
// returns on the fourth play after that. The other hand cards keep their index.
int CardCycle::Play(CardId card) {
    const auto it = std::find(_hand.begin(), _hand.end(), card);
    if (it == _hand.end()) return -1;
    const int index = static_cast<int>(it - _hand.begin());
    if (_openCollection || _queue.empty()) return index;
    *it = _queue.front();
    _queue.erase(_queue.begin());
    _queue.push_back(card);
    return index;
}

// With an empty queue nothing rotates, so the first hand card stands in.
CardId CardCycle::NextUp() const {
    if (!_queue.empty()) return _queue.front();
    return _hand.empty() ? CardId::Radar : _hand.front();
}

}  // namespace keelwright
