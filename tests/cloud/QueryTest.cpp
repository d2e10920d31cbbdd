#include "CloudTestSupport.h"

namespace keelwright::cloud::test {
namespace {

constexpr const char* Rules = R"({"rules":{".read":true,".write":true,
  "items":{".indexOn":[".value","score","meta/rank"]}}})";

// The keys of a query reply, in the order the reply lists them.
std::vector<std::string> Keys(const HttpResponse& reply) {
    std::vector<std::string> keys;
    auto json = nlohmann::ordered_json::parse(reply.body);
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    return keys;
}

using Keys_ = std::vector<std::string>;

struct QueryCase {
    const char* query;
    Keys_ keys;
};

void RunCases(ServiceFixture& f, const std::vector<QueryCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto reply = f.Call("GET", std::string("/items.json?") + c.query);
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(Keys(reply), c.keys);
    }
}

TEST(CloudQuery, KeyOrderPutsIntegerKeysFirstByValue) {
    ServiceFixture f(Rules);
    ASSERT_EQ(f.Call("PUT", "/items.json",
                     R"({"b":1,"a":1,"10":1,"9":1,"-3":1,"00000002":1,"x1":1,"2147483648":1,"00000123":1})")
                  .status,
              200);
    RunCases(f, {
        // 2147483648 does not fit 32 bits and sorts as text.
        {"orderBy=%22%24key%22", {"-3", "00000002", "9", "10", "00000123", "2147483648", "a", "b", "x1"}},
        {"orderBy=%22%24key%22&limitToFirst=2", {"-3", "00000002"}},
        {"orderBy=%22%24key%22&limitToLast=2", {"b", "x1"}},
        // How a mailbox is polled: the messages after the last one handled, oldest first.
        {"orderBy=%22%24key%22&startAt=%2200000003%22&limitToFirst=3", {"9", "10", "00000123"}},
        {"orderBy=%22%24key%22&startAt=%22a%22&endAt=%22b%22", {"a", "b"}},
        {"orderBy=%22%24key%22&equalTo=%2210%22", {"10"}},
        {"orderBy=%22%24key%22&startAfter=%22a%22", {"b", "x1"}},
        {"orderBy=%22%24key%22&endBefore=%229%22", {"-3", "00000002"}},
        {"orderBy=%22%24key%22&limitToFirst=0", {}},
    });
}

TEST(CloudQuery, ValueAndChildOrderFollowTypeRanks) {
    ServiceFixture f(Rules);
    ASSERT_EQ(f.Call("PUT", "/items.json",
                     R"({"s":"pear","t":true,"f":false,"n":-2.5,"m":7,"o":{"score":3},"p":{"score":"x"},
                         "q":{"score":3},"r":{"meta":{"rank":1}},"u":"apple"})")
                  .status,
              200);
    RunCases(f, {
        {"orderBy=%22%24value%22", {"f", "t", "n", "m", "u", "s", "o", "p", "q", "r"}},
        {"orderBy=%22%24value%22&startAt=0&endAt=10", {"m"}},
        {"orderBy=%22%24value%22&startAt=%22b%22", {"s", "o", "p", "q", "r"}},
        // Children without the ordered child read as null and come first; ties go by key.
        {"orderBy=%22score%22", {"f", "m", "n", "r", "s", "t", "u", "o", "q", "p"}},
        {"orderBy=%22score%22&equalTo=3", {"o", "q"}},
        {"orderBy=%22score%22&startAt=1&limitToLast=1", {"p"}},
        {"orderBy=%22meta%2Frank%22&startAt=1", {"r"}},
        {"orderBy=%22score%22&equalTo=null&limitToFirst=2", {"f", "m"}},
    });
}

TEST(CloudQuery, DirectoryStyleQueryKeepsTheLatestAdmissions) {
    ServiceFixture f(Rules);
    for (int i = 0; i < 50; ++i) {
        Node listing = {{"code", std::to_string(i)}, {"score", 1000 + i * 10}};
        ASSERT_EQ(f.Call("PUT", "/items/room" + std::to_string(i) + ".json", listing.dump()).status, 200);
    }
    auto reply = f.Call("GET", "/items.json?orderBy=%22score%22&startAt=1205&limitToLast=5");
    EXPECT_EQ(Keys(reply), (Keys_{"room45", "room46", "room47", "room48", "room49"}));
    reply = f.Call("GET", "/items.json?orderBy=%22score%22&startAt=1455&limitToLast=35");
    EXPECT_EQ(Keys(reply), (Keys_{"room46", "room47", "room48", "room49"}));
    EXPECT_EQ(f.Call("GET", "/missing.json?orderBy=%22%24key%22&limitToFirst=3").body, "null");
}

}  // namespace
}  // namespace keelwright::cloud::test
