#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ServerSettings.h"

namespace keelwright {

// The command line of keelwright-server.
struct ServerOptions {
    ServerSettings settings;
    bool help = false;
    std::string error;  // set when the command line is refused

    static ServerOptions Parse(const std::vector<std::string>& args);
    static const char* Usage();
    // Whether a WebSocket handshake with this Origin header may go on: none (a program, not a
    // page), a page served from a loopback address, or one of the --allow-origin pages.
    static bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed);
};

}  // namespace keelwright
