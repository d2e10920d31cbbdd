/*
 * Lets tests send requests straight to a CloudService's handler, without a network, under rules
 * given as text and a clock they set by hand.
 */
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "CloudService.h"

namespace keelwright::cloud::test {

// A service on a hand-set clock.
struct ServiceFixture {
    // The clock function reads the member through this on each call, so a changed clock takes
    // effect at once; the fixture must therefore stay where it was built.
    explicit ServiceFixture(const std::string& rulesText)
        : service(LoadRules(rulesText), CloudOptions{}, [this] { return clock; }) {}

    static SecurityRules LoadRules(const std::string& text) {
        std::string error;
        auto rules = SecurityRules::Load(text, error);
        EXPECT_TRUE(rules) << error;
        // EXPECT_TRUE records the failure but does not stop, so empty rules are loaded to keep the
        // dereference below valid.
        if (!rules) rules = SecurityRules::Load(R"({"rules":{}})", error);
        return std::move(*rules);
    }

    HttpResponse Call(const std::string& method, const std::string& target, const std::string& body = {},
                      const std::string& contentType = "application/json") {
        return service.Handle({method, target, body, contentType});
    }

    struct Account {
        std::string uid, idToken, refreshToken;
    };

    Account SignUp() {
        auto reply = Call("POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k", R"({"returnSecureToken":true})");
        EXPECT_EQ(reply.status, 200) << reply.body;
        auto json = Node::parse(reply.body);
        return {json.value("localId", ""), json.value("idToken", ""), json.value("refreshToken", "")};
    }

    int64_t clock = 1'790'000'000'000;  // Unix milliseconds
    CloudService service;
};

std::string ReadFile(const std::string& path);

}  // namespace keelwright::cloud::test
