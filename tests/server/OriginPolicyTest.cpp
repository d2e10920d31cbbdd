/*
 * Checks which Origin values ServerOptions lets through, and which page names its command line
 * accepts into that list.
 */
#include <gtest/gtest.h>

#include "ServerOptions.h"

namespace keelwright {
namespace {

// Which pages' browsers may open a socket: programs (no Origin) and loopback pages always, other
// pages only when named with --allow-origin, compared without regard to letter case.
TEST(OriginPolicy, LoopbackPagesAndNamedOnesOnly) {
    const std::vector<std::string> allowed = {"https://play.keelwright.example", "http://lan-box:8000"};
    const struct {
        const char* origin;
        bool ok;
    } cases[] = {
        {"", true},
        {"http://127.0.0.1:41234", true},
        {"http://127.9.8.7", true},
        {"https://localhost:8443", true},
        {"http://[::1]:9000", true},
        {"HTTPS://Play.KeelWright.example", true},
        {"http://lan-box:8000", true},
        {"http://lan-box:8001", false},
        {"http://play.keelwright.example", false},      // the scheme is part of the page
        {"https://play.keelwright.example.evil", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://127.0.0.256", false},
        {"http://localhost.evil.example", false},
        {"http://[::1].evil", false},
        {"null", false},
        {"file://", false},
        {"chrome-extension://abc", false},
        {"http://127.0.0.1/path", false},
        {"http://127.0.0.1\r\nX: y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(ServerOptions::OriginAllowed(c.origin, allowed), c.ok);
    }
    // The same page passed above because it was named; with an empty list it is refused.
    EXPECT_FALSE(ServerOptions::OriginAllowed("https://play.keelwright.example", {}));
}

TEST(OriginPolicy, TheCommandLineTakesPagesOnly) {
    // The option may be repeated, and the pages are kept in the order given.
    const ServerOptions two = ServerOptions::Parse({"--allow-origin", "https://a.example", "--allow-origin", "http://b:81"});
    ASSERT_EQ(two.error, "");
    EXPECT_EQ(two.settings.allowedOrigins, (std::vector<std::string>{"https://a.example", "http://b:81"}));
    EXPECT_TRUE(ServerOptions::Parse({}).settings.allowedOrigins.empty());
    // In turn: no scheme, a scheme other than http(s), a path after the host, and a wildcard,
    // which is not supported.
    for (const char* bad : {"a.example", "ftp://a.example", "https://a.example/game", "*"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ServerOptions::Parse({"--allow-origin", bad}).error, "--allow-origin takes http(s)://HOST[:PORT]");
    }
}

}  // namespace
}  // namespace keelwright
