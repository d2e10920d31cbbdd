/*
 * Keeps anonymous accounts and their tokens in memory and answers sign-up, refresh and lookup
 * requests with JSON. Sign-up and refresh both end in Issue, which makes the short-lived ID token
 * that Identify, and Lookup through it, later turns back into a uid. Tokens are stored only as
 * digests, so a presented token is digested before it is looked up. Save and Load carry the three
 * maps to and from JSON. The caller supplies the time in milliseconds, and the last field of a
 * reply is true just when the call changed accounts or tokens.
 */
#include "AuthService.h"

#include <vector>

#include "SecureRandom.h"

namespace keelwright::cloud {

// Two statuses exist: code 400 gives INVALID_ARGUMENT and any other code, say 503, gives
// UNAVAILABLE. The message appears twice, at the top and in the one-entry errors list.
std::string AuthError(int code, const std::string& message) {
    Node error = Node::object();
    error["code"] = code;
    error["message"] = message;
    error["errors"] = Node::array({Node{{"message", message}, {"reason", "invalid"}, {"domain", "global"}}});
    error["status"] = code == 400 ? "INVALID_ARGUMENT" : "UNAVAILABLE";
    return Node{{"error", error}}.dump();
}

namespace {

// Malformed text and valid JSON of another kind, such as [1], both give nullopt, so callers report
// them alike.
std::optional<Node> ParseObject(const std::string& body) {
    auto value = ParseNode(body, MaxDepth);
    if (value && value->is_object()) return value;
    return std::nullopt;
}

// A missing field and one of another type both read as empty: {"idToken": 5} counts as having no
// token.
std::string StringField(const Node& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Fields of an application/x-www-form-urlencoded body.
std::map<std::string, std::string> FormFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    // The last pair sets start to size + 1, which ends the loop: "a=1&b=2" has size 7 and start
    // goes 0, 4, 8. An empty body makes one pass, whose empty key is dropped.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string_view pair(body.data() + start, end - start);
        std::size_t eq = pair.find('=');
        auto key = PercentDecode(pair.substr(0, eq), true);
        // Without '=' the whole pair is the key and the value is empty.
        auto value = PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
        // A pair that fails to decode is skipped and the others are kept. emplace keeps the first
        // of duplicate keys, so "a=1&a=2" yields 1.
        if (key && value && !key->empty()) fields.emplace(std::move(*key), std::move(*value));
        start = end + 1;
    }
    return fields;
}

}  // namespace

// The uid must already have an account, because operator[] below would otherwise create one with
// no creation time set.
std::string AuthService::Issue(const std::string& uid, int64_t now) {
    DropExpired(now);
    std::string token = RandomText(64, TokenAlphabet);
    _idTokens[Digest(token)] = {uid, now, now + TokenLifetimeMs};
    _accounts[uid].lastLoginAt = now;
    return token;
}

// Sweeps at most once a minute: after a sweep at 100,000 the next can run from 160,000. Expired
// tokens may linger in between, so Identify checks the expiry itself.
void AuthService::DropExpired(int64_t now) {
    if (now < _nextSweep) return;
    _nextSweep = now + 60'000;
    std::erase_if(_idTokens, [now](const auto& entry) { return entry.second.expiresAt <= now; });
}

AuthReply AuthService::SignUp(const std::string& body, int64_t now) {
    // An empty body is accepted as the service accepts it; anything else must be a JSON object.
    if (!body.empty() && !ParseObject(body)) return {400, AuthError(400, "INVALID_JSON"), false};
    std::string uid;
    // Drawn again on a collision, so a new account never overwrites an existing one.
    do uid = RandomText(28, AlphaNumeric);
    while (_accounts.count(uid));
    _accounts[uid] = {now, now};
    std::string refresh = RandomText(96, TokenAlphabet);
    _refresh[Digest(refresh)] = uid;
    std::string idToken = Issue(uid, now);
    Node reply = Node::object();
    reply["kind"] = "identitytoolkit#SignupNewUserResponse";
    reply["idToken"] = idToken;
    reply["refreshToken"] = refresh;
    reply["expiresIn"] = std::to_string(TokenLifetimeMs / 1000);
    reply["localId"] = uid;
    return {200, reply.dump(), true};
}

AuthReply AuthService::Refresh(const std::string& body, const std::string& contentType, int64_t now) {
    std::string grant, refresh;
    if (contentType.find("application/json") != std::string::npos) {
        auto object = ParseObject(body);
        if (!object) return {400, AuthError(400, "INVALID_JSON"), false};
        grant = StringField(*object, "grant_type");
        refresh = StringField(*object, "refresh_token");
    } else {
        auto fields = FormFields(body);
        // operator[] gives an empty string for an absent field, as StringField does, so the checks
        // below serve both body formats.
        grant = fields["grant_type"];
        refresh = fields["refresh_token"];
    }
    if (grant.empty()) return {400, AuthError(400, "MISSING_GRANT_TYPE"), false};
    if (grant != "refresh_token") return {400, AuthError(400, "INVALID_GRANT_TYPE"), false};
    if (refresh.empty()) return {400, AuthError(400, "MISSING_REFRESH_TOKEN"), false};
    auto it = _refresh.find(Digest(refresh));
    // The account must exist too, or Issue would create it anew.
    if (it == _refresh.end() || !_accounts.count(it->second)) {
        return {400, AuthError(400, "INVALID_REFRESH_TOKEN"), false};
    }
    std::string uid = it->second;
    std::string idToken = Issue(uid, now);
    Node reply = Node::object();
    reply["access_token"] = idToken;
    reply["expires_in"] = std::to_string(TokenLifetimeMs / 1000);
    reply["token_type"] = "Bearer";
    // The refresh token is handed back unchanged and stays valid for further refreshes.
    reply["refresh_token"] = refresh;
    reply["id_token"] = idToken;
    reply["user_id"] = uid;
    reply["project_id"] = "keelwright-local";
    return {200, reply.dump(), true};
}

AuthReply AuthService::Lookup(const std::string& body, int64_t now) {
    auto object = ParseObject(body);
    if (!object) return {400, AuthError(400, "INVALID_JSON"), false};
    std::string token = StringField(*object, "idToken");
    if (token.empty()) return {400, AuthError(400, "MISSING_ID_TOKEN"), false};
    auto holder = Identify(token, now);
    if (!holder) return {400, AuthError(400, "INVALID_ID_TOKEN"), false};
    std::string uid = (*holder)["uid"].get<std::string>();
    // at() finds the account because Identify has just checked that it exists.
    const Account& account = _accounts.at(uid);
    Node user = Node::object();
    user["localId"] = uid;
    user["lastLoginAt"] = std::to_string(account.lastLoginAt);
    user["createdAt"] = std::to_string(account.createdAt);
    user["providerUserInfo"] = Node::array();
    Node reply = Node::object();
    reply["kind"] = "identitytoolkit#GetAccountInfoResponse";
    reply["users"] = Node::array({user});
    return {200, reply.dump(), false};
}

std::optional<Node> AuthService::Identify(const std::string& idToken, int64_t now) const {
    if (idToken.empty()) return std::nullopt;
    auto it = _idTokens.find(Digest(idToken));
    // A token is valid up to, but not including, expiresAt, matching the sweep's comparison.
    if (it == _idTokens.end() || now >= it->second.expiresAt || !_accounts.count(it->second.uid)) return std::nullopt;
    Node auth = Node::object();
    auth["uid"] = it->second.uid;
    auth["provider"] = "anonymous";
    Node token = Node::object();
    token["sub"] = it->second.uid;
    // The claims are in whole seconds: 5,999 ms becomes 5.
    token["iat"] = it->second.issuedAt / 1000;
    token["exp"] = it->second.expiresAt / 1000;
    token["firebase"] = Node{{"sign_in_provider", "anonymous"}, {"identities", Node::object()}};
    auth["token"] = std::move(token);
    return auth;
}

// Only digests are written, yet clients' tokens still work after a Load, since lookups compare
// digests.
Node AuthService::Save() const {
    Node state = Node::object();
    Node accounts = Node::object();
    for (const auto& [uid, account] : _accounts) accounts[uid] = {{"createdAt", account.createdAt}, {"lastLoginAt", account.lastLoginAt}};
    Node refresh = Node::object();
    for (const auto& [digest, uid] : _refresh) refresh[digest] = uid;
    Node idTokens = Node::object();
    for (const auto& [digest, holder] : _idTokens) {
        idTokens[digest] = {{"uid", holder.uid}, {"issuedAt", holder.issuedAt}, {"expiresAt", holder.expiresAt}};
    }
    state["accounts"] = std::move(accounts);
    state["refreshTokens"] = std::move(refresh);
    state["idTokens"] = std::move(idTokens);
    return state;
}

// Replaces the state rather than merging into it. Everything is read into local maps first, so a
// missing key or wrong type throws before the members are touched and the current state survives a
// failed load.
bool AuthService::Load(const Node& state, std::string& error) {
    try {
        std::map<std::string, Account> accounts;
        std::unordered_map<std::string, std::string> refresh;
        std::unordered_map<std::string, IdToken> idTokens;
        for (auto it = state.at("accounts").begin(); it != state.at("accounts").end(); ++it) {
            accounts[it.key()] = {it->at("createdAt").get<int64_t>(), it->at("lastLoginAt").get<int64_t>()};
        }
        for (auto it = state.at("refreshTokens").begin(); it != state.at("refreshTokens").end(); ++it) {
            refresh[it.key()] = it->get<std::string>();
        }
        for (auto it = state.at("idTokens").begin(); it != state.at("idTokens").end(); ++it) {
            idTokens[it.key()] = {it->at("uid").get<std::string>(), it->at("issuedAt").get<int64_t>(),
                                  it->at("expiresAt").get<int64_t>()};
        }
        _accounts = std::move(accounts);
        _refresh = std::move(refresh);
        _idTokens = std::move(idTokens);
        return true;
    } catch (const std::exception& e) {
        error = std::string("the sign-in accounts cannot be read: ") + e.what();
        return false;
    }
}

}  // namespace keelwright::cloud
