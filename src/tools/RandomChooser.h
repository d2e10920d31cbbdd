#pragma once

#include "SideChooser.h"

namespace keelwright::sim {

// Plays uniformly random legal actions: a shot at a fireable cell, or in Extreme mode (four times in
// ten) a random playable card at a random target that its effect accepts.
class RandomChooser final : public SideChooser {
public:
    static constexpr float CardChance = 0.4f;

    std::string_view Name() const override { return "random"; }
    BattleAction Choose(BattleEngine& engine, PlayerSlot slot, Rng& rng) override;
};

// The cards in the player's hand that may be played now (CanPlayCard), in hand order.
std::vector<CardId> PlayableCards(const BattleEngine& engine, PlayerSlot slot);
// Every play of the card that its effect accepts now (targets and, for shifts, directions).
std::vector<BattleAction> LegalTargets(const BattleEngine& engine, PlayerSlot slot, CardId card);

}  // namespace keelwright::sim
