#include "profile/CaptainName.h"

#include "ProfileFixture.h"
#include "profile/SaveService.h"

namespace keelwright {
namespace {

TEST(CaptainName, CleansWhatThePlayerTyped) {
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"Nemo", "Nemo"},
        {"  Nemo  ", "Nemo"},
        {"", "Captain"},
        {" \t\n ", "Captain"},
        {"Ahab\x07\x1b the\tBold", "Ahab the Bold"},
        {"Line\nbreak", "Line break"},
        {"\xE2\x80\xAE" "evil\xE2\x80\xAC", "evil"},       // a right-to-left override is dropped
        {"bad\xFF\xC0utf8", "badutf8"},                    // malformed bytes are dropped
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},  // Hebrew stays
        {"Captain Horatio Hornblower", "Captain Horatio Horn"},  // 20 code points
        {"abcdefghijklmnopqrs tuv", "abcdefghijklmnopqrs"},       // no trailing space after the cut
    };
    for (const auto& c : cases) EXPECT_EQ(CaptainName::Clean(c.typed), c.stored) << c.typed;
    // Twenty Hebrew letters are forty bytes.
    std::string hebrew;
    for (int i = 0; i < 25; ++i) hebrew += "\xD7\x90";
    EXPECT_EQ(CaptainName::Clean(hebrew).size(), 40u);
}

TEST(CaptainName, DropsEveryCharacterThatHidesOrReordersText) {
    const struct {
        const char* sent;
        const char* shown;
    } cases[] = {
        {"\u202Dlive\u202C", "live"},                           // left-to-right override
        {"\u202Aa\u202Bb\u202C", "ab"},                        // embeddings
        {"\u2066x\u2067y\u2068z\u2069", "xyz"},               // isolates
        {"\u200Ea\u200Fb\u061Cc", "abc"},                      // direction marks
        {"ze\u200Bro\u200Cwi\u200Ddth\u2060\uFEFF", "zerowidth"},  // zero-width characters and joiners
        {"so\u00ADft", "soft"},                                  // soft hyphen
        {"in\u2062vis\u2064ible", "invisible"},                 // invisible operators
        {"\U000E0041\U000E0042tag", "tag"},                     // tag characters
        {"\u3164\u115F\uFFA0", "Captain"},                     // fillers only: nothing to show
        {"a\U0001D173b", "ab"},                                  // musical format control
        {"\u05E9\u05B8\u05DC\u05D5\u05B9\u05DD", "\u05E9\u05B8\u05DC\u05D5\u05B9\u05DD"},  // Hebrew with points
        {"Jose\u0301 \u00C5sa", "Jose\u0301 \u00C5sa"},       // combining marks and accented letters
        {"\u0645\u0631\u062D\u0628\u0627", "\u0645\u0631\u062D\u0628\u0627"},  // Arabic
        {"\u6C34\u624B", "\u6C34\u624B"},                     // CJK
    };
    for (const auto& c : cases) EXPECT_EQ(CaptainName::Clean(c.sent), c.shown) << c.sent;
    EXPECT_EQ(CaptainName::Clean("  Grace  O'Malley ", 5, "?"), "Grace");
    EXPECT_EQ(CaptainName::Clean("\u202E", 5, "?"), "?");
}

class CaptainNameStore : public testing::ProfileFixture {};

TEST_F(CaptainNameStore, RenameStoresTheCleanName) {
    EXPECT_EQ(CaptainName::Rename("  Grace\x01 O'Malley "), "Grace O'Malley");
    SaveService::Unload();
    EXPECT_EQ(SaveService::Data().playerName, "Grace O'Malley");
}

}  // namespace
}  // namespace keelwright
