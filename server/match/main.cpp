/*
 * Turns the command line into a running match server. It picks one rating store (Postgres before
 * SQLite, memory when neither is given), and with a Redis address it also opens what a cluster
 * shares. All of it is handed to WsServer, whose Run decides the exit code. A store or Redis
 * connection that cannot be opened ends the start with code 2.
 */
#include <cstdio>
#include <cstdlib>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "PostgresRatingStore.h"
#include "core/Log.h"
#include "RatingStore.h"
#include "RedisBattleJournal.h"
#include "RedisRatingOutbox.h"
#include "ServerOptions.h"
#include "SqliteRatingStore.h"
#include "WsServer.h"

int main(int argc, char** argv) {
    using namespace keelwright;
    const auto options = ServerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(ServerOptions::Usage(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "keelwright-server: %s\n%s", options.error.c_str(), ServerOptions::Usage());
        return 2;
    }
    // Every log line names the instance, so that the lines of a cluster can be merged.
    std::random_device entropy;
    // Two 8-digit hex numbers and the closing zero: 17 characters.
    char instance[17];
    std::snprintf(instance, sizeof instance, "%08x%08x", entropy(), entropy());
    Log::SetInstance(instance);
    std::unique_ptr<IRatingStore> ratings;
    if (!options.settings.postgresUrl.empty()) {
        ratings = PostgresRatingStore::Open(options.settings.postgresUrl);
        if (!ratings) return 2;
    } else if (options.settings.dbPath.empty()) {
        keelwright::Log::Warning("[Server] no --db given: ratings are kept in memory only");
        ratings = std::make_unique<MemoryRatingStore>();
    } else {
        ratings = SqliteRatingStore::Open(options.settings.dbPath);
        if (!ratings) return 2;
    }
    std::unique_ptr<RedisMatchQueue> sharedQueue;
    std::unique_ptr<ClusterRelay> relay;
    std::unique_ptr<RedisBattleJournal> journal;
    std::unique_ptr<RedisRatingOutbox> ratingOutbox;
    if (const std::string& redis = options.settings.redisAddress; !redis.empty()) {
        const auto colon = redis.rfind(':');
        std::string host = redis.substr(0, colon);
        // Strips IPv6 brackets: "[::1]:6379" gives host "::1" and port 6379.
        if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
        const int port = std::atoi(redis.c_str() + colon + 1);
        sharedQueue = RedisMatchQueue::Open(host, port, instance);
        relay = sharedQueue ? ClusterRelay::Open(host, port, instance) : nullptr;
        journal = relay ? RedisBattleJournal::Open(host, port, instance) : nullptr;
        // Each step above opens only if the one before did, so this one test covers all three.
        if (!journal) return 2;
        relay->SetJournal(journal.get());
        ratingOutbox = std::make_unique<RedisRatingOutbox>(host, port);
        keelwright::Log::Info(std::string("[Server] instance ") + instance + " sharing the queue on Redis " + redis);
    }
    // Declared last and so destroyed first, while the objects it was given still exist. Without
    // Redis the three pointers are null.
    WsServer server(options.settings, *ratings, sharedQueue.get(), relay.get(), ratingOutbox.get());
    return server.Run();
}
