#include <gtest/gtest.h>

#include <string>

#include "core/JsonParse.h"

namespace keelwright {
namespace {

std::string Nested(int depth, char open, char close) {
    return std::string(static_cast<size_t>(depth), open) + std::string(static_cast<size_t>(depth), close);
}

TEST(JsonParseTest, ReadsADocument) {
    const ParsedJson parsed = ParseJson(R"({"a":[1,2.5,"x",null,true],"b":{"c":-3}})");
    ASSERT_TRUE(parsed) << parsed.error;
    EXPECT_EQ(parsed.value["a"].size(), 5u);
    EXPECT_EQ(parsed.value["b"]["c"], -3);
    // Keys keep their order.
    EXPECT_EQ(parsed.value.begin().key(), "a");
}

TEST(JsonParseTest, RefusesWhatIsNotOneJsonText) {
    for (const char* text : {"", "{", "{\"a\":1} x", "[1,]", "{'a':1}", "\"\xff\"", "nul"}) {
        const ParsedJson parsed = ParseJson(text);
        EXPECT_FALSE(parsed) << text;
        EXPECT_FALSE(parsed.tooDeep) << text;
        EXPECT_TRUE(parsed.value.is_null()) << text;
    }
}

TEST(JsonParseTest, DepthLimitCountsArraysAndObjects) {
    EXPECT_TRUE(ParseJson(Nested(JsonMaxDepth, '[', ']')));
    const ParsedJson deep = ParseJson(Nested(JsonMaxDepth + 1, '[', ']'));
    EXPECT_FALSE(deep);
    EXPECT_TRUE(deep.tooDeep);
    EXPECT_EQ(deep.error, "nested deeper than 64 levels");

    std::string objects;
    for (int i = 0; i < JsonMaxDepth + 1; ++i) objects += "{\"a\":";
    objects += "1" + std::string(JsonMaxDepth + 1, '}');
    EXPECT_TRUE(ParseJson(objects).tooDeep);
    EXPECT_TRUE(ParseJson("[{\"a\":[]}]", 3));
    EXPECT_TRUE(ParseJson("[{\"a\":[[]]}]", 3).tooDeep);
}

// A deep list under a key other than the last once overflowed the stack while the object's keys
// were stored; it is refused before any deep tree exists.
TEST(JsonParseTest, HostileDepthUnderAnEarlyKeyIsRefused) {
    const std::string text = "{\"coins\":" + Nested(50'000, '[', ']') + ",\"gems\":1}";
    const ParsedJson parsed = ParseJson(text);
    EXPECT_TRUE(parsed.tooDeep);
    EXPECT_TRUE(parsed.value.is_null());
    // Unbalanced depth (a truncated file) is refused just as quickly.
    EXPECT_TRUE(ParseJson(std::string(200'000, '[')).tooDeep);
}

}  // namespace
}  // namespace keelwright
