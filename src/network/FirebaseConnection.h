#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.h"
#include "network/CloudHttp.h"
#include "network/CloudJson.h"
#include "network/StepRoutine.h"

namespace keelwright {

// Where the connection keeps the account's refresh token between launches: the preference store
// in the game (a 0600 file), a map of its own for each player in tests.
struct CloudPreferences {
    std::function<std::string(std::string_view key)> get;
    std::function<void(std::string_view key, std::string_view value)> setAndFlush;

    static CloudPreferences Store();
};

// The addresses the connection talks to. The hosted services by default; for local and LAN play
// the stand-in named by FIREBASE_DATABASE_EMULATOR_HOST / FIREBASE_AUTH_EMULATOR_HOST (host:port on
// a loopback or private address), over plain http.
struct CloudEndpoints {
    std::string database;       // without a trailing slash
    std::string databaseQuery;  // put before "auth=": "ns=<namespace>&" for the stand-in
    std::string signUp;         // without the key query
    std::string refresh;

    // `databaseEmulator` / `authEmulator` are the variables' values (null when unset).
    static CloudEndpoints For(std::string_view databaseURL, const char* databaseEmulator, const char* authEmulator);
    // host:port with a loopback or private host and a port 1-65535.
    static bool AcceptableEmulator(std::string_view hostPort);
};

// The single client of the cloud database (REST) and its anonymous sign-in. Every long operation is
// a step routine on Routines(), advanced once a frame on the main thread.
class FirebaseConnection {
public:
    struct Config {
        std::string apiKey;
        std::string databaseURL;
    };
    struct GuestToken {
        std::string localId;
        std::string idToken;
        std::string refreshToken;
    };
    struct RefreshedToken {
        std::string user_id;
        std::string id_token;
        std::string refresh_token;
    };
    struct Reply {
        int64_t Status = 0;  // 0 when no response arrived or nothing was sent
        std::string Body;
        bool Ok() const { return Status >= 200 && Status <= 299; }
    };
    using Done = std::function<void(const Reply&)>;

    static constexpr std::string_view RefreshKey = "keelwright.firebase.refresh";
    static constexpr std::string_view SettingsResource = "KeelWright/Online";
    static constexpr double TokenSeconds = 3200;
    static constexpr float TimeoutSeconds = 8;
    // The sign-in service's tokens are about a kilobyte (the ID token) and a few hundred bytes
    // (the refresh token); a longer one is refused, never stored nor sent back.
    static constexpr size_t TokenBytes = 4096;
    // Reply bodies, by what was asked. A sign-in reply holds two tokens and a few fields; a room
    // list at most 35 listings of under a kilobyte (names of 40 characters at most); a mailbox
    // poll at most 24 messages, where a snapshot is about 2.5 KB; any other read (one room's
    // record) far less than DefaultBodyBytes. A longer body fails as a network error.
    static constexpr size_t SignInBodyBytes = 16u << 10;
    static constexpr size_t RoomListBodyBytes = 64u << 10;
    static constexpr size_t MailboxBodyBytes = 512u << 10;
    static constexpr size_t DefaultBodyBytes = 1u << 20;

    FirebaseConnection(Config settings, CloudEndpoints endpoints, ICloudHttp& http, CloudPreferences preferences);
    FirebaseConnection(const FirebaseConnection&) = delete;
    FirebaseConnection& operator=(const FirebaseConnection&) = delete;

    // The settings resource's text read as a Config: nullopt unless the key is not blank and the
    // database URL is an absolute https URL.
    static std::optional<Config> ReadSettings(const std::optional<std::string>& text);

    std::optional<Config> Settings;
    const std::string& User() const { return _user; }
    const std::string& IdToken() const { return _token; }
    bool SigningIn() const { return _signingIn; }
    // The device's UTC clock in Unix milliseconds.
    static int64_t Now();
    StepRunner& Routines() { return _routines; }

    StepRoutine EnsureUser();
    void Accept(const std::string& id, const std::string& token, const std::string& refresh);
    // `path` is relative to the game's root ("rooms/ABC"); `query` starts with "&" or is empty.
    StepRoutine Database(std::string method, std::string path, std::optional<std::string> body, Done done,
                         std::string query = {}, size_t maxBodyBytes = DefaultBodyBytes);
    StepRoutine Request(std::string url, std::string method, std::optional<std::string> body, std::string contentType,
                        Done done, size_t maxBodyBytes = DefaultBodyBytes);
    // The authenticated URL of a database path (holds the token: never log it).
    std::string DatabaseUrl(std::string_view path, std::string_view query) const;

    template <class T>
    static std::optional<T> Read(std::string_view json);
    // The object's records that read as T, at most `limit` of them (the rest is not read).
    template <class T>
    static std::vector<T> Records(std::string_view json, size_t limit = SIZE_MAX);

private:
    CloudEndpoints _endpoints;
    ICloudHttp* _http;
    CloudPreferences _preferences;
    std::string _user;
    std::string _token;
    double _tokenUntil = 0;
    bool _signingIn = false;
    StepRunner _routines;  // last: its routines end before the fields they use go
};

bool ReadPayload(const Json& j, FirebaseConnection::Config& out);
bool ReadPayload(const Json& j, FirebaseConnection::GuestToken& out);
bool ReadPayload(const Json& j, FirebaseConnection::RefreshedToken& out);

template <class T>
std::optional<T> FirebaseConnection::Read(std::string_view json) {
    while (!json.empty() &&
           (json.front() == ' ' || json.front() == '\n' || json.front() == '\r' || json.front() == '\t'))
        json.remove_prefix(1);
    while (!json.empty() && (json.back() == ' ' || json.back() == '\n' || json.back() == '\r' || json.back() == '\t'))
        json.remove_suffix(1);
    if (json.empty() || json == "null") return std::nullopt;
    const std::optional<Json> parsed = CloudJson::Parse(json);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    T out{};
    if (!ReadPayload(*parsed, out)) return std::nullopt;
    return out;
}

template <class T>
std::vector<T> FirebaseConnection::Records(std::string_view json, size_t limit) {
    std::vector<T> list;
    if (json.empty() || json.front() != '{') return list;
    int depth = 1;
    size_t start = 0;
    bool inString = false, escaped = false;
    for (size_t i = 1; i < json.size() && list.size() < limit; ++i) {
        const char c = json[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            if (depth == 1) start = i;
            ++depth;
        } else if (c == '}') {
            if (depth == 2 && start != 0) {
                if (auto record = Read<T>(json.substr(start, i - start + 1))) list.push_back(std::move(*record));
                start = 0;
                depth = 1;
            } else {
                --depth;
            }
        }
    }
    return list;
}

}  // namespace keelwright
