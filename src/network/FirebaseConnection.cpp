/*
 * Signs the player in anonymously and sends JSON requests to the cloud database. Database makes
 * sure there is a user and a live token, builds the URL and hands over to Request, which sends the
 * call and waits frame by frame for it. EnsureUser uses Request too, first to renew a stored
 * refresh token and otherwise to open a new account, and passes the tokens to Accept. The routines
 * share the user, the token and its end time, with a flag that lets one sign-in run at a time.
 * Failures reach callers as a Reply with status 0 or as an empty User().
 */
#include "network/FirebaseConnection.h"

#include <charconv>

#include "core/Clock.h"
#include "core/Log.h"
#include "core/NetworkSettings.h"
#include "core/PreferenceStore.h"

namespace keelwright {

namespace {

std::string UrlEscape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: with a signed char, a byte of 0x80 or more would index hex with a
    // negative number. The two bytes of "é", C3 A9, become %C3%A9, and "+" (0x2B) becomes %2B,
    // which a form body would otherwise read as a space.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool Blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The host of an https URL, empty when the text is not one.
std::string_view HttpsHost(std::string_view url) {
    if (!NetworkSettings::HasScheme(url, "https://") || url.find_first_of(" \t\r\n") != std::string_view::npos) return {};
    std::string_view authority = url.substr(8);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return {};
    return authority.substr(0, authority.find(':'));
}

// The stand-in keeps one database per namespace: the first label of the hosted database's host.
std::string Namespace(std::string_view databaseURL) {
    std::string_view host = HttpsHost(databaseURL);
    host = host.substr(0, host.find('.'));
    std::string ns;
    // Characters that would need escaping are dropped, as the result goes unescaped into the
    // query: a first label "demo-1" stays as it is, and nothing left gives "default".
    for (char c : host)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') ns += c;
    return ns.empty() ? "default" : ns;
}

}  // namespace

CloudPreferences CloudPreferences::Store() {
    CloudPreferences p;
    p.get = [](std::string_view key) { return PreferenceStore::GetString(key); };
    // Save follows each write at once, so a new refresh token does not wait for some later save.
    p.setAndFlush = [](std::string_view key, std::string_view value) {
        PreferenceStore::SetString(key, value);
        PreferenceStore::Save();
    };
    return p;
}

bool CloudEndpoints::AcceptableEmulator(std::string_view hostPort) {
    // The last colon splits host and port, so "localhost:9000" gives "localhost" and "9000". No
    // colon, or nothing before it, is refused.
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view host = hostPort.substr(0, colon), port = hostPort.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The parse has to end exactly at the end of the port: "9000x" stops early and is refused, and
    // so are an empty port, 0 and 65536.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
        return false;
    return NetworkSettings::IsLocalHost(host);
}

CloudEndpoints CloudEndpoints::For(std::string_view databaseURL, const char* databaseEmulator,
                                   const char* authEmulator) {
    CloudEndpoints e;
    std::string_view base = databaseURL;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    // Trailing slashes are gone by now, because DatabaseUrl appends a path that starts with one.
    e.database = std::string(base);
    e.signUp = "https://identitytoolkit.googleapis.com/v1/accounts:signUp";
    e.refresh = "https://securetoken.googleapis.com/v1/token";
    // The two variables are judged separately, so one service can be local while the other stays
    // hosted. A refused value leaves the hosted address set above in place.
    if (databaseEmulator && *databaseEmulator) {
        if (AcceptableEmulator(databaseEmulator)) {
            e.database = std::string("http://") + databaseEmulator;
            e.databaseQuery = "ns=" + Namespace(databaseURL) + "&";
        } else {
            Log::Warning("[Cloud] FIREBASE_DATABASE_EMULATOR_HOST is not host:port on a loopback or private address; "
                         "using the hosted database");
        }
    }
    if (authEmulator && *authEmulator) {
        if (AcceptableEmulator(authEmulator)) {
            e.signUp = std::string("http://") + authEmulator + "/identitytoolkit.googleapis.com/v1/accounts:signUp";
            e.refresh = std::string("http://") + authEmulator + "/securetoken.googleapis.com/v1/token";
        } else {
            Log::Warning("[Cloud] FIREBASE_AUTH_EMULATOR_HOST is not host:port on a loopback or private address; "
                         "using the hosted sign-in");
        }
    }
    return e;
}

bool ReadPayload(const Json& j, FirebaseConnection::Config& out) {
    StrictJson r(j);
    r.Str("apiKey", out.apiKey).Str("databaseURL", out.databaseURL);
    return r.Ok();
}

bool ReadPayload(const Json& j, FirebaseConnection::GuestToken& out) {
    StrictJson r(j);
    r.Str("localId", out.localId).Str("idToken", out.idToken).Str("refreshToken", out.refreshToken);
    return r.Ok();
}

// The refresh endpoint names its fields in snake case where sign-up uses camel case, hence a
// second struct beside GuestToken.
bool ReadPayload(const Json& j, FirebaseConnection::RefreshedToken& out) {
    StrictJson r(j);
    r.Str("user_id", out.user_id).Str("id_token", out.id_token).Str("refresh_token", out.refresh_token);
    return r.Ok();
}

std::optional<FirebaseConnection::Config> FirebaseConnection::ReadSettings(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto config = Read<Config>(*text);
    // The database URL must be https even when an emulator is used, since the emulator's namespace
    // is taken from its host.
    if (!config || Blank(config->apiKey) || HttpsHost(config->databaseURL).empty()) return std::nullopt;
    return config;
}

FirebaseConnection::FirebaseConnection(Config settings, CloudEndpoints endpoints, ICloudHttp& http,
                                       CloudPreferences preferences)
    : Settings(std::move(settings)),
      _endpoints(std::move(endpoints)),
      _http(&http),
      _preferences(std::move(preferences)) {}

int64_t FirebaseConnection::Now() { return Clock::UnixMillis(); }

void FirebaseConnection::Accept(const std::string& id, const std::string& token, const std::string& refresh) {
    // Everything is checked before anything is written, so a refused reply leaves the account
    // state as it was. An empty refresh token is allowed: the stored one is then kept.
    if (id.empty() || token.empty() || id.size() > TokenBytes || token.size() > TokenBytes || refresh.size() > TokenBytes)
        return;
    _user = id;
    _token = token;
    // Counted from arrival on the running clock: a token received at second 100 is used until
    // second 3300, then EnsureUser renews it.
    _tokenUntil = Clock::RealtimeSinceStartup() + TokenSeconds;
    if (!refresh.empty() && _preferences.setAndFlush) _preferences.setAndFlush(RefreshKey, refresh);
}

StepRoutine FirebaseConnection::EnsureUser() {
    while (_signingIn) co_await StepFrame{};
    // Tested after the wait above, so a routine that waited for another's sign-in uses its token.
    // If that sign-in failed, this one makes its own attempt.
    if (!_token.empty() && Clock::RealtimeSinceStartup() < _tokenUntil) co_return;
    if (!Settings) co_return;
    // An empty user is how callers see that sign-in failed. It also sends Database calls made
    // during the renewal into EnsureUser, where they wait, instead of out with the old token.
    _user.clear();
    _signingIn = true;
    // Cleared on every way out, also when the routine is stopped or an error escapes it.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{_signingIn};

    std::string stored = _preferences.get ? _preferences.get(RefreshKey) : std::string();
    if (stored.size() > TokenBytes) {
        // Not one the service gave: dropped, so it is never sent again.
        stored.clear();
        if (_preferences.setAndFlush) _preferences.setAndFlush(RefreshKey, "");
    }
    bool signUp = stored.empty();
    if (!signUp) {
        Reply reply;
        co_await Request(_endpoints.refresh + "?key=" + Settings->apiKey, "POST",
                         "grant_type=refresh_token&refresh_token=" + UrlEscape(stored),
                         "application/x-www-form-urlencoded", [&reply](const Reply& r) { reply = r; },
                         SignInBodyBytes);
        // Just a 400 leads to a new account. After a time-out or a server error the stored token
        // is kept and the user stays empty, so that a passing fault does not cost the player the
        // account.
        if (reply.Ok()) {
            if (auto t = Read<RefreshedToken>(reply.Body)) Accept(t->user_id, t->id_token, t->refresh_token);
        } else if (reply.Status == 400) {
            signUp = true;  // the stored token is no longer accepted: a new anonymous account
        }
    }
    if (signUp) {
        Reply reply;
        co_await Request(_endpoints.signUp + "?key=" + Settings->apiKey, "POST", R"({"returnSecureToken":true})",
                         "application/json", [&reply](const Reply& r) { reply = r; }, SignInBodyBytes);
        if (reply.Ok())
            if (auto t = Read<GuestToken>(reply.Body)) Accept(t->localId, t->idToken, t->refreshToken);
    }
}

// For path "rooms/ABC" and namespace "demo" the result ends in
// /keelwright/v1/rooms/ABC.json?ns=demo&auth=TOKEN, followed by the query. The query goes in
// unescaped, so callers encode it themselves.
std::string FirebaseConnection::DatabaseUrl(std::string_view path, std::string_view query) const {
    std::string url = _endpoints.database;
    url += "/keelwright/v1/";
    url += path;
    url += ".json?";
    url += _endpoints.databaseQuery;
    url += "auth=";
    url += UrlEscape(_token);
    url += query;
    return url;
}

StepRoutine FirebaseConnection::Database(std::string method, std::string path, std::optional<std::string> body,
                                         Done done, std::string query, size_t maxBodyBytes) {
    if (_user.empty() || Clock::RealtimeSinceStartup() >= _tokenUntil) co_await EnsureUser();
    // Callers still get their callback when sign-in failed, with status 0, just as for a lost
    // connection.
    if (_user.empty()) {
        if (done) done(Reply{});
        co_return;
    }
    // The URL is built here, after a possible sign-in, so that it carries the new token.
    co_await Request(DatabaseUrl(path, query), std::move(method), std::move(body), "application/json", std::move(done),
                     maxBodyBytes);
}

StepRoutine FirebaseConnection::Request(std::string url, std::string method, std::optional<std::string> body,
                                        std::string contentType, Done done, size_t maxBodyBytes) {
    CloudRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    if (body) {
        request.hasBody = true;
        request.body = std::move(*body);
        request.contentType = std::move(contentType);
    }
    request.timeoutSeconds = TimeoutSeconds;
    request.maxBodyBytes = maxBodyBytes;
    std::shared_ptr<ICloudCall> call = _http->Send(request);
    // A request given up (time-out, routine stopped) is cancelled, so it never lingers.
    struct Release {
        std::shared_ptr<ICloudCall> call;
        ~Release() {
            if (call && !call->Done()) call->Cancel();
        }
    } release{call};
    // This deadline ends the wait even if the client does not keep to timeoutSeconds itself.
    const double deadline = Clock::RealtimeSinceStartup() + TimeoutSeconds;
    if (call && !call->Done()) {
        StepUntil wait{[call, deadline] { return call->Done() || Clock::RealtimeSinceStartup() >= deadline; }};
        co_await wait;
    }
    // Starts with status 0 and stays so on a time-out, a null call or too long a body. A body of
    // exactly maxBodyBytes still passes.
    Reply reply;
    // A body over the bound is a failed request, whichever client let it through.
    if (call && call->Done() && call->Body().size() <= maxBodyBytes) {
        reply.Status = call->Status();
        reply.Body = call->Body();
    }
    if (done) done(reply);
}

}  // namespace keelwright
