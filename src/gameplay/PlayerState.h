#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cards/CardCycle.h"
#include "core/Coord.h"
#include "core/GameTypes.h"
#include "gameplay/Board.h"
#include "gameplay/ScanRecord.h"

namespace keelwright {

// One player's side of a battle.
struct PlayerState {
    PlayerSlot Slot = PlayerSlot::One;
    std::string Name;
    keelwright::Board Board;
    std::optional<CardCycle> Cycle;  // none until the battle begins
    int32_t Energy = 0;
    bool FleetReady = false;
    bool SkipNextTurn = false;       // a stun mine was hit: the next turn is skipped
    bool JamNextShot = false;        // the next normal shot drifts
    bool SmokeActive = false;        // smoke hampers this player during the current turn
    int32_t SmokeTurns = 0;          // pending smoked turns
    Coord SmokeCorner = Coord::Invalid;  // top-left of the 4x4 square hidden on this player's view
    int32_t HitsTakenSinceTurn = 0;
    int32_t CardsPlayedThisTurn = 0;
    int32_t ShotsFired = 0;
    int32_t HitsLanded = 0;
    int32_t CardsPlayed = 0;
    bool PirateDeployed = false;
    std::vector<ScanRecord> Scans;   // oldest first

    PlayerState(PlayerSlot slot, std::string name, int32_t boardSize)
        : Slot(slot), Name(std::move(name)), Board(boardSize) {}
};

}  // namespace keelwright
