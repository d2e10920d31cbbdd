/*
 * Defines the ship types once and groups them into fixed lists that are built on first use and
 * shared by all callers. Find searches the full list, which is how a saved id becomes a definition
 * again.
 */
#include "gameplay/FleetRules.h"

namespace keelwright {

const ShipDef FleetRules::Patrol{"patrol", "Patrol Boat", 2, ShipKind::Patrol};
const ShipDef FleetRules::Submarine{"submarine", "Submarine", 3, ShipKind::Submarine};
const ShipDef FleetRules::Destroyer{"destroyer", "Destroyer", 3, ShipKind::Destroyer};
const ShipDef FleetRules::Cruiser{"cruiser", "Cruiser", 4, ShipKind::Cruiser};
const ShipDef FleetRules::Battleship{"battleship", "Battleship", 5, ShipKind::Battleship};
const ShipDef FleetRules::Dreadnought{"dreadnought", "Dreadnought", 6, ShipKind::Dreadnought};
const ShipDef FleetRules::Gunboat{"gunboat", "Gunboat", 2, ShipKind::Gunboat};
const ShipDef FleetRules::Pirate{"pirate", "Pirate Ship", 3, ShipKind::Pirate};

const std::vector<ShipDef>& FleetRules::Standard() {
    static const std::vector<ShipDef> fleet{Dreadnought, Battleship, Cruiser, Submarine, Destroyer, Patrol};
    return fleet;
}

// The Gunboat comes last, so random placement must fit it around the six larger or equal ships
// already down.
const std::vector<ShipDef>& FleetRules::Extended() {
    static const std::vector<ShipDef> fleet{Dreadnought, Battleship, Cruiser, Submarine, Destroyer, Patrol, Gunboat};
    return fleet;
}

const std::vector<ShipDef>& FleetRules::All() {
    static const std::vector<ShipDef> all{Patrol, Submarine, Destroyer, Cruiser, Battleship, Dreadnought, Gunboat, Pirate};
    return all;
}

// The result points into the static list, so it stays valid while the program runs. Ids must match
// exactly, including case.
const ShipDef* FleetRules::Find(std::string_view id) {
    for (const ShipDef& def : All())
        if (def.id == id) return &def;
    return nullptr;
}

// Duplicates count each time and an empty fleet gives 0; the standard six add up as 6 + 5 + 4 + 3
// + 3 + 2 = 23.
int32_t FleetRules::TotalCells(const std::vector<ShipDef>& fleet) {
    int32_t total = 0;
    for (const ShipDef& def : fleet) total += def.size;
    return total;
}

}  // namespace keelwright
