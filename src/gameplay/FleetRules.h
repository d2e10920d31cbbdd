#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gameplay/ShipDef.h"

namespace keelwright {

// The ship catalogue and the standard fleets. Fleet order is the placement order used by random
// placement and by the placement screen.
class FleetRules {
public:
    static const ShipDef Patrol;
    static const ShipDef Submarine;
    static const ShipDef Destroyer;
    static const ShipDef Cruiser;
    static const ShipDef Battleship;
    static const ShipDef Dreadnought;
    static const ShipDef Gunboat;
    // Joins a fleet only during battle, as a reinforcement.
    static const ShipDef Pirate;

    // Dreadnought, Battleship, Cruiser, Submarine, Destroyer, Patrol Boat: 23 cells.
    static const std::vector<ShipDef>& Standard();
    // The standard six followed by the Gunboat: 25 cells.
    static const std::vector<ShipDef>& Extended();
    // Every definition, in lookup order.
    static const std::vector<ShipDef>& All();

    // The definition with that id, or nullptr.
    static const ShipDef* Find(std::string_view id);
    static int32_t TotalCells(const std::vector<ShipDef>& fleet);
};

}  // namespace keelwright
