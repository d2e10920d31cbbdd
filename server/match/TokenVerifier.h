#pragma once

#include <functional>
#include <string>

namespace keelwright {

// The answer of the sign-in service about one ID token.
struct TokenCheck {
    enum class Status { Valid, Invalid, Unavailable };
    Status status = Status::Unavailable;
    std::string accountId;  // set when valid
};

// Checks ID tokens with the sign-in service. `done` is called exactly once, on the server's thread.
class ITokenVerifier {
public:
    virtual ~ITokenVerifier() = default;
    virtual void Verify(const std::string& idToken, std::function<void(TokenCheck)> done) = 0;
};

}  // namespace keelwright
