/*
 * Answers one HTTP request at a time for the database and the sign-in endpoints. Handle settles
 * browser preflights itself and sends the rest through Route, which splits the target and picks
 * HandleDatabase, HandleAuth or the test clock; the origin header is added on the way out. Both
 * handlers take the time from Now and raise _changed when a reply reports a change, which
 * TakeChanged hands over and clears. SaveState and LoadState move the trees and accounts through
 * one JSON value. LogTarget stands apart and masks parameters of a target meant for a log.
 */
#include "CloudService.h"

#include <chrono>

#include "Cors.h"

namespace keelwright::cloud {

namespace {

HttpResponse Json(int status, std::string body) { return {status, std::move(body), "application/json; charset=utf-8"}; }

// Takes only the body from Database::Error, so requests refused before they reach the database
// still get an error of the shape it builds.
HttpResponse DatabaseError(int status, const std::string& message) {
    return Json(status, Database::Error(status, message).body);
}

// Query parameters, decoded; the first of repeated names wins.
std::optional<std::map<std::string, std::string>> QueryParams(std::string_view query) {
    std::map<std::string, std::string> params;
    std::size_t start = 0;
    while (start < query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            // The pair is cut at its first '=', so a value may hold more of them, and a name
            // without one gets an empty value: "a=1&b&&c=x+y" gives a="1", b="" and c="x y".
            std::size_t eq = pair.find('=');
            auto key = PercentDecode(pair.substr(0, eq), true);
            auto value = PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
            // One malformed escape refuses the whole query, so a request is not answered with a
            // parameter silently dropped.
            if (!key || !value) return std::nullopt;
            params.emplace(std::move(*key), std::move(*value));
        }
        start = end + 1;
    }
    return params;
}

bool ValidNamespace(const std::string& ns) {
    if (ns.empty() || ns.size() > 63) return false;
    for (char c : ns) {
        // The cast matters because std::isalnum is undefined for negative values, which bytes
        // above 0x7F are where char is signed.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
    return true;
}

constexpr std::string_view SignUpPath = "/identitytoolkit.googleapis.com/v1/accounts:signUp";
constexpr std::string_view LookupPath = "/identitytoolkit.googleapis.com/v1/accounts:lookup";
constexpr std::string_view TokenPath = "/securetoken.googleapis.com/v1/token";
constexpr std::string_view ClockPath = "/__test/clock";

}  // namespace

CloudService::CloudService(SecurityRules rules, CloudOptions options, ClockSource clock)
    : _database(std::move(rules)), _options(options), _clock(std::move(clock)) {
    // An empty std::function throws when called, so a missing clock is replaced by the system
    // clock in Unix milliseconds.
    if (!_clock) {
        _clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

// AdvanceClock changes only the offset, so token expiry and database timestamps move together
// whichever clock is in use.
int64_t CloudService::Now() const { return _clock() + _options.clockOffsetMs; }

bool CloudService::TakeChanged() {
    bool changed = _changed;
    _changed = false;
    return changed;
}

HttpResponse CloudService::Handle(const HttpRequest& request) {
    if (Cors::IsPreflight(request)) return Cors::Preflight(request);
    // The header is added after routing, so error replies carry it too; without it a browser would
    // hide the error from the page.
    HttpResponse response = Route(request);
    Cors::Allow(response);
    return response;
}

HttpResponse CloudService::Route(const HttpRequest& request) {
    std::string_view target(request.target);
    if (target.empty() || target[0] != '/') return DatabaseError(400, "Invalid path: Invalid token in path");
    std::size_t question = target.find('?');
    std::string path(target.substr(0, question));
    auto params = QueryParams(question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
    if (!params) return DatabaseError(400, "Invalid query string: a percent escape is malformed.");

    // The paths are compared as sent, before any percent decoding, so an escaped spelling of an
    // endpoint does not match it.
    if (path == SignUpPath || path == LookupPath || path == TokenPath) return HandleAuth(request, path, *params);
    if (path == ClockPath && _options.testEndpoints) {
        if (request.method == "POST") {
            auto advance = params->find("advanceMs");
            try {
                // std::stoll throws on text that does not start with a number and on values beyond
                // its range; the catch turns both into a 400. A POST without advanceMs changes
                // nothing and just reports the time.
                if (advance != params->end()) AdvanceClock(std::stoll(advance->second));
            } catch (const std::exception&) {
                return DatabaseError(400, "advanceMs must be an integer");
            }
        }
        return Json(200, Node{{"now", Now()}}.dump());
    }
    // Only the suffix is removed here, and HandleDatabase decodes the rest. "/rooms/a.json" passes
    // on "/rooms/a", while "/.json" passes on "/", which parses to the empty path of the root.
    if (path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0) {
        return HandleDatabase(request, path.substr(0, path.size() - 5), *params);
    }
    return DatabaseError(404, "Not found");
}

HttpResponse CloudService::HandleDatabase(const HttpRequest& request, const std::string& rawPath,
                                          const std::map<std::string, std::string>& params) {
    auto path = ParsePath(rawPath);
    if (!path) return DatabaseError(400, "Invalid path: Invalid token in path");
    auto nsParam = params.find("ns");
    std::string ns = nsParam == params.end() ? "default" : nsParam->second;
    if (!ValidNamespace(ns)) return DatabaseError(400, "Invalid namespace: use letters, digits, '-' or '_'.");

    DbRequest db;
    db.method = request.method;
    db.ns = ns;
    db.path = std::move(*path);
    db.params = params;
    db.body = request.body;
    // The clock is read once, so the token check and the database work with the same moment.
    db.now = Now();
    std::optional<Node> auth;
    auto token = params.find("auth");
    // An unknown or expired token leaves auth empty, and the request goes on with a null db.auth
    // instead of being refused here.
    if (token != params.end()) auth = _auth.Identify(token->second, db.now);
    // db.auth points into the local above, which must stay alive and unmoved until
    // _database.Handle returns.
    db.auth = auth ? &*auth : nullptr;

    DbReply reply = _database.Handle(db);
    _changed |= reply.changed;
    HttpResponse response = Json(reply.status, std::move(reply.body));
    // A 204 reply has no body, so it names no content type.
    if (reply.status == 204) response.contentType.clear();
    return response;
}

HttpResponse CloudService::HandleAuth(const HttpRequest& request, const std::string& path,
                                      const std::map<std::string, std::string>& params) {
    if (request.method != "POST") return Json(404, AuthError(404, "NOT_FOUND"));
    auto key = params.find("key");
    // The key only has to be present and non-empty; its value is not compared with anything.
    if (key == params.end() || key->second.empty()) {
        return Json(400, AuthError(400, "API key not valid. Please pass a valid API key."));
    }
    int64_t now = Now();
    AuthReply reply;
    if (path == SignUpPath) reply = _auth.SignUp(request.body, now);
    else if (path == LookupPath) reply = _auth.Lookup(request.body, now);
    else reply = _auth.Refresh(request.body, request.contentType, now);
    _changed |= reply.changed;
    return Json(reply.status, std::move(reply.body));
}

Node CloudService::SaveState() const {
    // Starting from an object matters when there are no trees: a default Node would be saved as
    // null, which LoadState refuses.
    Node databases = Node::object();
    for (const auto& [ns, tree] : _database.Trees()) databases[ns] = tree;
    return Node{{"format", 1}, {"databases", std::move(databases)}, {"auth", _auth.Save()}};
}

bool CloudService::LoadState(const Node& state, std::string& error) {
    if (!state.is_object() || state.value("format", 0) != 1 || !state.contains("databases") ||
        !state["databases"].is_object() || !state.contains("auth")) {
        error = "the data file is not a keelwright-cloud state (format 1)";
        return false;
    }
    // The accounts are read into a local service and moved into _auth at the end, so an error on
    // the way leaves the current accounts in place.
    AuthService auth;
    if (!auth.Load(state["auth"], error)) return false;
    Database& database = _database;
    for (auto it = state["databases"].begin(); it != state["databases"].end(); ++it) {
        // Normalize edits in place and state is const, so it works on a copy.
        Node tree = *it;
        if (!ValidNamespace(it.key())) {
            error = "the data file names an invalid namespace \"" + it.key() + "\"";
            return false;
        }
        // Depth 0 because each tree is checked from its own root. Normalizing again restores the
        // stored form, without nulls, arrays or empty objects, whatever the file holds.
        if (auto problem = Normalize(tree, 0, Now())) {
            error = "the data file holds invalid data in \"" + it.key() + "\": " + *problem;
            return false;
        }
        database.SetTree(it.key(), std::move(tree));
    }
    _auth = std::move(auth);
    return true;
}

namespace {

// Characters of API keys, ID and refresh tokens (Base64, Base64url, JWT dots, padding).
bool TokenCharacter(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

// True when the text holds a run of token characters long enough to be a secret.
bool HoldsToken(std::string_view text) {
    constexpr std::size_t SecretLength = 20;
    std::size_t run = 0;
    for (unsigned char c : text) {
        // Any other character starts the count again, so 20 token characters in a row are needed:
        // 19, a space and 19 more do not count as a token.
        run = TokenCharacter(c) ? run + 1 : 0;
        if (run >= SecretLength) return true;
    }
    return false;
}

bool SecretName(std::string name) {
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "auth" || name == "key" || name == "access_token" || name == "id_token" ||
           name == "refresh_token" || name == "token";
}

}  // namespace

// Copies the target up to the first '?' or ';' and then rebuilds it piece by piece, keeping the
// separators. "/a.json?auth=abc&print=pretty" becomes "/a.json?auth=…&print=pretty".
std::string CloudService::LogTarget(const std::string& target) {
    // Parameters may also follow a ';', in the path or in the query.
    std::size_t split = target.find_first_of("?;");
    if (split == std::string::npos) return target;
    std::string out = target.substr(0, split + 1);
    std::string_view rest(target);
    rest.remove_prefix(split + 1);
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("&;?", start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view pair = rest.substr(start, end - start);
        std::size_t eq = pair.find('=');
        std::string_view rawName = pair.substr(0, eq);
        std::string_view rawValue = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        // The tests run on decoded text, so "%61uth" is recognised as auth and escapes inside a
        // token do not break up its run.
        auto name = PercentDecode(rawName, true);
        auto value = PercentDecode(rawValue, true);
        // A name that cannot be decoded or looks like a token hides the whole piece, value
        // included.
        if (!name || HoldsToken(*name)) {
            out += "…";
        } else if (SecretName(*name)) {
            out += *name + "=…";
        } else if (!value || HoldsToken(*value)) {
            out += std::string(rawName) + "=…";
        } else {
            // The piece is written as sent, not decoded, so an escaped line break such as "%0A"
            // cannot become a real one in the log.
            out += pair;
        }
        if (end < rest.size()) out += rest[end];
        start = end + 1;
    }
    return out;
}

}  // namespace keelwright::cloud
