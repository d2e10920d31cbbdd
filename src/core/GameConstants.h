/*
 * Gathers fixed numbers and names as static constexpr members of two structs that hold no other
 * data, so they are used through the type name, without an object, and the numbers can serve as
 * array sizes.
 */
#pragma once

#include <string_view>

namespace keelwright {

// The game-wide numeric rules.
struct GameConstants {
    static constexpr int BoardSize = 10;
    static constexpr float TurnSecondsClassic = 20.0f;
    static constexpr float TurnSecondsExtreme = 25.0f;
    static constexpr float PlacementSeconds = 60.0f;
    static constexpr int MaxConsecutiveTimeouts = 3;
    static constexpr int StartEnergy = 3;
    static constexpr int MaxEnergy = 10;
    // A literal of its own, not computed from MaxEnergy, so changing one leaves the other where it
    // is.
    static constexpr int ExpandedMaxEnergy = 20;
    static constexpr int EnergyPerTurn = 2;
    static constexpr int ComebackEnergyPerHit = 1;
    static constexpr int ComebackEnergyCap = 2;
    static constexpr int HandSize = 4;
    static constexpr int DeckSize = 8;
    static constexpr int MaxCardsPerTurn = 3;
    static constexpr int MaxChestSlots = 4;
    static constexpr int StartCoins = 400;
    static constexpr int StartGems = 60;
    static constexpr std::string_view SaveFileName = "keelwright_save.json";
};

// One scene per screen.
struct SceneNames {
    // The views point at string literals, which live as long as the program.
    static constexpr std::string_view Boot = "Boot";
    static constexpr std::string_view MainMenu = "MainMenu";
    static constexpr std::string_view Battle = "Battle";
    static constexpr std::string_view CampaignMap = "CampaignMap";
    static constexpr std::string_view DeckAndShop = "DeckAndShop";
    static constexpr std::string_view Profile = "Profile";
};

}  // namespace keelwright
