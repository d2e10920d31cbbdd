#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cards/CardRules.h"
#include "core/Coord.h"
#include "core/GameConstants.h"
#include "core/GameTypes.h"
#include "gameplay/FleetRules.h"

namespace keelwright {

// The exact rules parameters of one battle. Start energy and the energy adjustments only take
// effect in Extreme mode.
struct BattleConfig {
    GameMode mode = GameMode::Classic;
    MatchType type = MatchType::Casual;
    int32_t boardSize = GameConstants::BoardSize;
    std::vector<ShipDef> fleet = FleetRules::Standard();   // slot One, and slot Two unless enemyFleet
    std::optional<std::vector<ShipDef>> enemyFleet;        // slot Two when set
    int32_t seed = 1;
    float turnSeconds = GameConstants::TurnSecondsClassic;
    std::vector<Coord> rocks;                              // the same on both grids
    std::vector<CardId> deckOne = CardRules::DefaultDeck();
    std::vector<CardId> deckTwo = CardRules::DefaultDeck();
    int32_t bonusEnergyTwo = 0;
    int32_t penaltyEnergyOne = 0;
    int32_t preMinesTwo = 0;
    bool expandedCards = false;  // expansion cards usable; energy cap 20
    bool allCardsOne = false;    // slot One plays with the open collection
    bool allCardsBoth = false;   // both slots play with the open collection
    int32_t startEnergy = GameConstants::StartEnergy;
    std::string nameOne = "You";
    std::string nameTwo = "Opponent";

    const std::vector<ShipDef>& FleetFor(PlayerSlot slot) const {
        return slot == PlayerSlot::Two && enemyFleet ? *enemyFleet : fleet;
    }
    bool AllCardsFor(PlayerSlot slot) const { return allCardsBoth || (allCardsOne && slot == PlayerSlot::One); }
    int32_t MaxEnergy() const { return expandedCards ? GameConstants::ExpandedMaxEnergy : GameConstants::MaxEnergy; }
    const std::vector<CardId>& DeckFor(PlayerSlot slot) const { return slot == PlayerSlot::One ? deckOne : deckTwo; }
};

}  // namespace keelwright
