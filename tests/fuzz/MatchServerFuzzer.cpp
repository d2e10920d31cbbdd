// The match server's message handling, without sockets: connections open, send texts, close and
// time passes, in any order; the server never faults, whatever it is sent.
//
// Input: one event per line. "<conn> open", "<conn> close", "<conn> <text>" (the text as it
// would arrive in one WebSocket frame), "tick <seconds>". Connections are numbered 1 to 8.
#include <charconv>
#include <string>

#include "FuzzSupport.h"
#include "MatchQueue.h"
#include "MatchServer.h"

using namespace keelwright;

namespace {

struct Links final : IServerLinks {
    void Send(uint64_t, const NetMessage& message) override {
        fuzz::Require(!message.type.empty(), "every message sent has a type");
    }
    void Close(uint64_t) override {}
};

// Tokens "token-<name>" are valid for the account "acct-<name>"; "down" finds the service away.
struct Verifier final : ITokenVerifier {
    void Verify(const std::string& token, std::function<void(TokenCheck)> done) override {
        if (token == "down") done({TokenCheck::Status::Unavailable, {}});
        else if (token.rfind("token-", 0) == 0) done({TokenCheck::Status::Valid, "acct-" + token.substr(6)});
        else done({TokenCheck::Status::Invalid, {}});
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Links links;
    MemoryRatingStore ratings;
    MemoryMatchQueue queue;
    Verifier verifier;
    ServerSettings settings;
    settings.maxConnections = 6;
    MatchServer server(settings, links, ratings, queue, &verifier);
    bool open[9] = {};
    double now = 1000.0;
    const std::string_view input = fuzz::Text(data, size);
    std::size_t start = 0;
    for (int events = 0; start < input.size() && events < 256; ++events) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(start, end - start);
        start = end + 1;
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        std::string_view head = line.substr(0, space), rest = line.substr(space + 1);
        if (head == "tick") {
            double seconds = 0;
            std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
            if (seconds > 0 && seconds < 1e6) now += seconds;
            server.Tick(now);
            continue;
        }
        unsigned conn = 0;
        std::from_chars(head.data(), head.data() + head.size(), conn);
        if (conn < 1 || conn > 8) continue;
        now += 0.01;
        if (rest == "open") {
            if (!open[conn]) open[conn] = server.OnOpen(conn, now);
        } else if (rest == "close") {
            if (open[conn]) server.OnClosed(conn, now);
            open[conn] = false;
        } else if (open[conn]) {
            server.OnText(conn, rest, now);
        }
    }
    server.Tick(now + 30);
    (void)server.MetricsText();
    server.Shutdown();
    return 0;
}
