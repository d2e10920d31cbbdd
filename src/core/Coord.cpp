/*
 * Formats a cell as raw coordinates or as a label.
 */
#include "core/Coord.h"

namespace keelwright {

std::string Coord::ToString() const {
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

std::string Coord::Label() const {
    // Gives a letter only for x from 0 to 25.
    std::string label(1, static_cast<char>('A' + x));
    label += std::to_string(y + 1);
    return label;
}

}  // namespace keelwright
