/*
 * Runs JsonReader over small documents and compares what a strict and a lenient reader make of the
 * same text. Strict reading stops at the first fault and reports it with the reader's name and the
 * key; lenient reading stays Ok, clamps numbers and otherwise keeps the old value or drops the bad
 * element. The tables hold both expectations side by side, so a change to one mode shows up
 * against the other. Fields start with recognisable values, which is how the tests tell "left
 * alone" from "read".
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/GameTypes.h"
#include "core/JsonReader.h"

namespace keelwright {
namespace {

// The defaults are what a field holds when its key is absent or refused, so the tables below
// expect a count of 7 and a name of "x" wherever nothing usable was read.
struct Record {
    int32_t count = 7;
    int64_t ticks = 1;
    float volume = 0.5f;
    bool on = true;
    std::string name = "x";
    std::vector<std::string> list{"a"};
    GameMode mode = GameMode::Classic;

    // One chain serves both modes. The calls go on after a fault, so it is the reader that must
    // ignore the later fields, not the caller.
    void Read(JsonReader& r) {
        r.Int("count", count, 0, 100)
            .Int64("ticks", ticks)
            .Float("volume", volume, 0.0, 1.0)
            .Bool("on", on)
            .Str("name", name, 8)
            .StrList("list", list, 3)
            .Enum("mode", mode);
    }
};

// The document and the reader are locals, so the outcome is copied to ok and error before they go;
// the record is returned even when reading failed.
Record ReadWith(const char* text, JsonReader::Mode mode, bool& ok, std::string& error) {
    Record rec;
    const Json json = Json::parse(text);
    JsonReader r(json, mode, "record");
    rec.Read(r);
    ok = r.Ok();
    error = r.Error();
    return rec;
}

// One table, two modes: what a strict reader refuses, the lenient reader takes or leaves alone.
TEST(JsonReaderTest, StrictRefusesWhatLenientRepairs) {
    struct Case {
        const char* text;
        const char* strictError;  // nullptr: accepted
        int32_t lenientCount;
        std::string lenientName;
    };
    // Count is limited to 0..100, so a lenient reader turns 150 into 100, -3 into 0 and 2.9 into
    // 2. 18446744073709551615 is the largest unsigned 64-bit value and must clamp to 100, not wrap
    // round to -1 and end as 0. A value of the wrong type leaves 7, and a name longer than 8 is
    // left at "x" rather than cut short.
    const std::vector<Case> cases{
        {R"({"count":5,"name":"abc","mode":1})", nullptr, 5, "abc"},
        {R"({})", nullptr, 7, "x"},
        {R"({"count":null})", "record: \"count\" is null", 7, "x"},
        {R"({"count":150})", "record: \"count\" out of range", 100, "x"},
        {R"({"count":-3})", "record: \"count\" out of range", 0, "x"},
        {R"({"count":2.9})", "record: \"count\" is not an integer", 2, "x"},
        {R"({"count":18446744073709551615})", "record: \"count\" out of range", 100, "x"},
        {R"({"count":"5"})", "record: \"count\" is not an integer", 7, "x"},
        {R"({"name":42})", "record: \"name\" is not a string", 7, "x"},
        {R"({"name":"much too long"})", "record: \"name\" is too long", 7, "x"},
        {R"({"volume":3})", "record: \"volume\" out of range", 7, "x"},
        {R"({"on":1})", "record: \"on\" is not a boolean", 7, "x"},
        {R"({"list":["b",2]})", "record: \"list\" holds a value that is not a string", 7, "x"},
        {R"({"list":["a","b","c","d"]})", "record: \"list\" is too long", 7, "x"},
        {R"({"mode":9})", "record: \"mode\" is not a defined value", 7, "x"},
        {R"({"mode":"Extreme"})", "record: \"mode\" is not an integer", 7, "x"},
        {R"([1,2])", "record: not an object", 7, "x"},
    };
    for (const auto& c : cases) {
        bool ok = false;
        std::string error;
        ReadWith(c.text, JsonReader::Mode::Strict, ok, error);
        EXPECT_EQ(ok, c.strictError == nullptr) << c.text;
        // A null strictError stands for an empty error; it has to be replaced before the
        // comparison because a string can't be compared with a null pointer.
        EXPECT_EQ(error, c.strictError ? c.strictError : "") << c.text;

        const Record lenient = ReadWith(c.text, JsonReader::Mode::Lenient, ok, error);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_EQ(lenient.count, c.lenientCount) << c.text;
        EXPECT_EQ(lenient.name, c.lenientName) << c.text;
    }
}

TEST(JsonReaderTest, LenientKeepsGoodElementsAndNamedEnums) {
    Record rec;
    // The 2 is dropped from between its neighbours, the volume 9 clamps to 1, and 1e300 lies far
    // beyond 64 bits, so it ends at the largest int64_t. The mode is accepted by name here, where
    // a strict reader wants an integer.
    const Json json = Json::parse(R"({"list":["b",2,"c"],"mode":"Extreme","volume":9,"ticks":1e300})");
    JsonReader r(json, JsonReader::Mode::Lenient);
    rec.Read(r);
    EXPECT_EQ(rec.list, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(rec.mode, GameMode::Extreme);
    EXPECT_EQ(rec.volume, 1.0f);
    EXPECT_EQ(rec.ticks, INT64_MAX);
}

TEST(JsonReaderTest, OptionsRequireKeysOrTreatNullsAsAbsent) {
    const Json j = Json::parse(R"({"count":null,"big":5000000000,"mode":"Extreme"})");
    int32_t count = 1, big = 0;
    GameMode mode = GameMode::Classic;

    JsonReader required(j, JsonReader::Options{.requireAll = true}, "fleet");
    required.Int("size", count);
    EXPECT_EQ(required.Error(), "fleet: missing \"size\"");
    // A reader keeps its first error, so the null case needs a reader of its own.
    JsonReader nullRequired(j, JsonReader::Options{.requireAll = true}, "fleet");
    nullRequired.Int("count", count);
    EXPECT_EQ(nullRequired.Error(), "fleet: \"count\" is null");

    // The null leaves count at 1, and 5000000000 is clamped to 2147483647.
    JsonReader tolerant(j, JsonReader::Options{.nullIsAbsent = true, .clampNumbers = true, .enumNames = true});
    tolerant.Int("count", count).Int("big", big).Enum("mode", mode);
    EXPECT_TRUE(tolerant.Ok()) << tolerant.Error();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(big, INT32_MAX);
    EXPECT_EQ(mode, GameMode::Extreme);

    // After the first fault a strict reader stops: later fields keep their values.
    JsonReader strict(j);
    // Here big still holds the value from the tolerant read above. Its 5000000000 is out of range
    // for a strict reader too, yet the error stays the one about count.
    strict.Int("count", count).Int("big", big);
    EXPECT_EQ(big, INT32_MAX);
    EXPECT_EQ(strict.Error(), "\"count\" is null");
}

// Lists of integers and of nested records name the wrong element; lenient readers drop or clamp it.
TEST(JsonReaderTest, ListsNameTheirWrongElement) {
    // Reads one element with its own reader, which requires both keys whatever mode the outer
    // reader has. The reason is set on failure alone, and the outer reader puts its own name and
    // the index in front: record: "pairs"[1] pair: missing "b".
    const auto readPair = [](const Json& j, std::pair<int32_t, int32_t>& out, std::string& reason) {
        JsonReader r(j, JsonReader::Options{.requireAll = true}, "pair");
        r.Int("a", out.first, 0, 9).Int("b", out.second, 0, 9);
        if (!r.Ok()) reason = r.Error();
        return r.Ok();
    };
    struct Case {
        const char* text;
        const char* strictError;  // nullptr: accepted
        std::vector<int32_t> lenientInts;
        size_t lenientPairs;
    };
    // Integers are limited to 0..9 and each list to 4 elements. Lenient reading turns 12 into 9
    // and -1 into 0 but drops "2", which is no number. A list of five, or an object in place of a
    // list, is refused whole in both modes and leaves the starting {5}. Of three pairs with a 7 in
    // the middle, two remain.
    const std::vector<Case> cases{
        {R"({"ints":[0,3,9],"pairs":[{"a":1,"b":2}]})", nullptr, {0, 3, 9}, 1},
        {R"({"ints":[0,12,3]})", "record: \"ints[1]\" out of range", {0, 9, 3}, 0},
        {R"({"ints":[0,-1]})", "record: \"ints[1]\" out of range", {0, 0}, 0},
        {R"({"ints":[1,"2",3]})", "record: \"ints[1]\" is not an integer", {1, 3}, 0},
        {R"({"ints":[1,18446744073709551615]})", "record: \"ints[1]\" out of range", {1, 9}, 0},
        {R"({"ints":[1,2,3,4,5]})", "record: \"ints\" is too long", {5}, 0},
        {R"({"ints":{"x":1}})", "record: \"ints\" is not an array", {5}, 0},
        {R"({"pairs":[{"a":1,"b":2},{"a":1}]})", "record: \"pairs\"[1] pair: missing \"b\"", {5}, 1},
        {R"({"pairs":[{"a":1,"b":2},7,{"a":0,"b":0}]})", "record: \"pairs\"[1] pair: not an object", {5}, 2},
    };
    for (const Case& c : cases) {
        for (const auto mode : {JsonReader::Mode::Strict, JsonReader::Mode::Lenient}) {
            const Json json = Json::parse(c.text);
            JsonReader r(json, mode, "record");
            // The 5 marks a list that was never replaced; an empty start could not be told from a
            // list read as empty.
            std::vector<int32_t> ints{5};
            std::vector<std::pair<int32_t, int32_t>> pairs;
            r.IntList("ints", ints, 0, 9, 4).Records("pairs", pairs, readPair, 4);
            if (mode == JsonReader::Mode::Strict) {
                EXPECT_EQ(r.Error(), c.strictError ? c.strictError : "") << c.text;
                if (c.strictError) {
                    EXPECT_EQ(ints, std::vector<int32_t>{5}) << "a refused list is left as it was";
                }
            } else {
                EXPECT_TRUE(r.Ok()) << c.text;
                EXPECT_EQ(ints, c.lenientInts) << c.text;
                EXPECT_EQ(pairs.size(), c.lenientPairs) << c.text;
            }
        }
    }
}

}  // namespace
}  // namespace keelwright
