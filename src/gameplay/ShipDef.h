#pragma once

#include <cstdint>
#include <string>

#include "core/GameTypes.h"

namespace keelwright {

// What kind of ship a ship is: its key, display name and length in cells.
struct ShipDef {
    std::string id;
    std::string name;
    int32_t size = 0;
    ShipKind kind = ShipKind::Patrol;

    friend bool operator==(const ShipDef&, const ShipDef&) = default;
};

}  // namespace keelwright
