/*
 * Checks the exact wording of the battle sentences that carry numbers, then feeds them to a small
 * translation table to show that one pattern serves any count.
 */
#include <gtest/gtest.h>

#include "ui/Locale.h"
#include "ui/battle/BattleKit.h"

namespace keelwright {
namespace {

// The sentences with numbers come from one helper each, so one pattern of the table translates them all.
TEST(BattleKitTest, SentencesWithNumbersMatchOnePattern) {
    using namespace battle;
    EXPECT_EQ(ChartAfloat(false, 5), "ENEMY WATERS  /  5 AFLOAT");
    EXPECT_EQ(ChartAfloat(true, 12), "YOUR FLEET  /  12 AFLOAT");
    EXPECT_EQ(ShipsPlaced(3, 6), "3 / 6 SHIPS PLACED");
    EXPECT_EQ(EnergyOf(4, 10), "ENERGY 4 / 10");
    // Cells count from zero: {1, 3} is the second letter and the fourth number, B4.
    EXPECT_EQ(ShotNotice("You", {1, 3}, ShotKind::Blocked), "You: B4 shield absorbed");
    EXPECT_EQ(ShotNotice("Salty Sam", {1, 6}, ShotKind::Hit), "Salty Sam: B7 hit");
    EXPECT_EQ(ReconNotice(true, 3), "Scrambled reading  /  3 unhit segments");

    // The backend's callbacks refer to this local, so the backend is replaced before the test
    // returns.
    std::optional<std::string> language = "he";
    Locale::Backend backend;
    backend.getPreference = [&](std::string_view) { return language; };
    backend.setPreferenceAndSave = [&](std::string_view, const std::string& v) { language = v; };
    backend.readTable = [] {
        return std::optional<std::string>(
            "~^ENEMY WATERS  /  (\\d+) AFLOAT$\tMAYIM $1\n~^(\\d+) / (\\d+) SHIPS PLACED$\t$1 MITOKH $2\n");
    };
    Locale::SetBackend(backend);
    // Drops any table already loaded, so the next translation reads this one.
    Locale::Unload();
    EXPECT_EQ(Locale::Translate(ChartAfloat(false, 5)), "MAYIM 5");
    EXPECT_EQ(Locale::Translate(ChartAfloat(false, 10)), "MAYIM 10");
    EXPECT_EQ(Locale::Translate(ShipsPlaced(2, 6)), "2 MITOKH 6");
    Locale::SetBackend({});
    Locale::Unload();
}

}  // namespace
}  // namespace keelwright
