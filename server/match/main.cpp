#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PostgresRatingStore.h"
#include "RatingStore.h"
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
    std::unique_ptr<IRatingStore> ratings;
    if (!options.settings.postgresUrl.empty()) {
        ratings = PostgresRatingStore::Open(options.settings.postgresUrl);
        if (!ratings) return 2;
    } else if (options.settings.dbPath.empty()) {
        std::fprintf(stderr, "[Server] no --db given: ratings are kept in memory only\n");
        ratings = std::make_unique<MemoryRatingStore>();
    } else {
        ratings = SqliteRatingStore::Open(options.settings.dbPath);
        if (!ratings) return 2;
    }
    WsServer server(options.settings, *ratings);
    return server.Run();
}
