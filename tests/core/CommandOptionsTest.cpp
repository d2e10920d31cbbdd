/*
 * Runs CommandOptions over a table of argument lists, then checks stored values and exact error
 * texts. The Parse helper declares the options, binds them to the fields of a Parsed and returns
 * the verdict with its message. Each table case starts from a fresh Parsed, so no value carries
 * over.
 */
#include <gtest/gtest.h>

#include "core/CommandOptions.h"

namespace keelwright {
namespace {

struct Parsed {
    bool help = false, fast = false;
    int32_t count = 7;
    double rate = 1.5;
    std::string name = "default";
    std::string profile;
    std::vector<std::string> links;
};

// The positional handler captures p by reference, so options must not outlive p; being local, it
// ends with this call.
bool Parse(const std::vector<std::string>& args, Parsed& p, std::string& error) {
    CommandOptions options;
    options.Flag("--help", p.help, {"-h"})
        .Flag("--fast", p.fast)
        .Int("--count", p.count, -5, 100, "--count needs a whole number from -5 to 100")
        .Number("--rate", p.rate, 0.0, 10.0, "--rate needs a number from 0 to 10")
        .Text("--name", p.name, "--name needs a name")
        .Text("--profile", p.profile, "--profile needs a name", false)
        .Positional([&p](const std::string& v) {
            // Returning false refuses the word: "plain-word" has no "://" and fails the parse,
            // while a link is kept.
            if (v.find("://") == std::string::npos) return false;
            p.links.push_back(v);
            return true;
        })
        .AllowSingleDashLongNames();
    return options.Parse(args, error);
}

TEST(CommandOptions, ReadsTheDeclaredOptionsInOrderAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{}, true},
        {{"--count", "-5", "--rate=2.25", "--fast", "-h"}, true},
        {{"--count=3", "--count", "4"}, true},  // the last one counts
        {{"-profile", "p2", "keelwright://join/ABC"}, true},
        {{"--name", "--fast"}, true},  // a value that looks like an option is still the value
        {{"--coun", "3"}, false},      // no abbreviations
        {{"--count", "101"}, false},
        {{"--count", "3x"}, false},
        {{"--count"}, false},
        {{"--rate", "nan"}, false},
        {{"--fast=yes"}, false},
        {{"--name="}, false},
        {{"--bogus"}, false},
        {{"-x"}, false},
        {{"plain-word"}, false},
    };
    for (const Case& c : cases) {
        Parsed p;
        std::string error;
        const bool ok = Parse(c.args, p, error);
        EXPECT_EQ(ok, c.ok) << (c.args.empty() ? "(none)" : c.args[0]) << ": " << error;
        // The message must be empty exactly when parsing succeeds.
        EXPECT_EQ(error.empty(), ok) << error;
    }
    Parsed p;
    std::string error;
    // The first "--fast" sets the flag; the second is consumed as the value of "--name".
    ASSERT_TRUE(Parse({"--count", "-5", "--rate=2.25", "--fast", "-h", "--name", "--fast", "https://x/?room=A"}, p, error))
        << error;
    EXPECT_EQ(p.count, -5);
    EXPECT_EQ(p.rate, 2.25);
    EXPECT_TRUE(p.fast && p.help);
    EXPECT_EQ(p.name, "--fast");
    EXPECT_EQ(p.links, (std::vector<std::string>{"https://x/?room=A"}));
    Parsed q;
    EXPECT_FALSE(Parse({"--count", "3x"}, q, error));
    EXPECT_EQ(error, "--count needs a whole number from -5 to 100");
    // The error string still holds the previous message, so the exact comparison also shows that
    // it is replaced, not appended to.
    EXPECT_FALSE(Parse({"--bogus"}, q, error));
    EXPECT_EQ(error, "unknown option \"--bogus\"");
}

}  // namespace
}  // namespace keelwright
