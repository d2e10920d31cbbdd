#include <fstream>
#include <sstream>

#include "CloudTestSupport.h"

namespace keelwright::cloud::test {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

constexpr const char* OpenRules = R"({
  // comments are allowed, as the hosted service allows them
  "rules": { ".read": true, ".write": true, "scores": { ".indexOn": ["points", ".value"] } }
})";

struct RestCase {
    const char* method;
    const char* target;
    const char* body;
    int status;
    const char* reply;  // exact reply text; nullptr: not checked
};

// Each case runs on the state the previous ones left.
TEST(CloudRest, RequestsAnswerAsTheServiceDoes) {
    ServiceFixture f(OpenRules);
    const RestCase cases[] = {
        {"GET", "/a.json", "", 200, "null"},
        {"PUT", "/a/b.json", R"({"x":1,"gone":null,"empty":{}})", 200, R"({"x":1})"},
        {"GET", "/a.json", "", 200, R"({"b":{"x":1}})"},
        {"PATCH", "/a/b.json", R"({"y":"two","deep/er":true})", 200, R"({"deep/er":true,"y":"two"})"},
        {"GET", "/a/b.json", "", 200, R"({"deep":{"er":true},"x":1,"y":"two"})"},
        {"PATCH", "/a/b.json", R"({"x":null})", 200, R"({"x":null})"},
        {"GET", "/a/b/x.json", "", 200, "null"},
        {"PUT", "/a/b/deep/er.json", "null", 200, "null"},
        {"GET", "/a/b.json", "", 200, R"({"y":"two"})"},
        {"PUT", "/a/b/y.json", "{}", 200, "null"},  // an empty object is no value: the whole branch goes
        {"GET", "/a.json", "", 200, "null"},
        {"PUT", "/list.json", "[10,null,30]", 200, "[10,null,30]"},
        {"GET", "/list/2.json", "", 200, "30"},
        {"PUT", "/x.json?print=silent", "5", 204, ""},
        {"GET", "/x.json?print=silent", "", 204, ""},
        {"DELETE", "/x.json", "", 200, "null"},
        {"DELETE", "/never/was.json", "", 200, "null"},
        {"GET", "/.json?shallow=true", "", 200, R"({"list":true})"},
        {"PUT", "/t.json", R"({".sv":"timestamp"})", 200, "1790000000000"},
        {"PUT", "/a.json?ns=other", "1", 200, "1"},
        {"GET", "/a.json", "", 200, "null"},  // namespaces are separate trees
        {"GET", "/a.json?ns=other", "", 200, "1"},
        // Refusals leave everything as it was.
        {"PUT", "/bad.json", "{not json", 400, R"({"error":"Invalid data; couldn't parse JSON object, array, or value."})"},
        {"PUT", "/bad.json", "", 400, nullptr},
        {"PUT", "/bad.json", R"({"a.b":1})", 400, nullptr},
        {"PUT", "/bad.json", R"({"a":{"$b":1}})", 400, nullptr},
        {"PATCH", "/bad.json", "[1]", 400, nullptr},
        {"PATCH", "/bad.json", R"({"a":1,"a/b":2})", 400, nullptr},
        {"PUT", "/bad$.json", "1", 400, R"({"error":"Invalid path: Invalid token in path"})"},
        {"PUT", "/a/../t.json", "1", 400, nullptr},
        {"PUT", "/a/%2E%2E/t.json", "1", 400, nullptr},
        {"PUT", "/a%2Ft.json", "1", 400, nullptr},
        {"PUT", "/a%zz.json", "1", 400, nullptr},
        {"PUT", "/a%00.json", "1", 400, nullptr},
        {"PUT", "/a%FF%FE.json", "1", 400, nullptr},  // keys are UTF-8
        {"PUT", "/caf%C3%A9.json", "1", 200, "1"},
        {"DELETE", "/caf%C3%A9.json", "", 200, "null"},
        {"PUT", "/a.json?ns=no/slash", "1", 400, nullptr},
        {"GET", "/scores.json?limitToFirst=1", "", 400,
         R"({"error":"orderBy must be defined when other query parameters are defined"})"},
        {"GET", "/scores.json?orderBy=%22name%22", "", 400,
         R"({"error":"Index not defined, add \".indexOn\": \"name\", for path \"/scores\", to the rules"})"},
        {"GET", "/scores.json?orderBy=name", "", 400, nullptr},  // not JSON-quoted
        {"GET", "/scores.json?orderBy=%22%24key%22&startAt=5", "", 400, nullptr},
        {"GET", "/scores.json?orderBy=%22points%22&startAt=%7B%7D", "", 400, nullptr},
        {"GET", "/scores.json?orderBy=%22points%22&limitToFirst=-1", "", 400, nullptr},
        {"GET", "/scores.json?orderBy=%22points%22&limitToFirst=1&limitToLast=1", "", 400, nullptr},
        {"OPTIONS", "/a.json", "", 405, nullptr},
        {"GET", "/not-a-database-path", "", 404, nullptr},
        {"GET", "http://elsewhere/a.json", "", 400, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.body);
        auto reply = f.Call(c.method, c.target, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        if (c.reply) {
            EXPECT_EQ(reply.body, c.reply);
        }
        if (c.status >= 400) {
            EXPECT_NO_THROW((void)Node::parse(reply.body).at("error"));
        }
    }
    EXPECT_EQ(f.Call("GET", "/.json").body, R"({"list":[10,null,30],"t":1790000000000})");
}

TEST(CloudRest, PushKeysAreUniqueAndSortInCreationOrder) {
    ServiceFixture f(OpenRules);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        if (i == 20) f.clock += 1;
        auto reply = f.Call("POST", "/log.json", std::to_string(i));
        ASSERT_EQ(reply.status, 200);
        names.push_back(Node::parse(reply.body).at("name").get<std::string>());
        EXPECT_EQ(names.back().size(), 20u);
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    auto log = Node::parse(f.Call("GET", "/log.json").body);
    EXPECT_EQ(log.size(), 40u);
    EXPECT_EQ(log[names[7]], 7);
}

TEST(CloudRest, DeepOrHostileBodiesAreRefusedWithoutChange) {
    ServiceFixture f(OpenRules);
    ASSERT_EQ(f.Call("PUT", "/keep.json", R"({"v":1})").status, 200);
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "{\"a\":";
        text += "1";
        for (int i = 0; i < levels; ++i) text += "}";
        return text;
    };
    // 31 levels below one path key fit the 32-level limit; one more does not.
    EXPECT_EQ(f.Call("PUT", "/d.json", nested(31)).status, 200);
    EXPECT_EQ(f.Call("PUT", "/d.json", nested(32)).status, 400);
    EXPECT_EQ(f.Call("PUT", "/d/e.json", nested(31)).status, 400);
    EXPECT_EQ(f.Call("PUT", "/d.json", std::string(100000, '[')).status, 400);
    EXPECT_EQ(f.Call("PUT", "/d.json", std::string(50000, '[') + std::string(50000, ']')).status, 400);
    EXPECT_EQ(f.Call("PATCH", "/d.json", "{\"x\":" + std::string(50000, '[') + std::string(50000, ']') + "}").status, 400);
    EXPECT_EQ(f.Call("GET", "/d.json?orderBy=%22%24value%22&startAt=" + std::string(50000, '[')).status, 400);
    EXPECT_EQ(f.Call("POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                     std::string(50000, '[') + std::string(50000, ']')).status, 400);
    EXPECT_EQ(f.Call("PUT", "/d.json", "\"\xff\xfe\"").status, 400);  // not UTF-8
    EXPECT_EQ(f.Call("PUT", "/d.json", R"({"k":1} trailing)").status, 400);
    auto tree = Node::parse(f.Call("GET", "/.json").body);
    EXPECT_EQ(tree["keep"], Node::parse(R"({"v":1})"));
    EXPECT_EQ(tree["d"], Node::parse(nested(31)));
}

}  // namespace
}  // namespace keelwright::cloud::test

namespace keelwright::cloud::test {
namespace {

TEST(CloudRest, LoggedTargetsNeverShowTokens) {
    EXPECT_EQ(CloudService::LogTarget("/a.json?ns=x&auth=SECRET&print=silent"), "/a.json?ns=x&auth=…&print=silent");
    EXPECT_EQ(CloudService::LogTarget("/a.json?%61uth=SECRET"), "/a.json?auth=…");
    EXPECT_EQ(CloudService::LogTarget("/a.json?auth=%zz"), "/a.json?auth=…");
    EXPECT_EQ(CloudService::LogTarget("/a.json"), "/a.json");

    // The API key, and anything that looks like a token whatever the parameter is called.
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJ1aWQiOiJ1MSJ9.c2lnbmF0dXJl";
    const std::pair<std::string, std::string> cases[] = {
        {"/v1/accounts:signUp?key=AIzaSyExampleExampleExample0", "/v1/accounts:signUp?key=…"},
        {"/v1/accounts:signUp?KEY=short", "/v1/accounts:signUp?KEY=…"},
        {"/a.json?AUTH=" + token, "/a.json?AUTH=…"},
        {"/a.json?auth%3D" + token, "/a.json?…"},
        {"/a.json?ns=x;auth=" + token, "/a.json?ns=x;auth=…"},
        {"/a.json;auth=" + token, "/a.json;auth=…"},
        {"/a.json?ns=x&tok%65n=" + token + "&print=silent", "/a.json?ns=x&token=…&print=silent"},
        {"/a.json?ns=x&x=" + token + "?auth=" + token, "/a.json?ns=x&x=…?auth=…"},
        {"/a.json?ns=keelwright-test&orderBy=%22expires%22&startAt=1790000000000&limitToLast=35",
         "/a.json?ns=keelwright-test&orderBy=%22expires%22&startAt=1790000000000&limitToLast=35"},
    };
    for (const auto& [target, logged] : cases) {
        EXPECT_EQ(CloudService::LogTarget(target), logged) << target;
    }
}

}  // namespace
}  // namespace keelwright::cloud::test
