#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gameplay/BattleEngine.h"
#include "gameplay/FleetRules.h"

namespace keelwright::testing {

// Every ship horizontal from column 0 on the even rows, the Patrol Boat at I10-J10:
//   row 0 Dreadnought x0-5, row 2 Battleship x0-4, row 4 Cruiser x0-3,
//   row 6 Submarine x0-2, row 8 Destroyer x0-2, row 9 Patrol Boat x8-9.
inline FleetLayout RowsLayout() {
    return FleetLayout{{{"dreadnought", 0, 0, true},
                        {"battleship", 0, 2, true},
                        {"cruiser", 0, 4, true},
                        {"submarine", 0, 6, true},
                        {"destroyer", 0, 8, true},
                        {"patrol", 8, 9, true}}};
}

// Extreme, expanded cards, every card in hand for both sides, 20 energy at the first turn.
inline BattleConfig CardConfig(int32_t seed = 42) {
    BattleConfig config;
    config.mode = GameMode::Extreme;
    config.expandedCards = true;
    config.allCardsBoth = true;
    config.startEnergy = 20;
    config.seed = seed;
    return config;
}

inline std::unique_ptr<BattleEngine> StartedBattle(const BattleConfig& config) {
    auto engine = std::make_unique<BattleEngine>(config);
    EXPECT_TRUE(engine->SubmitFleet(PlayerSlot::One, RowsLayout()));
    EXPECT_TRUE(engine->SubmitFleet(PlayerSlot::Two, RowsLayout()));
    engine->Begin(PlayerSlot::One);
    EXPECT_EQ(engine->Phase(), MatchPhase::Battle);
    return engine;
}

// A fireable open-water cell on the board of slot's enemy, with no mine (row 1 and below).
inline Coord OpenWater(const BattleEngine& engine, PlayerSlot slot) {
    const Board& board = engine.Opp(slot).Board;
    for (Coord c : board.FireableCells())
        if (!board.ShipAt(c) && !board.HasMine(c)) return c;
    return Coord::Invalid;
}

// The current player fires a miss into open water, ending the turn.
inline void PassTurn(BattleEngine& engine) {
    const PlayerSlot slot = engine.Current();
    ASSERT_TRUE(engine.Apply(BattleAction::Fire(slot, OpenWater(engine, slot))).ok);
}

inline std::vector<BattleEventType> TypesSince(const BattleEngine& engine, size_t from) {
    std::vector<BattleEventType> types;
    for (size_t i = from; i < engine.History().size(); ++i) types.push_back(engine.History()[i].type);
    return types;
}

inline int CountSince(const BattleEngine& engine, size_t from, BattleEventType type) {
    int n = 0;
    for (size_t i = from; i < engine.History().size(); ++i) n += engine.History()[i].type == type;
    return n;
}

}  // namespace keelwright::testing
