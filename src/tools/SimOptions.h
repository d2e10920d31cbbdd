#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "InvariantChecker.h"
#include "core/GameTypes.h"

namespace keelwright::sim {

// The fleet every battle uses: the game's own, or the five-ship fleet of the classic game
// (5, 4, 3, 3, 2 cells) for comparison with published results.
enum class SimFleet : int32_t { Standard = 0, Classic5 = 1 };

struct SimOptions {
    int32_t seed = 1;
    GameMode mode = GameMode::Extreme;
    int32_t games = 100;
    bool expanded = false;
    bool help = false;
    // Bot mode: two computer opponents of these strengths play each other through the battle clock.
    std::optional<std::array<BotDifficulty, 2>> bots;
    std::optional<SimFleet> fleet;  // bot mode only; Standard when not given
    CheckScope check = CheckScope::All;
    // Solo mode: this shooter ("random" or a bot strength) fires at a hidden classic fleet until it
    // is sunk, once per game.
    std::optional<std::string> solo;
};

// Parses the command line (without the program name). On a bad option, returns nothing and puts
// a one-line explanation in error.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error);
std::string SimUsage();

}  // namespace keelwright::sim
