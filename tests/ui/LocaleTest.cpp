#include <gtest/gtest.h>

#include <vector>

#include "core/Log.h"
#include "core/ServiceRegistry.h"
#include "ui/Locale.h"

namespace keelwright {
namespace {

// "שלום" (shalom) and its letters reversed.
const std::string H = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";
const std::string Hrev = "\xd7\x9d\xd7\x95\xd7\x9c\xd7\xa9";

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override { Install(std::nullopt, ""); }
    void Install(std::optional<std::string> language, std::string table) {
        pref = std::move(language);
        Locale::Backend b;
        b.getPreference = [this](std::string_view) { return pref; };
        b.setPreferenceAndSave = [this](std::string_view, const std::string& v) {
            pref = v;
            ++saves;
        };
        b.readTable = [table] { return std::optional<std::string>(table); };
        Locale::SetBackend(b);
        Locale::Unload();
    }
    // First: the backend and table installed below are this test's own.
    ScopedServices fresh;
    std::optional<std::string> pref;
    int saves = 0;
};

TEST_F(LocaleTest, HebrewIsTheDefaultAndTheChoiceIsSaved) {
    EXPECT_TRUE(Locale::Hebrew());
    Locale::SetLanguage(false);
    EXPECT_EQ(pref, "en");
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(Locale::Hebrew());
    pref = "fr";
    EXPECT_FALSE(Locale::Hebrew());
}

TEST_F(LocaleTest, TranslatesExactEntriesLinesAndPatterns) {
    Install(std::nullopt,
            "# comment\tignored\n"
            "YOUR TURN\tTOR\r\n"
            "\tno key\n"
            "no tab line\n"
            "HIT\tpgia\n"
            "HIT\tpgia2\n"  // a later line replaces the earlier one
            "Coral\tALMOG\n"
            "~(\\d+) COINS\t$1 MATBEOT\n"
            "~ARENA (\\w+)( now)?\tZIRA $1$2 $9\n"
            "~(\\d+) COINS AGAIN\tnever used\n"
            "~([\tbroken pattern\n"
            "A\tB\tC\n");
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"YOUR TURN", "TOR"},
        {"your turn", "TOR"},
        {"HIT", "pgia2"},
        {"YOUR TURN\nsomething else", "TOR\nsomething else"},
        {"Won 25 COINS and 5 COINS", "Won 25 MATBEOT and 5 MATBEOT"},
        {"ARENA Coral", "ZIRA ALMOG $9"},  // groups translate; a missing group number stays literal
        {"7 COINS AGAIN", "7 MATBEOT AGAIN"},  // only the first matching pattern applies
        {"A", "B\tC"},
        {"nothing here", "nothing here"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Locale::Translate(c.in), c.out) << c.in;

    pref = "en";
    EXPECT_EQ(Locale::Translate("YOUR TURN"), "YOUR TURN");
}

TEST_F(LocaleTest, EntriesThatDifferOnlyInCaseKeepTheirOwnValues) {
    Install(std::nullopt, "Pirate fleet\tstyle\nPirate Fleet\tskin\nGhost Fleet\tskin2\nGhost fleet\tstyle2\n");
    EXPECT_EQ(Locale::Translate("Pirate fleet"), "style");
    EXPECT_EQ(Locale::Translate("Pirate Fleet"), "skin");
    EXPECT_EQ(Locale::Translate("Ghost Fleet"), "skin2");
    EXPECT_EQ(Locale::Translate("Ghost fleet"), "style2");
    EXPECT_EQ(Locale::Translate("PIRATE FLEET"), "skin");  // another case: the later entry, as before
}

// Patterns come from a file: one that backtracks exponentially in a backtracking engine, or one
// with a repeat count too large to compile, must neither freeze nor crash the first translation.
TEST_F(LocaleTest, HostilePatternsNeitherFreezeNorCrash) {
    std::vector<std::string> logs;
    Log::SetSink([&](LogLevel, std::string_view m) { logs.emplace_back(m); });
    Install(std::nullopt,
            "~a{12222222222222222222}\tnever\n"
            "~x{1001}\tnever\n"
            "~^(a+)+$\tNESTED\n"
            "~(\\w*)*!\tBANG\n"
            "~(\\d+) COINS\t$1 MATBEOT\n"
            "~z*\t-\n"
            "OK\tBESEDER\n");
    // Where nothing before it matches, the empty-matching "z*" applies between every character.
    const auto dashed = [](const std::string& text) {
        std::string out;
        for (char c : text) out += std::string("-") + c;
        return out + "-";
    };
    const std::string as(40, 'a');
    EXPECT_EQ(Locale::Translate(as), "NESTED");
    EXPECT_EQ(Locale::Translate(as + "b"), dashed(as + "b"));  // "^(a+)+$" fails in linear time
    const std::string words = std::string(5000, 'q') + "?";    // "(\w*)*!" too
    EXPECT_EQ(Locale::Translate(words), dashed(words));
    EXPECT_EQ(Locale::Translate("OK"), "BESEDER");
    Log::SetSink({});
    int refused = 0;
    for (const auto& line : logs) refused += line.rfind("[Locale] bad pattern", 0) == 0;
    // A repeat over 1000 is refused; a count too long to be a number is literal text (as in Perl).
    EXPECT_EQ(refused, 1) << ::testing::PrintToString(logs);
    EXPECT_EQ(Locale::Translate("a{12222222222222222222}"), "never");
}

TEST_F(LocaleTest, AMissingTableLeavesEnglishAndIsReportedOnce) {
    Locale::Backend b;
    b.getPreference = [](std::string_view) { return std::optional<std::string>("he"); };
    b.readTable = [] { return std::optional<std::string>(); };
    Locale::SetBackend(b);
    Locale::Unload();
    std::vector<std::string> logs;
    auto previous = Log::SetSink([&](LogLevel, std::string_view m) { logs.emplace_back(m); });
    EXPECT_FALSE(Locale::TakeMissingTable());  // nothing asked for Hebrew yet
    EXPECT_EQ(Locale::Translate("YOUR TURN"), "YOUR TURN");
    EXPECT_EQ(Locale::Translate("HIT"), "HIT");
    Log::SetSink(previous);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("[Locale] the Hebrew table is missing", 0), 0u) << logs[0];
    EXPECT_TRUE(Locale::TakeMissingTable());
    EXPECT_FALSE(Locale::TakeMissingTable());
}

TEST_F(LocaleTest, AFoundTableIsNoNews) {
    Install(std::nullopt, "HIT\tpgia\n");
    EXPECT_EQ(Locale::Translate("HIT"), "pgia");
    EXPECT_FALSE(Locale::TakeMissingTable());
}

TEST(VisualLine, ReordersRightToLeftRuns) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {H + " ABC 12", "ABC 12 " + Hrev},
        {"(" + H + ")", "(" + Hrev + ")"},  // brackets mirrored inside the reversed run
        {"[" + H, Hrev + "]"},
        {"plain (text) [kept]", "plain (text) [kept]"},
        {H + " 50%", "50% " + Hrev},
        // A sign before a number in a right-to-left line is a neutral: it stays on the number's
        // logical side, which is drawn to its right.
        {H + " $5 +3", "3+ $5 " + Hrev},
        // An English phrase keeps its inner punctuation; the mark at its edge joins the Hebrew.
        {H + " Hello, world! " + H, Hrev + " !Hello, world " + Hrev},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Locale::VisualLine(c.in), c.out) << c.in;

    // A combining point stays with its letter: alef + qamats reversed as one element.
    const std::string alefQamats = "\xd7\x90\xd6\xb8";
    const std::string bet = "\xd7\x91";
    EXPECT_EQ(Locale::VisualLine(alefQamats + bet), bet + alefQamats);
    EXPECT_TRUE(Locale::RightToLeft("x" + bet));
    EXPECT_FALSE(Locale::RightToLeft("caf\xc3\xa9"));
}

}  // namespace
}  // namespace keelwright
