#pragma once

#include <vector>

#include "core/GameTypes.h"
#include "core/Rng.h"

namespace keelwright {

// One player's hand for a battle: four cards in hand and the rest of the deck waiting in a queue.
// A played card goes to the back of the queue and the front of the queue takes its place. With an
// open collection every card is always in hand and nothing is consumed.
class CardCycle {
public:
    CardCycle(const std::vector<CardId>* deck, Rng& rng, bool expanded, bool openCollection);

    const std::vector<CardId>& Hand() const { return _hand; }
    const std::vector<CardId>& Queue() const { return _queue; }
    bool OpenCollection() const { return _openCollection; }

    bool InHand(CardId card) const;
    // The card's index in the hand before the move, or -1 when it was not in hand.
    int Play(CardId card);
    // The card that enters the hand at the next play.
    CardId NextUp() const;

private:
    std::vector<CardId> _hand;
    std::vector<CardId> _queue;
    bool _openCollection = false;
};

}  // namespace keelwright
