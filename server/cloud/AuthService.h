#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "DataTree.h"

namespace keelwright::cloud {

struct AuthReply {
    int status = 200;
    std::string body;
    bool changed = false;  // accounts or tokens changed (worth saving)
};

// Anonymous accounts as the sign-in service keeps them: sign-up gives an account with an ID
// token (valid one hour) and a refresh token (valid until the account goes); a refresh gives a
// new ID token for the same account. Tokens are random and opaque.
class AuthService {
public:
    static constexpr int64_t TokenLifetimeMs = 3'600'000;

    AuthReply SignUp(const std::string& body, int64_t now);
    // Accepts the form-encoded body the service takes (and its JSON form).
    AuthReply Refresh(const std::string& body, const std::string& contentType, int64_t now);
    AuthReply Lookup(const std::string& body, int64_t now);

    // The rules' `auth` for an ID token: {"uid":..., "provider":"anonymous", "token":{...}}, or
    // nullopt when the token is unknown or expired.
    std::optional<Node> Identify(const std::string& idToken, int64_t now) const;

    Node Save() const;
    bool Load(const Node& state, std::string& error);

    std::size_t AccountCount() const { return _accounts.size(); }

private:
    struct Account {
        int64_t createdAt = 0;
        int64_t lastLoginAt = 0;
    };
    struct IdToken {
        std::string uid;
        int64_t issuedAt = 0;
        int64_t expiresAt = 0;
    };

    std::string Issue(const std::string& uid, int64_t now);
    void DropExpired(int64_t now);

    std::map<std::string, Account> _accounts;                   // uid -> account
    // Tokens are looked up by their SHA-256 digest, so neither memory dumps nor the data file
    // hold a usable token.
    std::unordered_map<std::string, std::string> _refresh;      // digest of refresh token -> uid
    std::unordered_map<std::string, IdToken> _idTokens;         // digest of ID token -> holder
    int64_t _nextSweep = 0;
};

// The service's error reply: {"error":{"code":400,"message":MESSAGE,"errors":[...],"status":...}}.
std::string AuthError(int code, const std::string& message);

}  // namespace keelwright::cloud
