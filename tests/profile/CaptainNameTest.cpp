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

class CaptainNameStore : public testing::ProfileFixture {};

TEST_F(CaptainNameStore, RenameStoresTheCleanName) {
    EXPECT_EQ(CaptainName::Rename("  Grace\x01 O'Malley "), "Grace O'Malley");
    SaveService::Unload();
    EXPECT_EQ(SaveService::Data().playerName, "Grace O'Malley");
}

}  // namespace
}  // namespace keelwright
