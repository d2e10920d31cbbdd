/*
 * Runs a FirebaseConnection against scripted HTTP replies and a manual clock, so sign-in, token
 * renewal, body limits and timeouts are checked without a network or real waiting. The fixture
 * keeps the preferences in a map; a test sets http.script, starts a routine, and Run alternates
 * ticks with small clock steps until the reply callback has fired. The recorded requests then show
 * what was sent and in which order. The script has to be in place before the routine starts,
 * because a request can go out at once. The plain TESTs at the end call static parsing and
 * settings functions and need no fixture.
 */
#include <map>

#include <gtest/gtest.h>

#include "ScriptedHttp.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "network/FirebaseConnection.h"

namespace keelwright::test {
namespace {

using Reply = FirebaseConnection::Reply;

// A record that keeps the text it was read from.
struct Record {
    std::string s;
    std::string raw;
};
// A field of the wrong type makes r.Ok() false, and the record is then refused. A missing s is
// accepted: the child {"x":{"y":1}} further down still counts as a record.
bool ReadPayload(const Json& j, Record& out) {
    StrictJson r(j);
    r.Str("s", out.s);
    // The text is written again from the parsed value, so an expected raw string has to be in the
    // compact form that dump() produces.
    out.raw = j.dump();
    return r.Ok();
}

// The two endpoints name the same things differently: sign-up answers with localId and idToken,
// renewal with user_id and id_token. A reply in the wrong style would lack the fields the
// connection looks for.
const char* SignUpReply = R"({"localId":"uid-1","idToken":"token-1","refreshToken":"refresh-1","expiresIn":"3600"})";
const char* RefreshReply = R"({"user_id":"uid-0","id_token":"token-0","refresh_token":"refresh-0b"})";

struct ConnectionFixture : ::testing::Test {
    ConnectionFixture() { Make("https://kw-test.firebaseio.com"); }

    // Replaces the connection but leaves prefs, http and the clock as they are, which lets a test
    // act like a restarted game that finds its stored refresh token again.
    void Make(const std::string& url) {
        CloudPreferences p;
        // Looking up a missing key with [] inserts an empty entry, so a test cannot expect prefs
        // to stay empty once the connection has asked for its refresh token.
        p.get = [this](std::string_view k) { return prefs[std::string(k)]; };
        p.setAndFlush = [this](std::string_view k, std::string_view v) { prefs[std::string(k)] = v; };
        connection = std::make_unique<FirebaseConnection>(FirebaseConnection::Config{"key-1", url},
                                                          CloudEndpoints::For(url, nullptr, nullptr), http, p);
    }

    // Runs `frames` ticks of `step` seconds.
    void Run(int frames = 10, double step = 0.02) {
        // Each tick runs before the clock moves, so the first one still sees the starting time.
        // The defaults cover 10 x 0.02 = 0.2 seconds.
        for (int i = 0; i < frames; ++i) {
            connection->Routines().Tick();
            time.clock.Advance(step);
        }
    }

    // An empty result means the callback never ran within the ten ticks, which differs from a
    // reply with Status 0. The callback writes to a local variable, so the script must answer
    // within those ticks.
    std::optional<Reply> Get(const std::string& path) {
        std::optional<Reply> reply;
        connection->Routines().Start(
            connection->Database("GET", path, std::nullopt, [&](const Reply& r) { reply = r; }));
        Run();
        return reply;
    }

    // Members are destroyed in reverse order: the connection goes first, while the clock, http and
    // prefs it works with still exist.
    ScopedManualClock time;
    ScriptedHttp http;
    std::map<std::string, std::string> prefs;
    std::unique_ptr<FirebaseConnection> connection;
};

// The token is percent-encoded, a/b+c becoming a%2Fb%2Bc, while the path and the extra query are
// inserted as given.
TEST_F(ConnectionFixture, DatabaseUrlsIgnoreTrailingSlashesOfTheSettings) {
    connection->Accept("uid", "a/b+c", "");
    const std::string plain = connection->DatabaseUrl("rooms/ABC", "&x=1");
    EXPECT_EQ(plain, "https://kw-test.firebaseio.com/keelwright/v1/rooms/ABC.json?auth=a%2Fb%2Bc&x=1");
    Make("https://kw-test.firebaseio.com///");
    connection->Accept("uid", "a/b+c", "");
    EXPECT_EQ(connection->DatabaseUrl("rooms/ABC", "&x=1"), plain);
}

TEST_F(ConnectionFixture, ValidTokenSendsAtOnceAndAnExpiredOneIsRenewedFirst) {
    connection->Accept("uid-0", "token-0", "");
    prefs[std::string(FirebaseConnection::RefreshKey)] = "stored+refresh";
    ASSERT_TRUE(Get("rooms/A"));
    EXPECT_EQ(http.requests.size(), 1u);
    EXPECT_EQ(http.Count("securetoken"), 0);

    // Moves past the time for which the accepted token is still used, so the next database call
    // has to renew it first.
    time.clock.Advance(3200);
    http.script = [](const CloudRequest& r) -> std::optional<ScriptedReply> {
        if (r.url.find("securetoken") != std::string::npos) return ScriptedReply{200, RefreshReply};
        return ScriptedReply{200, "null"};
    };
    ASSERT_TRUE(Get("rooms/A"));
    // In order: the earlier database call, the renewal, then the database call that waited for it.
    ASSERT_EQ(http.requests.size(), 3u);
    const CloudRequest& refresh = http.requests[1];
    EXPECT_EQ(refresh.method, "POST");
    EXPECT_EQ(refresh.url, "https://securetoken.googleapis.com/v1/token?key=key-1");
    // The plus sign must travel as %2B, since a bare + in a form body is read as a space and the
    // token would no longer match.
    EXPECT_EQ(refresh.body, "grant_type=refresh_token&refresh_token=stored%2Brefresh");
    EXPECT_EQ(refresh.contentType, "application/x-www-form-urlencoded");
    EXPECT_NE(http.requests[2].url.find("auth=token-0"), std::string::npos);
    // The renewal reply brings a new refresh token, which has to replace the stored one for the
    // next start.
    EXPECT_EQ(prefs[std::string(FirebaseConnection::RefreshKey)], "refresh-0b");
}

TEST_F(ConnectionFixture, TwoCallersShareOneSignIn) {
    // Returning nullopt leaves the call pending, which holds the sign-in open long enough for the
    // second caller to arrive.
    http.script = [](const CloudRequest& r) -> std::optional<ScriptedReply> {
        if (r.url.find("accounts:signUp") != std::string::npos) return std::nullopt;  // answered below
        return ScriptedReply{200, "null"};
    };
    int ended = 0;
    auto first = connection->Routines().Start(connection->EnsureUser());
    auto second = connection->Routines().Start(connection->EnsureUser());
    Run(3);
    ASSERT_EQ(http.Count("accounts:signUp"), 1);
    EXPECT_TRUE(connection->SigningIn());
    EXPECT_EQ(http.requests[0].body, R"({"returnSecureToken":true})");
    EXPECT_EQ(http.requests[0].contentType, "application/json");
    // The pending call is completed by hand. No tick runs between these three assignments, so the
    // connection sees the finished reply as a whole in the next Run.
    http.calls[0]->done = true;
    http.calls[0]->status = 200;
    http.calls[0]->body = SignUpReply;
    Run(5);
    // Done() counts as 0 or 1, so a sum of 2 means both waiting routines ended on the single
    // reply.
    ended = first->Done() + second->Done();
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(http.Count("accounts:signUp"), 1);
    EXPECT_EQ(connection->User(), "uid-1");
    EXPECT_EQ(connection->IdToken(), "token-1");
    EXPECT_FALSE(connection->SigningIn());
    EXPECT_EQ(prefs[std::string(FirebaseConnection::RefreshKey)], "refresh-1");
}

// A 400 means the refresh token itself is refused, so a new account is the only way on. A 503 may
// pass, so the old token stays stored and no sign-up is sent; otherwise a short outage would cost
// the player the account.
TEST_F(ConnectionFixture, RefreshRefusedWith400SignsUpAnewButA503LeavesNoAccount) {
    struct Case {
        int64_t status;
        int signUps;
        std::string user;
        std::string stored;
    };
    for (const Case& c : {Case{400, 1, "uid-1", "refresh-1"}, Case{503, 0, "", "old-refresh"}}) {
        SCOPED_TRACE(c.status);
        // The request counts below are per case, so the previous case's requests have to go first.
        http.requests.clear();
        Make("https://kw-test.firebaseio.com");
        prefs[std::string(FirebaseConnection::RefreshKey)] = "old-refresh";
        http.script = [&](const CloudRequest& r) -> std::optional<ScriptedReply> {
            if (r.url.find("securetoken") != std::string::npos) return ScriptedReply{c.status, "{}"};
            return ScriptedReply{200, SignUpReply};
        };
        const auto reply = Get("rooms/A");
        ASSERT_TRUE(reply);
        EXPECT_EQ(http.Count("accounts:signUp"), c.signUps);
        EXPECT_EQ(connection->User(), c.user);
        EXPECT_EQ(prefs[std::string(FirebaseConnection::RefreshKey)], c.stored);
        if (c.user.empty()) {
            EXPECT_EQ(reply->Status, 0);  // nothing was sent to the database
            EXPECT_EQ(http.Count("/keelwright/v1/"), 0);
        }
    }
}

// The bodies lack the user id, lack the id token, are not JSON, and are JSON null. All arrive with
// status 200, so the status alone must not count as a sign-in.
TEST_F(ConnectionFixture, SignInRepliesWithoutAnIdOrATokenChangeNothing) {
    for (const char* body :
         {R"({"idToken":"t","refreshToken":"r"})", R"({"localId":"u","refreshToken":"r"})", "not json", "null"}) {
        SCOPED_TRACE(body);
        Make("https://kw-test.firebaseio.com");
        prefs.clear();
        http.script = [&](const CloudRequest&) { return ScriptedReply{200, body}; };
        Run(0);
        connection->Routines().Start(connection->EnsureUser());
        Run();
        EXPECT_EQ(connection->User(), "");
        EXPECT_EQ(connection->IdToken(), "");
        EXPECT_TRUE(prefs.empty() || prefs[std::string(FirebaseConnection::RefreshKey)].empty());
    }
}

TEST_F(ConnectionFixture, OverLongTokensAreRefusedAndAStoredOneIsDroppedUnsent) {
    // One character past the limit, so this checks the boundary itself.
    const std::string huge(FirebaseConnection::TokenBytes + 1, 'r');
    const std::string key(FirebaseConnection::RefreshKey);
    for (const char* field : {"refreshToken", "idToken"}) {
        SCOPED_TRACE(field);
        prefs.clear();
        Make("https://kw-test.firebaseio.com");
        Json reply = Json::parse(SignUpReply);
        // Only one field is too long and the rest of the reply is valid; the whole sign-in is
        // still refused, with neither a user nor a refresh token kept.
        reply[field] = huge;
        http.script = [&](const CloudRequest&) { return ScriptedReply{200, reply.dump()}; };
        connection->Routines().Start(connection->EnsureUser());
        Run();
        EXPECT_EQ(connection->User(), "");
        EXPECT_TRUE(prefs[key].empty());
    }
    // One stored by an older build: never sent again, replaced by a new account's.
    prefs[key] = huge;
    Make("https://kw-test.firebaseio.com");
    http.requests.clear();
    http.script = [](const CloudRequest&) { return ScriptedReply{200, SignUpReply}; };
    connection->Routines().Start(connection->EnsureUser());
    Run();
    // No renewal is attempted with the oversized token; the connection goes straight to sign-up.
    EXPECT_EQ(http.Count("securetoken"), 0);
    EXPECT_EQ(connection->User(), "uid-1");
    EXPECT_EQ(prefs[key], "refresh-1");
}

TEST_F(ConnectionFixture, AReplyBodyOverTheBoundOfItsKindFailsAsANetworkError) {
    // A sign-in reply padded past its bound signs nobody in.
    Json padded = Json::parse(SignUpReply);
    // The padding alone is as long as the bound, so the complete reply is certain to exceed it
    // although its id and tokens are valid.
    padded["padding"] = std::string(FirebaseConnection::SignInBodyBytes, ' ');
    http.script = [&](const CloudRequest&) { return ScriptedReply{200, padded.dump()}; };
    connection->Routines().Start(connection->EnsureUser());
    Run();
    EXPECT_EQ(connection->User(), "");
    ASSERT_FALSE(http.requests.empty());
    EXPECT_EQ(http.requests.back().maxBodyBytes, FirebaseConnection::SignInBodyBytes);

    // With its two quotes the text is DefaultBodyBytes + 2 long: valid JSON, just over the bound.
    const std::string big = "\"" + std::string(FirebaseConnection::DefaultBodyBytes, 'a') + "\"";
    http.script = [&](const CloudRequest& r) {
        // Sign-up has to get its small valid reply here, or Get would stop before the database
        // request under test.
        return ScriptedReply{200, r.url.find("signUp") != std::string::npos ? std::string(SignUpReply) : big};
    };
    const auto reply = Get("rooms/A");
    ASSERT_TRUE(reply);
    // The 200 is replaced by 0 and the body dropped, so a caller cannot take a cut-off body for
    // data.
    EXPECT_EQ(reply->Status, 0);
    EXPECT_TRUE(reply->Body.empty());
    EXPECT_EQ(http.requests.back().maxBodyBytes, FirebaseConnection::DefaultBodyBytes);
}

TEST_F(ConnectionFixture, AnUnansweredRequestEndsAfterEightSecondsWithStatusZero) {
    http.script = [](const CloudRequest&) { return std::nullopt; };
    std::optional<Reply> reply;
    connection->Routines().Start(connection->Request("https://unreachable.invalid/", "GET", std::nullopt,
                                                     "application/json", [&](const Reply& r) { reply = r; }));
    // Start runs the routine up to its first wait, so the request is recorded before any tick.
    ASSERT_EQ(http.requests.size(), 1u);
    EXPECT_FLOAT_EQ(http.requests[0].timeoutSeconds, 8.0f);
    EXPECT_FALSE(http.requests[0].hasBody);
    // The clock reaches 79 x 0.1 = 7.9 seconds, still inside the limit. The next three ticks run
    // at about 7.9, 8.0 and 8.1, so the last is past 8 whatever the rounding.
    Run(79, 0.1);
    EXPECT_FALSE(reply);
    Run(3, 0.1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 0);
    EXPECT_FALSE(reply->Ok());
    EXPECT_TRUE(http.calls[0]->cancelled);
}

TEST(FirebaseConnectionJson, ReadAndRecords) {
    EXPECT_FALSE(FirebaseConnection::Read<Record>("null"));
    EXPECT_FALSE(FirebaseConnection::Read<Record>(""));
    EXPECT_FALSE(FirebaseConnection::Read<Record>("{\"s\":"));
    EXPECT_TRUE(FirebaseConnection::Records<Record>("null").empty());
    EXPECT_TRUE(FirebaseConnection::Records<Record>("").empty());
    // Records come from the children of an object; an array gives none, even if its elements would
    // be readable.
    EXPECT_TRUE(FirebaseConnection::Records<Record>("[{\"s\":\"a\"}]").empty());

    const std::string text = R"({"A":{"x":{"y":1}},"B":5,"C":{"s":"}{"}})";
    const auto records = FirebaseConnection::Records<Record>(text);
    // A and C are kept, while B is the number 5 and not an object, so it is skipped.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].raw, R"({"x":{"y":1}})");  // the nested object intact
    EXPECT_EQ(records[1].s, "}{");                   // braces inside a string untouched

    // A child the reader refuses is skipped; the others still come.
    const auto mixed = FirebaseConnection::Records<Record>(R"({"a":{"s":1},"b":{"s":"ok"},"c":{"s":"\"}"}})");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].s, "ok");
    EXPECT_EQ(mixed[1].s, "\"}");

    // Nesting deeper than the reader allows is refused, not parsed recursively.
    EXPECT_FALSE(FirebaseConnection::Read<Record>(std::string(100, '[') + std::string(100, ']')));
}

// Each refused text breaks one condition: a blank key, http, no scheme, no database, JSON null and
// broken JSON. Absent settings are refused as well.
TEST(FirebaseConnectionSettings, OnlyAKeyAndAnHttpsDatabaseMakeAConnection) {
    EXPECT_TRUE(
        FirebaseConnection::ReadSettings(std::string(R"({"apiKey":"k","databaseURL":"https://p.firebaseio.com"})")));
    for (const char* text : {R"({"apiKey":" ","databaseURL":"https://p.firebaseio.com"})",
                             R"({"apiKey":"k","databaseURL":"http://p.firebaseio.com"})",
                             R"({"apiKey":"k","databaseURL":"p.firebaseio.com"})", R"({"apiKey":"k"})", "null", "{"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FirebaseConnection::ReadSettings(std::string(text)));
    }
    EXPECT_FALSE(FirebaseConnection::ReadSettings(std::nullopt));
}

TEST(FirebaseConnectionSettings, EmulatorHostsMustBeLocal) {
    const auto local = CloudEndpoints::For("https://kw-game.firebaseio.com/", "127.0.0.1:9000", "192.168.1.20:9099");
    EXPECT_EQ(local.database, "http://127.0.0.1:9000");
    // An emulator address no longer contains the project name, so it is taken from the first label
    // of the database host and sent as ns. The trailing & lets further parameters follow directly.
    EXPECT_EQ(local.databaseQuery, "ns=kw-game&");
    EXPECT_EQ(local.signUp, "http://192.168.1.20:9099/identitytoolkit.googleapis.com/v1/accounts:signUp");
    EXPECT_EQ(local.refresh, "http://192.168.1.20:9099/securetoken.googleapis.com/v1/token");

    std::vector<std::string> lines;
    // The sink writes to a local vector, so the previous one is put back before the test goes on.
    auto previous = Log::SetSink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
    const auto remote = CloudEndpoints::For("https://kw-game.firebaseio.com", "8.8.8.8:9000", "example.com:80");
    Log::SetSink(previous);
    EXPECT_EQ(remote.database, "https://kw-game.firebaseio.com");
    EXPECT_EQ(remote.databaseQuery, "");
    EXPECT_EQ(remote.signUp, "https://identitytoolkit.googleapis.com/v1/accounts:signUp");
    // One line for each refused host; both endpoints then keep their public addresses.
    EXPECT_EQ(lines.size(), 2u);
    // In turn: no port, port 0, a port above 65535, a port that is not a number, and a user part
    // before the host.
    for (const char* bad : {"127.0.0.1", "127.0.0.1:0", "127.0.0.1:70000", "10.0.0.1:x", "user@127.0.0.1:1"})
        EXPECT_FALSE(CloudEndpoints::AcceptableEmulator(bad)) << bad;
    EXPECT_TRUE(CloudEndpoints::AcceptableEmulator("localhost:9000"));
}

}  // namespace
}  // namespace keelwright::test
