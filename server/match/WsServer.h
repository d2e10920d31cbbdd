#pragma once

#include <memory>

#include "ClusterRelay.h"
#include "RatingOutbox.h"
#include "RatingStore.h"
#include "RedisMatchQueue.h"
#include "ServerSettings.h"

namespace keelwright {

// The match server on the network: event threads (--threads, one per core by default) serving
// WebSocket players at "/keel-ranked/keelwright" (ws, or wss with a certificate) and answering
// GET /healthz and GET /metrics on the same port. Stops cleanly on SIGTERM or SIGINT.
class WsServer {
public:
    // With `sharedQueue` and `relay` the instance shares its queue with others and relays players
    // whose battles run elsewhere; results the ratings store cannot take yet wait in `ratingOutbox`
    // too (all outlive the server).
    WsServer(ServerSettings settings, IRatingStore& ratings, RedisMatchQueue* sharedQueue = nullptr,
             ClusterRelay* relay = nullptr, IRatingOutbox* ratingOutbox = nullptr);
    ~WsServer();
    // Binds, prints "listening on HOST:PORT" and serves until stopped; the process's exit code.
    int Run();

    static constexpr const char* Path = "/keel-ranked/keelwright";

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace keelwright
