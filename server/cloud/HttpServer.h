#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "CloudService.h"

namespace keelwright::cloud {

struct ServerOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 9000;        // 0 picks a free port
    std::size_t maxConnections = 256;  // further connections are closed at once
    std::size_t maxPerAddress = 32;    // open connections from one client address
    std::size_t bodyLimit = 1 << 20;   // larger bodies get 413
    std::size_t headerLimit = 16 << 10;
    int headerSeconds = 10;  // a request header must be complete this soon (from the connection, or the first byte of a later request)
    int idleSeconds = 60;    // how long a connection that completed a request may wait for the next
    std::string dataFile;  // empty: keep everything in memory
    bool quiet = false;    // no request log
};

// Serves HTTP/1.1 on one thread, so requests reach the service strictly one at a time. Prints
// "keelwright-cloud listening on http://HOST:PORT" once listening, then one line per request.
// Returns the exit code when SIGINT or SIGTERM arrives (after writing the data file).
int RunServer(CloudService& service, const ServerOptions& options);

}  // namespace keelwright::cloud
