#pragma once

#include <optional>
#include <string>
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
};

}  // namespace keelwright
