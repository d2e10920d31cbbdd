#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimOptions.h"
#include "core/Json.h"

namespace keelwright::sim {

// The strength of a shooter alone: it fires at a hidden classic fleet (5, 4, 3, 3, 2 cells on a
// 10 x 10 grid, placed at random) until every ship is sunk, and the shots it took are counted, the
// figure published for the classic game. Shooters: "random" (any cell not yet shot) or a bot
// strength, deciding from what it may see. Same seed, same numbers.
class SoloShots {
public:
    explicit SoloShots(SimOptions options);

    // False when the shooter is unknown or a game did not end within the grid's cells.
    bool Run(std::string& error);
    Json Summary() const;
    const std::vector<int32_t>& Shots() const { return _shots; }

private:
    SimOptions _options;
    std::vector<int32_t> _shots;  // one entry per game
    double _seconds = 0;
};

}  // namespace keelwright::sim
