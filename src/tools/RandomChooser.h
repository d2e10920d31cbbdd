#pragma once

#include "SideChooser.h"

namespace keelwright::sim {

// Plays uniformly random legal actions: a shot at a fireable cell, or in Extreme mode (sometimes)
// a playable card with a target that its effect accepts.
class RandomChooser final : public SideChooser {
public:
    static constexpr float CardChance = 0.4f;

    std::string_view Name() const override { return "random"; }
    BattleAction Choose(BattleEngine& engine, PlayerSlot slot, Rng& rng) override;
};

// Every card action the player could legally play right now (cards in hand, all targets).
std::vector<BattleAction> LegalCardActions(const BattleEngine& engine, PlayerSlot slot);

}  // namespace keelwright::sim
