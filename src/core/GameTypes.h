/*
 * Gives each enumeration a fixed underlying type and explicit values, then lists the member names
 * once the namespace has closed. Each KW_ENUM_NAMES entry carries the type, the value of its first
 * name and the names in value order, so position alone ties a name to its number. An enumerator
 * and its name must therefore be added, moved or removed together. Two small helpers turn a
 * PlayerSlot into the opposing slot or into an index.
 */
#pragma once

#include <cstdint>

#include "core/EnumNames.h"

// The enumerations shared across subsystems. Their integer values are stored and transmitted.
namespace keelwright {

enum class GameMode : int32_t { Classic = 0, Extreme = 1 };
enum class MatchType : int32_t { Casual = 0, Ranked = 1, Campaign = 2, Practice = 3 };
enum class PlayerSlot : int32_t { One = 0, Two = 1 };
enum class OpponentKind : int32_t { Bot = 0, Human = 1 };
enum class MatchPhase : int32_t { Placement = 0, Battle = 1, Over = 2 };
enum class ActionType : int32_t { Fire = 0, PlayCard = 1, Emote = 2 };

// Append new events with the next free number: inserting one in the middle would renumber the
// later ones and change the meaning of values already stored.
enum class BattleEventType : int32_t {
    BattleStarted = 0,
    TurnStarted = 1,
    TurnSkipped = 2,
    ShotFired = 3,
    ShotJammed = 4,
    ShipSunk = 5,
    CardPlayed = 6,
    ScanResult = 7,
    ShieldApplied = 8,
    ShipRepaired = 9,
    ShipShifted = 10,
    MinePlanted = 11,
    MineTriggered = 12,
    JammerApplied = 13,
    SmokeApplied = 14,
    EnergyChanged = 15,
    Emote = 16,
    GameOver = 17,
    Reinforcement = 18,
};

// The numbering differs from ShotKind, so a plain cast between the two gives wrong results:
// ShotKind::Hit is 1, which as a Mark reads as Miss.
enum class Mark : uint8_t { Unknown = 0, Miss = 1, Hit = 2, Sunk = 3, Blocked = 4, Rock = 5 };
enum class ShotKind : uint8_t { Miss = 0, Hit = 1, Sunk = 2, Blocked = 3 };
// Signed because None is -1. A zeroed MineKind means Stun, so the absence of a mine has to be set
// explicitly.
enum class MineKind : int8_t { None = -1, Stun = 0, Counter = 1 };

enum class ShipKind : int32_t {
    Patrol = 0,
    Submarine = 1,
    Destroyer = 2,
    Cruiser = 3,
    Battleship = 4,
    Dreadnought = 5,
    Gunboat = 6,
    Pirate = 7,
};

// Zero is a real card, so a zeroed CardId reads as Radar and cannot stand for no card.
enum class CardId : int32_t {
    Radar = 0,
    Sonar = 1,
    Barrage = 2,
    Torpedo = 3,
    TacticalShift = 4,
    Jammer = 5,
    Smoke = 6,
    Shield = 7,
    Repair = 8,
    SeaMine = 9,
    DepthMine = 10,
    Airstrike = 11,
    BurnOcean = 12,
    Typhoon = 13,
    PatchCrew = 14,
    Broadside = 15,
    Armageddon = 16,
    PoseidonHeal = 17,
    PoseidonWrath = 18,
    PirateShip = 19,
    ChainLightning = 20,
    Ironclad = 21,
};

enum class CardTarget : int32_t {
    None = 0,
    EnemyCell = 1,
    OwnShipCell = 2,
    OwnDamagedCell = 3,
    OwnEmptyCell = 4,
    OwnShipMove = 5,
    EnemyColumn = 6,
    EnemyArea = 7,
    EnemyRow = 8,
};

enum class CardCategory : int32_t { Recon = 0, Offense = 1, Defense = 2, Trick = 3 };

enum class BotDifficulty : int32_t { Rookie = 0, Skipper = 1, Admiral = 2 };
enum class Rarity : int32_t { Common = 0, Rare = 1, Epic = 2, Legendary = 3 };
enum class CurrencyType : int32_t { Coins = 0, Gems = 1 };
enum class CosmeticKind : int32_t { Skin = 0, Arena = 1, Emote = 2, Card = 3 };

// Applying it twice gives the slot back: One becomes Two, then One again.
constexpr PlayerSlot Other(PlayerSlot slot) {
    return slot == PlayerSlot::One ? PlayerSlot::Two : PlayerSlot::One;
}
// Yields 0 for One and 1 for Two, which fits a two-element array.
constexpr int SlotIndex(PlayerSlot slot) { return static_cast<int>(slot); }

}  // namespace keelwright

KW_ENUM_NAMES(keelwright::GameMode, 0, "Classic", "Extreme");
KW_ENUM_NAMES(keelwright::MatchType, 0, "Casual", "Ranked", "Campaign", "Practice");
KW_ENUM_NAMES(keelwright::PlayerSlot, 0, "One", "Two");
KW_ENUM_NAMES(keelwright::OpponentKind, 0, "Bot", "Human");
KW_ENUM_NAMES(keelwright::MatchPhase, 0, "Placement", "Battle", "Over");
KW_ENUM_NAMES(keelwright::ActionType, 0, "Fire", "PlayCard", "Emote");
// Nineteen names cover the values 0 to 18.
KW_ENUM_NAMES(keelwright::BattleEventType, 0, "BattleStarted", "TurnStarted", "TurnSkipped", "ShotFired",
              "ShotJammed", "ShipSunk", "CardPlayed", "ScanResult", "ShieldApplied", "ShipRepaired",
              "ShipShifted", "MinePlanted", "MineTriggered", "JammerApplied", "SmokeApplied", "EnergyChanged",
              "Emote", "GameOver", "Reinforcement");
KW_ENUM_NAMES(keelwright::Mark, 0, "Unknown", "Miss", "Hit", "Sunk", "Blocked", "Rock");
KW_ENUM_NAMES(keelwright::ShotKind, 0, "Miss", "Hit", "Sunk", "Blocked");
// Starts at -1 so that None pairs with -1, Stun with 0 and Counter with 1; starting at 0 would
// shift each name by one.
KW_ENUM_NAMES(keelwright::MineKind, -1, "None", "Stun", "Counter");
KW_ENUM_NAMES(keelwright::ShipKind, 0, "Patrol", "Submarine", "Destroyer", "Cruiser", "Battleship", "Dreadnought",
              "Gunboat", "Pirate");
KW_ENUM_NAMES(keelwright::CardId, 0, "Radar", "Sonar", "Barrage", "Torpedo", "TacticalShift", "Jammer", "Smoke",
              "Shield", "Repair", "SeaMine", "DepthMine", "Airstrike", "BurnOcean", "Typhoon", "PatchCrew",
              "Broadside", "Armageddon", "PoseidonHeal", "PoseidonWrath", "PirateShip", "ChainLightning",
              "Ironclad");
KW_ENUM_NAMES(keelwright::CardTarget, 0, "None", "EnemyCell", "OwnShipCell", "OwnDamagedCell", "OwnEmptyCell",
              "OwnShipMove", "EnemyColumn", "EnemyArea", "EnemyRow");
KW_ENUM_NAMES(keelwright::CardCategory, 0, "Recon", "Offense", "Defense", "Trick");
KW_ENUM_NAMES(keelwright::BotDifficulty, 0, "Rookie", "Skipper", "Admiral");
KW_ENUM_NAMES(keelwright::Rarity, 0, "Common", "Rare", "Epic", "Legendary");
KW_ENUM_NAMES(keelwright::CurrencyType, 0, "Coins", "Gems");
KW_ENUM_NAMES(keelwright::CosmeticKind, 0, "Skin", "Arena", "Emote", "Card");
