#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/GameTypes.h"

namespace keelwright::sim {

struct SimOptions {
    int32_t seed = 1;
    GameMode mode = GameMode::Extreme;
    int32_t games = 100;
    bool expanded = false;
    bool help = false;
};

// Parses the command line (without the program name). On a bad option, returns nothing and puts
// a one-line explanation in error.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error);
std::string SimUsage();

}  // namespace keelwright::sim
