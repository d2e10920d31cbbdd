#pragma once

#include <string>

namespace keelwright {

// The desktop's clipboard.
class Clipboard {
public:
    // False when the platform refused (no video subsystem, no clipboard).
    static bool SetText(const std::string& text);
};

}  // namespace keelwright
