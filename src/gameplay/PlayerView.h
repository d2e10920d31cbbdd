#pragma once

#include <cstdint>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "gameplay/Board.h"
#include "gameplay/MarkGrid.h"
#include "gameplay/ScanRecord.h"
#include "gameplay/ShipDef.h"

namespace keelwright {

// What one player may know of the battle, for bots and summaries. Own and Scans point at the
// engine's live objects and stay valid while the engine lives; everything else is a copy.
struct PlayerView {
    PlayerSlot Slot = PlayerSlot::One;
    GameMode Mode = GameMode::Classic;
    int32_t BoardSize = 0;
    int32_t Turn = 0;
    const Board* Own = nullptr;
    MarkGrid Enemy;                           // the enemy's marks; enemy ships are not visible
    const std::vector<ScanRecord>* Scans = nullptr;
    std::vector<ShipDef> EnemyRemaining;      // enemy fleet (+ Pirate once it sailed) minus sunk ships
    int32_t Energy = 0;
    int32_t CardsPlayedThisTurn = 0;
    std::vector<CardId> Hand;                 // empty before the battle begins
    bool EnemyJammed = false;
    bool EnemySmoked = false;
    bool IsJammed = false;
    bool SmokeActive = false;
    Coord SmokeCorner = Coord::Invalid;
    bool PirateDeployed = false;
    int32_t OwnShipsAlive = 0;
    int32_t EnemyShipsAlive = 0;
    int32_t MaxEnergy = 10;
};

}  // namespace keelwright
