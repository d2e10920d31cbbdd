#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keelwright {

// Everything an operator may set on the match server's command line.
struct ServerSettings {
    std::string host = "127.0.0.1";
    uint16_t port = 8080;
    std::string tlsCert;             // PEM certificate chain; TLS when set together with tlsKey
    std::string tlsKey;              // PEM private key
    std::string dbPath;              // SQLite ratings; kept in memory when empty
    std::string postgresUrl;         // PostgreSQL ratings shared by several instances (instead of dbPath)
    std::string redisAddress;        // HOST:PORT of the Redis holding the shared queue; in-process when empty
    std::string authUrl;             // sign-in service checking ID tokens; ranked refused when empty
    double graceSeconds = 10.0;      // a dropped player forfeits after this long
    double idleSeconds = 60.0;       // an unqueued connection with nothing to do is closed after this long
    double pingSeconds = 15.0;       // silence after which the peer is pinged; twice this closes it
    int maxConnections = 10000;      // further connections are refused
    double messagesPerSecond = 20.0; // sustained message rate per connection
    double messageBurst = 40.0;      // messages a connection may send at once
    double authTimeoutSeconds = 8.0; // the sign-in service must answer within this time
    int threads = 0;                 // event threads; 0 takes one per core
    std::vector<std::string> allowedOrigins;  // pages (scheme://host[:port]) besides loopback ones that may connect
};

}  // namespace keelwright
