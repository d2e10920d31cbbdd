#pragma once

#include <cstdint>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "gameplay/ShotOutcome.h"

namespace keelwright {

struct Ship;

// Something that happened in a battle. Which fields each type sets:
//   BattleStarted   slot = first player
//   TurnStarted     slot; value = Turn; flag = SmokeActive; coord = SmokeCorner
//   TurnSkipped     slot
//   ShotFired       slot = shooter; coord = cell fired at; coord2 = cell aimed at; kind, outcome, ship;
//                   flag = counter-shot; flag2 = card-driven
//   ShotJammed      slot = jammed shooter; coord = aimed at; coord2 = drifted to; flag = they differ
//   ShipSunk        slot = shooter; coord = cell of the sinking shot; ship = sunk ship
//   CardPlayed      slot; card; coord = target; value = cost; value2 = energy left
//   ScanResult      slot; coord = clamped top-left; card; value = side; value2 = count; flag = scrambled
//   ShieldApplied   slot = owner; coord
//   ShipRepaired    slot = owner; coord; ship (Emergency Repair, Poseidon's Heal; none for Patch Crew)
//   ShipShifted     slot = owner; ship; coord = old origin; coord2 = new origin; value = direction
//   MinePlanted     slot = owner; coord; value = MineKind
//   MineTriggered   slot = shooter; coord; value = MineKind
//   JammerApplied   slot = card player
//   SmokeApplied    slot = card player
//   EnergyChanged   slot; value = new energy; value2 = gain; flag = gain included a comeback bonus
//   Emote           slot = sender; value = emote index
//   GameOver        slot = winner; value = 0 fleet destroyed, 1 forfeit
//   Reinforcement   slot = owner; ship = the new ship; coord = its origin
// Ship pointers stay valid for the life of the engine.
struct BattleEvent {
    BattleEventType type = BattleEventType::BattleStarted;
    PlayerSlot slot = PlayerSlot::One;
    Coord coord = Coord::Invalid;
    Coord coord2 = Coord::Invalid;
    ShotKind kind = ShotKind::Miss;
    ShotOutcome outcome;
    const Ship* ship = nullptr;
    CardId card = CardId::Radar;
    int32_t value = 0;
    int32_t value2 = 0;
    bool flag = false;
    bool flag2 = false;
};

}  // namespace keelwright
