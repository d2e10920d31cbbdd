#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AuthService.h"
#include "Database.h"

namespace keelwright::cloud {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string body;
    std::string contentType;
    // A browser's preflight: the method and headers its page wants to send.
    std::string accessControlRequestMethod = {};
    std::string accessControlRequestHeaders = {};
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers = {};  // beyond the content type
};

struct CloudOptions {
    bool testEndpoints = false;  // POST /__test/clock?advanceMs=N moves the server clock
    int64_t clockOffsetMs = 0;
};

// The whole service without sockets: the database REST interface under "/<path>.json" and the
// sign-in endpoints, answered one request at a time.
class CloudService {
public:
    using ClockSource = std::function<int64_t()>;  // Unix milliseconds

    explicit CloudService(SecurityRules rules, CloudOptions options = {}, ClockSource clock = {});

    HttpResponse Handle(const HttpRequest& request);

    int64_t Now() const;
    void AdvanceClock(int64_t ms) { _options.clockOffsetMs += ms; }

    // True once after any change to the stored state (database or accounts).
    bool TakeChanged();
    Node SaveState() const;
    bool LoadState(const Node& state, std::string& error);

    Database& Data() { return _database; }
    AuthService& Auth() { return _auth; }

    // The request target as it may be logged: without the values of auth and key, nor any
    // parameter text that looks like a token, whatever its name.
    static std::string LogTarget(const std::string& target);

private:
    HttpResponse Route(const HttpRequest& request);
    HttpResponse HandleDatabase(const HttpRequest& request, const std::string& path,
                                const std::map<std::string, std::string>& params);
    HttpResponse HandleAuth(const HttpRequest& request, const std::string& path,
                            const std::map<std::string, std::string>& params);

    Database _database;
    AuthService _auth;
    CloudOptions _options;
    ClockSource _clock;
    bool _changed = false;
};

}  // namespace keelwright::cloud
