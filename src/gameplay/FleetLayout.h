#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Json.h"

namespace keelwright {

// One ship of an exchanged layout: which ship, its origin and direction.
struct ShipPlacement {
    std::string defId;
    int32_t x = 0;
    int32_t y = 0;
    bool horizontal = true;

    friend bool operator==(const ShipPlacement&, const ShipPlacement&) = default;
};
KW_JSON_RECORD(ShipPlacement, defId, x, y, horizontal)

// A placed fleet as exchanged between devices: one placement per ship, in fleet order.
struct FleetLayout {
    std::vector<ShipPlacement> ships;

    friend bool operator==(const FleetLayout&, const FleetLayout&) = default;
};
KW_JSON_RECORD(FleetLayout, ships)

}  // namespace keelwright
