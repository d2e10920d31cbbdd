/*
 * Pins the numbers behind trophies, levels, match pay, chests and skin mastery. Two plain tests
 * call the rules directly, while the fixture tests load a new profile, feed match results to
 * ProgressionService and check both the returned rewards and the changed profile. Chest draws come
 * from a member the test sets beforehand, so outcomes are fixed. Expected totals build on what a
 * new profile starts with, 400 coins and 60 gems.
 */
#include "ProfileFixture.h"
#include "profile/ChestService.h"
#include "profile/ProgressionService.h"
#include "profile/ShopService.h"
#include "profile/TrophyRules.h"

using namespace keelwright;

namespace {

// Loads a new profile and records what the service publishes. The lambdas registered in SetUp
// capture this fixture, so they must not be called after it is gone.
class ProgressionTest : public keelwright::testing::ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        Fresh();
        // The source reads the member at each draw, so setting chance before a call is enough to
        // steer it.
        ProgressionService::SetChanceSource([this] { return chance; });
        EventBus::Subscribe<LevelUpEvent>([this](const LevelUpEvent& e) { levelUps.push_back(e.newLevel); });
        EventBus::Subscribe<ProfileChangedEvent>([this](const ProfileChangedEvent&) { ++profileChanges; });
    }
    static MatchResult Result(bool won, MatchType type, GameMode mode = GameMode::Classic) {
        MatchResult r;
        r.won = won;
        r.type = type;
        r.mode = mode;
        return r;
    }
    double chance = 0.99;
    std::vector<int> levelUps;
    int profileChanges = 0;
};

}  // namespace

// In these cases an even match gives +25 or -18, and the gap in trophies shifts that: 100 more on
// the other side makes a win worth 30, while 19 more changes nothing. Wins stay within 15 to 35,
// and a loss costs at most 25. A loss also never takes more than the player has, so 5 trophies
// lose 5 and 0 lose 0. The last case has a gap too large for 32 bits, so it fails if the
// subtraction overflows.
TEST(TrophyRulesTest, Delta) {
    struct Case {
        int mine, theirs;
        bool won;
        int delta;
    };
    for (const Case& c : std::vector<Case>{{1000, 1000, true, 25},
                                           {1000, 2000, true, 35},
                                           {1000, 0, true, 15},
                                           {1000, 1100, true, 30},
                                           {1000, 1019, true, 25},
                                           {1000, 1000, false, -18},
                                           {1000, 2000, false, -10},
                                           {1000, 0, false, -25},
                                           {1000, 1049, false, -17},
                                           {5, 1000, false, -5},
                                           {0, 0, false, 0},
                                           {INT32_MAX, INT32_MIN, false, -25}})
        EXPECT_EQ(TrophyRules::Delta(c.mine, c.theirs, c.won), c.delta) << c.mine << " vs " << c.theirs;
}

// The tested levels fit a curve of 100 plus 40 for each level above the first, so level 10 needs
// 100 + 9 * 40 = 460. A tier begins exactly at its threshold, as 399 and 400 show, and negative
// trophies count as the lowest tier.
TEST(ProgressionRulesTest, CurveAndTiers) {
    EXPECT_EQ(ProgressionService::XpForNextLevel(1), 100);
    EXPECT_EQ(ProgressionService::XpForNextLevel(2), 140);
    EXPECT_EQ(ProgressionService::XpForNextLevel(10), 460);
    for (const auto& [trophies, index] : std::vector<std::pair<int, int>>{
             {-10, 0}, {0, 0}, {399, 0}, {400, 1}, {1000, 2}, {1799, 2}, {2800, 4}, {4000, 5}, {99999, 5}})
        EXPECT_EQ(ProgressionService::TierIndex(trophies), index) << trophies;
    EXPECT_EQ(ProgressionService::Tier(1005).name, "Gold");
    EXPECT_EQ(ProgressionService::NextTierTrophies(0), 400);
    EXPECT_EQ(ProgressionService::NextTierTrophies(3000), 4000);
    // Beyond the last threshold there is no next tier, so the last threshold itself comes back.
    EXPECT_EQ(ProgressionService::NextTierTrophies(5000), 4000);
}

TEST_F(ProgressionTest, LevelUpPaysAndUnlocks) {
    SaveData& d = SaveService::Data();
    d.xp = 90;
    int newLevel = 0;
    // 90 + 40 = 130 XP pays the 100 that level 1 needs and carries 30 over. The level adds 100
    // coins to the starting 400.
    EXPECT_TRUE(ProgressionService::AddXp(40, newLevel));
    EXPECT_EQ(newLevel, 2);
    EXPECT_EQ(d.xp, 30);
    EXPECT_EQ(d.coins, 500);
    EXPECT_EQ(levelUps, std::vector<int>{2});
    EXPECT_TRUE(ShopService::IsOwned(CardId::Smoke));
    EXPECT_NEAR(ProgressionService::LevelProgress01(), 30.0f / 140.0f, 1e-6);

    // Two levels at once, the second a multiple of five.
    d.level = 3;
    d.xp = 0;
    levelUps.clear();
    // Levels 3 and 4 need 180 and 220 XP, so this sum lands exactly on level 5 with nothing left
    // over. Each level pays 100 coins, 500 to 700, and level 5 adds 10 gems, 60 to 70. One event
    // is published for each level passed, not one for the whole jump.
    EXPECT_TRUE(ProgressionService::AddXp(180 + 220, newLevel));
    EXPECT_EQ(newLevel, 5);
    EXPECT_EQ(d.coins, 700);
    EXPECT_EQ(d.gems, 70);
    EXPECT_EQ(levelUps, (std::vector<int>{4, 5}));
    EXPECT_TRUE(ShopService::IsOwned(CardId::Typhoon));
    EXPECT_FALSE(ProgressionService::AddXp(1, newLevel));
}

TEST_F(ProgressionTest, MatchCoinsByTypeModeStreakAndForfeit) {
    struct Case {
        MatchType type;
        GameMode mode;
        bool won, forfeit;
        int streakBefore, coins, xp;
    };
    using MT = MatchType;
    using GM = GameMode;
    // Classic wins pay 20, 40 or 60 coins by match type, plus 5 for each win already in the streak
    // up to 25: a casual win after nine wins gives 40 + 25 = 65. Extreme multiplies by 1.2, so 60
    // becomes 72 and a casual loss gives 12. A forfeited loss pays no coins and only 5 XP.
    const std::vector<Case> cases{
        {MT::Practice, GM::Classic, true, false, 0, 20, 40},  {MT::Casual, GM::Classic, true, false, 0, 40, 40},
        {MT::Ranked, GM::Classic, true, false, 0, 60, 40},    {MT::Practice, GM::Classic, true, false, 5, 45, 40},
        {MT::Casual, GM::Classic, true, false, 9, 65, 40},    {MT::Ranked, GM::Classic, true, false, 1, 65, 40},
        {MT::Practice, GM::Extreme, true, false, 0, 24, 40},  {MT::Casual, GM::Extreme, true, false, 0, 48, 40},
        {MT::Ranked, GM::Extreme, true, false, 0, 72, 40},    {MT::Practice, GM::Classic, false, false, 3, 5, 15},
        {MT::Casual, GM::Extreme, false, false, 0, 12, 15},   {MT::Ranked, GM::Extreme, false, false, 0, 18, 15},
        {MT::Ranked, GM::Classic, false, true, 4, 0, 5},      {MT::Casual, GM::Extreme, false, true, 0, 0, 5},
    };
    for (const Case& c : cases) {
        SaveData& d = SaveService::Data();
        d.winStreak = c.streakBefore;
        // Ranked wins hand out chests, so the slots are emptied to keep one case from filling them
        // for the next.
        d.chests.clear();
        // The profile carries over between cases, so losses are compared with the count just
        // before the match.
        const int losses = d.losses;
        MatchResult r = Result(c.won, c.type, c.mode);
        r.forfeit = c.forfeit;
        const MatchRewards rewards = ProgressionService::ApplyMatch(r);
        // Only the match's own pay is reported here. The third win brings the XP to 120 and so a
        // level-up, yet its expected coins stay at 60.
        EXPECT_EQ(rewards.coins, c.coins) << static_cast<int>(c.type) << " streak " << c.streakBefore;
        EXPECT_EQ(rewards.xp, c.xp);
        EXPECT_EQ(d.winStreak, c.won ? c.streakBefore + 1 : 0);
        EXPECT_EQ(d.losses, losses + (c.won ? 0 : 1));
    }
}

TEST_F(ProgressionTest, ApplyMatchRecordsPaysAndSaves) {
    SaveData& d = SaveService::Data();
    MatchResult r = Result(true, MatchType::Casual);
    r.shipsSunk = 5;
    const MatchRewards rewards = ProgressionService::ApplyMatch(r);
    EXPECT_EQ(d.wins, 1);
    EXPECT_EQ(d.shipsSunk, 5);
    EXPECT_EQ(d.coins, 440);
    EXPECT_EQ(d.xp, 40);
    EXPECT_EQ(rewards.newTrophies, 0);
    EXPECT_EQ(rewards.newLevel, 1);
    // Wins, coins and XP all change, but listeners hear of it once per match.
    EXPECT_EQ(profileChanges, 1);
    EXPECT_EQ(Json::parse(ReadFile(SaveFile()))["coins"], 440);
}

TEST_F(ProgressionTest, RankedRatingTiersAndChests) {
    SaveData& d = SaveService::Data();
    // Just below the 1000 where Gold begins, so the new rating of 1005 crosses into the tier.
    d.onlineTrophies = 990;
    MatchResult r = Result(true, MatchType::Ranked);
    r.vsBot = false;
    r.rating = 1005;
    r.ratingDelta = 15;
    // A ranked win with a draw of 0.1 gives a silver chest; the 0.3 used further down gives a
    // wooden one.
    chance = 0.1;
    MatchRewards rewards = ProgressionService::ApplyMatch(r);
    EXPECT_TRUE(rewards.tierChanged);
    EXPECT_EQ(rewards.tierName, "Gold");
    EXPECT_EQ(rewards.trophyDelta, 15);
    EXPECT_EQ(rewards.newTrophies, 1005);
    EXPECT_EQ(d.onlineTrophies, 1005);
    EXPECT_EQ(rewards.chestId, "silver");

    // Against the bot the rating is left alone, but a ranked win still earns a chest.
    r.vsBot = true;
    // A rating that would show at once in onlineTrophies if it were applied to a bot match.
    r.rating = 2000;
    chance = 0.3;
    rewards = ProgressionService::ApplyMatch(r);
    EXPECT_EQ(d.onlineTrophies, 1005);
    EXPECT_FALSE(rewards.tierChanged);
    EXPECT_EQ(rewards.chestId, "wooden");

    // Casual wins earn a wooden chest on draws below 0.6; practice never.
    d.chests.clear();
    for (const auto& [type, draw, chest] : std::vector<std::tuple<MatchType, double, std::string>>{
             {MatchType::Casual, 0.59, "wooden"}, {MatchType::Casual, 0.6, ""}, {MatchType::Practice, 0.0, ""}}) {
        chance = draw;
        EXPECT_EQ(ProgressionService::ApplyMatch(Result(true, type)).chestId, chest) << draw;
    }
    // A forfeit win (the opponent left) earns no chest.
    r = Result(true, MatchType::Ranked);
    r.forfeit = true;
    EXPECT_EQ(ProgressionService::ApplyMatch(r).chestId, "");
}

TEST_F(ProgressionTest, FullChestSlotsReportALostChest) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ChestService::Add("wooden"));
    // A ranked win earns a chest even with the default draw of 0.99, but all four slots are taken.
    // The loss is reported through chestLost, with an empty chestId, and the stored chests stay as
    // they are.
    const MatchRewards rewards = ProgressionService::ApplyMatch(Result(true, MatchType::Ranked));
    EXPECT_TRUE(rewards.chestLost);
    EXPECT_EQ(rewards.chestId, "");
    EXPECT_EQ(ChestService::Slots().size(), 4u);
}

TEST_F(ProgressionTest, ThirdWinCompletesTheSkinsMastery) {
    chance = 0.99;
    // The fourth win shows that the unlock is reported on the third win alone and that the count
    // stops at 3.
    for (int win = 1; win <= 4; ++win) {
        const MatchRewards rewards = ProgressionService::ApplyMatch(Result(true, MatchType::Practice));
        EXPECT_EQ(rewards.unlockId, win == 3 ? "classic_navy" : "") << win;
    }
    EXPECT_EQ(FleetMastery::Wins("classic_navy"), 3);
    MatchResult forfeit = Result(true, MatchType::Practice);
    forfeit.forfeit = true;
    // Switching to a skin with no wins makes a wrongly counted forfeit visible as 1 instead of 0.
    SaveService::Data().equippedSkin = "magma";
    ProgressionService::ApplyMatch(forfeit);
    EXPECT_EQ(FleetMastery::Wins("magma"), 0);
}
