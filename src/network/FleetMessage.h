#pragma once

#include <string>
#include <vector>

#include "core/Json.h"
#include "gameplay/FleetLayout.h"

namespace keelwright {

// "fleet": the player's layout and the names of the deck's cards in deck order.
struct FleetMessage {
    FleetLayout layout;
    std::vector<std::string> deck;

    // At most this many card names are read from outside; the receiver applies its own deck limit.
    static constexpr size_t MaxDeckNames = 64;
};

void to_json(Json& j, const FleetMessage& m);

// Strict reader: a layout with a well-formed ship list is required; the deck, when present, must be
// a list of strings. Names are not checked here (a receiver skips the ones it does not know).
bool ReadPayload(const Json& j, FleetMessage& out);

}  // namespace keelwright
