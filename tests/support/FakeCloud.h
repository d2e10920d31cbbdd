#pragma once

// The cloud as the network tests meet it: a connection over HTTP replies the test writes
// (ScriptedHttp), its preferences kept in memory, either signed in already or signing up on the
// script's first answer.
#include <map>
#include <memory>
#include <string>

#include "network/FirebaseConnection.h"
#include "network/ScriptedHttp.h"

namespace keelwright::test {

struct FakeCloud {
    static constexpr const char* DatabaseUrl = "https://kw.firebaseio.com";

    ScriptedHttp http;
    std::map<std::string, std::string> prefs;
    std::unique_ptr<FirebaseConnection> connection;

    // A connection signed in as `uid` with `token`, without a request.
    FirebaseConnection& SignedIn(const std::string& uid = "uid", const std::string& token = "token",
                                 const std::string& apiKey = "k") {
        Connect(apiKey, CloudPreferences{});
        connection->Accept(uid, token, "");
        return *connection;
    }

    // A signed-out connection whose sign-up the script answers with user "u1" and `idToken`; every
    // other request fails with 500 until the test scripts more.
    FirebaseConnection& SigningUp(const std::string& idToken, const std::string& apiKey = "key") {
        http.script = [idToken](const CloudRequest& r) -> std::optional<ScriptedReply> {
            if (r.url.find("signUp") != std::string::npos)
                return ScriptedReply{200, R"({"localId":"u1","idToken":")" + idToken + R"(","refreshToken":"r1"})"};
            return ScriptedReply{500, ""};
        };
        CloudPreferences p;
        p.get = [this](std::string_view k) { return prefs[std::string(k)]; };
        p.setAndFlush = [this](std::string_view k, std::string_view v) { prefs[std::string(k)] = v; };
        Connect(apiKey, std::move(p));
        return *connection;
    }

private:
    void Connect(const std::string& apiKey, CloudPreferences preferences) {
        connection = std::make_unique<FirebaseConnection>(FirebaseConnection::Config{apiKey, DatabaseUrl},
                                                          CloudEndpoints::For(DatabaseUrl, nullptr, nullptr), http,
                                                          std::move(preferences));
    }
};

}  // namespace keelwright::test
