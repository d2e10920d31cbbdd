#include "CloudTestSupport.h"
#include "Cors.h"

namespace keelwright::cloud::test {

namespace {

std::string Header(const HttpResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return "<none>";
}

constexpr const char* Rules = R"({"rules": {".read": true, ".write": "auth != null"}})";

// A page on another origin reads every answer: successes, refusals by the rules, bad paths.
TEST(CloudCors, EveryAnswerAllowsAnyOrigin) {
    ServiceFixture f(Rules);
    for (const auto& [method, target, status] : {std::tuple{"GET", "/a.json", 200}, {"PUT", "/a.json", 401},
                                                 {"GET", "/nothing", 404}, {"GET", "nope", 400}}) {
        SCOPED_TRACE(target);
        const HttpResponse r = f.Call(method, target, method == std::string("PUT") ? "1" : "");
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(Header(r, "Access-Control-Allow-Origin"), "*");
    }
}

TEST(CloudCors, APreflightNamesTheMethodsAndEchoesOnlyPlainHeaderNames) {
    ServiceFixture f(Rules);
    HttpRequest preflight{"OPTIONS", "/rooms/ABC.json?auth=secret", "", "", "PUT", "content-type, x-firebase-client"};
    const HttpResponse r = f.service.Handle(preflight);
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(Header(r, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(Header(r, "Access-Control-Allow-Methods"), "GET, PUT, POST, PATCH, DELETE, OPTIONS");
    EXPECT_EQ(Header(r, "Access-Control-Allow-Headers"), "content-type, x-firebase-client");
    EXPECT_EQ(Header(r, "Access-Control-Max-Age"), "3600");
    // A preflight changes nothing and needs no sign-in.
    EXPECT_EQ(f.Call("GET", "/rooms.json").body, "null");

    // Anything but header names is not repeated into the answer's headers.
    for (const char* asked : {"content-type\r\nSet-Cookie: x=1", "a:b", ""}) {
        SCOPED_TRACE(asked);
        preflight.accessControlRequestHeaders = asked;
        EXPECT_EQ(Header(f.service.Handle(preflight), "Access-Control-Allow-Headers"), "Content-Type, Authorization");
    }
    // An OPTIONS that names no method to come is no preflight: refused as before, readable by the page.
    const HttpResponse plain = f.Call("OPTIONS", "/a.json");
    EXPECT_EQ(plain.status, 405);
    EXPECT_EQ(Header(plain, "Access-Control-Allow-Origin"), "*");
}

}  // namespace

}  // namespace keelwright::cloud::test
