/*
 * Holds JsonWriter to the same bytes as the Json library's dump. Dumped builds a one-key document
 * through the library, Written produces it through the writer, and the tests compare the two for
 * strings, numbers and integer lists. Quoted output is checked against a dump that was dumped
 * again as a string. The remaining tests drive the writer directly to check nesting, commas and
 * appending to existing text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/Json.h"
#include "core/JsonWriter.h"

using namespace keelwright;

namespace {

// The text a document with `value` under "v" dumps to, and the same written by the writer.
std::string Dumped(const Json& value) {
    Json j = Json::object();
    j["v"] = value;
    return j.dump();
}

// The key "v" is already written when `write` runs, so it must begin with exactly one value; after
// that it may add further keys, as the integer list test does.
template <class Write>
std::string Written(Write write, bool quoted = false) {
    std::string out;
    JsonWriter w(out, quoted);
    w.BeginObject();
    w.Key("v");
    write(w);
    w.EndObject();
    // The text is read only after Flush; the last test relies on the writer's destruction instead.
    w.Flush();
    return out;
}

TEST(JsonWriter, StringsAreEscapedAsTheLibraryDumpsThem) {
    // The explicit length of 12 keeps the text after the nul, where a plain C string would end.
    const std::string cases[] = {
        "",
        "plain",
        "quote \" and backslash \\",
        std::string("controls \b\f\n\r\t \x01\x1f\x7f end"),
        std::string("nul \0 inside", 12),
        "UTF-8 kept: \xc3\xa9 \xd7\xa9 \xf0\x9f\x9a\xa2",
    };
    for (const std::string& s : cases) {
        EXPECT_EQ(Written([&](JsonWriter& w) { w.String(s); }), Dumped(s)) << s;
        // Quoted: the text a document's dump holds when that dump is itself a string value.
        const std::string outer = Json(Dumped(s)).dump();
        // Dumping the dump adds a pair of outer quotes, which substr removes: {"v":"plain"}
        // becomes {\"v\":\"plain\"}.
        EXPECT_EQ(Written([&](JsonWriter& w) { w.String(s); }, true), outer.substr(1, outer.size() - 2)) << s;
    }
}

TEST(JsonWriter, NumbersMatchTheLibrary) {
    // 29.9f widens to about 29.8999996, so the digits written must be those of the double, not
    // 29.9.
    const double doubles[] = {0.0, -0.0, 1.0, 30.0, 29.9f, 0.1, 1e-7, 1e21, 123456789.125, -2.5e-300,
                              std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
    for (double d : doubles) EXPECT_EQ(Written([&](JsonWriter& w) { w.Double(d); }), Dumped(d)) << d;
    // JSON has no form for NaN or infinity, so the writer has to follow what the library dumps for
    // them.
    EXPECT_EQ(Written([](JsonWriter& w) { w.Double(std::nan("")); }), Dumped(std::nan("")));
    EXPECT_EQ(Written([](JsonWriter& w) { w.Double(INFINITY); }), Dumped(INFINITY));
    const int64_t ints[] = {0, -1, 7, std::numeric_limits<int32_t>::min(), std::numeric_limits<int64_t>::max(),
                            std::numeric_limits<int64_t>::min()};
    for (int64_t i : ints) EXPECT_EQ(Written([&](JsonWriter& w) { w.Int(i); }), Dumped(i)) << i;
}

TEST(JsonWriter, NestsObjectsAndArraysWithCommasInPlace) {
    std::string out;
    JsonWriter w(out);
    w.BeginObject();
    w.Key("a");
    w.BeginArray();
    w.EndArray();
    w.Key("b");
    w.BeginArray();
    w.Int(1);
    w.BeginObject();
    w.Key("c");
    w.Bool(true);
    w.Key("d");
    w.BeginObject();
    w.EndObject();
    w.EndObject();
    // This value follows a closed object, so the writer must remember that the outer array already
    // has elements and put a comma first.
    w.Bool(false);
    w.EndArray();
    w.Key("e");
    w.String("x");
    w.EndObject();
    w.Flush();
    EXPECT_EQ(out, Json::parse(R"({"a":[],"b":[1,{"c":true,"d":{}},false],"e":"x"})").dump());
}

// Keys known when building and whole integer lists write what the general calls write.
TEST(JsonWriter, FixedKeysAndIntegerListsMatchTheGeneralCalls) {
    // Covers the empty list, single digits, mixed lengths and signs, and the minimum, whose
    // magnitude doesn't fit in int32_t.
    const std::vector<std::vector<int32_t>> lists = {
        {}, {0}, {3, 1, 0, 9}, {10}, {1, -1, 2}, {7, 123456, 0, std::numeric_limits<int32_t>::min()}};
    for (const bool quoted : {false, true})
        for (const auto& list : lists) {
            const auto general = [&](JsonWriter& w) {
                w.BeginArray();
                for (int32_t v : list) w.Int(v);
                w.EndArray();
                // A key after the list shows whether the comma state is right once the list is
                // closed.
                w.Key("next");
                w.Int(1);
            };
            const auto fixed = [&](JsonWriter& w) {
                w.Ints(list);
                w.Key<"next">();
                w.Int(1);
            };
            EXPECT_EQ(Written(fixed, quoted), Written(general, quoted)) << list.size();
            EXPECT_EQ(Written(fixed), R"({"v":)" + Json(list).dump() + R"(,"next":1})");
        }
}

// The writer appends after text already in the string and leaves nothing past its own end.
TEST(JsonWriter, AppendsAndGrowsPastAnyReservedRoom) {
    std::string out = "prefix:";
    // The array takes about 1500 characters, so the string has to grow many times beyond this
    // room.
    out.reserve(16);
    {
        JsonWriter w(out);
        w.BeginArray();
        for (int i = 0; i < 300; ++i) w.Int(i * 37);
        w.EndArray();
    }
    Json expected = Json::array();
    for (int i = 0; i < 300; ++i) expected.push_back(i * 37);
    EXPECT_EQ(out, "prefix:" + expected.dump());
}

}  // namespace
