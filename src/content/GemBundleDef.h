#pragma once

#include <string>

#include "core/Color.h"

namespace keelwright {

// A shop bundle that exchanges gems for coins.
struct GemBundleDef {
    std::string id;
    std::string displayName;
    int32_t grantCoins = 0;
    int32_t priceGems = 0;  // offered in the exchange only when above 0
    std::string badge;      // short promotional tag
    Color tint{0.3f, 0.8f, 1.0f, 1.0f};
};

}  // namespace keelwright
