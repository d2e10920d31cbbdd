/*
 * Plays campaign results through ProgressionService::ApplyMatch and checks the stars, coins, gems,
 * XP and unlocks that come back. CampaignService then answers from the same saved profile, so a
 * win applied in one step decides what the next step finds unlocked. The order of the matches
 * inside a test therefore matters.
 */
#include "ProfileFixture.h"
#include "profile/CampaignService.h"
#include "profile/ProgressionService.h"
#include "profile/ShopService.h"

using namespace keelwright;

namespace {

class CampaignTest : public keelwright::testing::ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        Fresh();
    }
    // Builds the smallest campaign result the tests need; fields not set here keep the MatchResult
    // defaults.
    static MatchResult Node(const char* id, bool won, int shipsLost) {
        MatchResult r;
        r.type = MatchType::Campaign;
        r.campaignNodeId = id;
        r.won = won;
        r.shipsLost = shipsLost;
        return r;
    }
};

}  // namespace

TEST_F(CampaignTest, NewProfileStartsAtTheFirstNode) {
    EXPECT_TRUE(CampaignService::IsUnlocked("palm_1"));
    EXPECT_FALSE(CampaignService::IsUnlocked("palm_2"));
    EXPECT_FALSE(CampaignService::IsUnlocked("nowhere"));
    EXPECT_EQ(CampaignService::NextPlayable()->id, "palm_1");
    EXPECT_EQ(CampaignService::TotalStars(), 0);
    // Sixteen nodes at three stars each give 48.
    EXPECT_EQ(CampaignService::MaxStars(), 48);
    EXPECT_EQ(CampaignService::OrderedNodes().size(), 16u);
}

TEST_F(CampaignTest, StarsByShipsLost) {
    // Up to one ship lost keeps three stars, two or three give two, and four or more still give
    // one for the win.
    for (const auto& [lost, stars] : std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 1}, {9, 1}})
        EXPECT_EQ(CampaignService::StarsFor(Node("palm_1", true, lost)), stars) << lost;
    EXPECT_EQ(CampaignService::StarsFor(Node("palm_1", false, 0)), 0);
}

TEST_F(CampaignTest, FirstClearAndReplays) {
    // A reference to the live save, so the checks below see what ApplyMatch changes.
    SaveData& d = SaveService::Data();
    MatchRewards r = ProgressionService::ApplyMatch(Node("palm_1", true, 2));
    EXPECT_EQ(r.stars, 2);
    EXPECT_TRUE(r.firstClear);
    EXPECT_EQ(r.coins, 90);
    EXPECT_EQ(r.xp, 60);
    // 490 is the 400 coins of a new profile plus the 90 just earned.
    EXPECT_EQ(d.coins, 490);
    EXPECT_TRUE(CampaignService::IsUnlocked("palm_2"));

    r = ProgressionService::ApplyMatch(Node("palm_1", true, 0));
    EXPECT_FALSE(r.firstClear);
    EXPECT_EQ(r.stars, 3);
    // A replay pays a quarter of the coins, rounded down (90 / 4 = 22), and half the XP (60 / 2 =
    // 30).
    EXPECT_EQ(r.coins, 22);
    EXPECT_EQ(r.xp, 30);
    EXPECT_EQ(CampaignService::Stars("palm_1"), 3);

    r = ProgressionService::ApplyMatch(Node("palm_1", true, 5));
    EXPECT_EQ(r.stars, 1);
    EXPECT_EQ(CampaignService::Stars("palm_1"), 3);  // stars never go down
    // Three wins on one node share a single record.
    EXPECT_EQ(d.campaign.size(), 1u);
}

TEST_F(CampaignTest, BossUnlocksAndIslandsOpenInOrder) {
    ProgressionService::ApplyMatch(Node("palm_1", true, 0));
    EXPECT_FALSE(CampaignService::IsIslandUnlocked(*ContentDatabase::Islands()[1]));
    MatchRewards r = ProgressionService::ApplyMatch(Node("palm_2", true, 0));
    EXPECT_EQ(r.unlockKind, CosmeticKind::Card);
    EXPECT_EQ(r.unlockId, "Smoke");
    EXPECT_EQ(r.gems, 10);
    EXPECT_TRUE(ShopService::IsOwned(CardId::Smoke));
    EXPECT_TRUE(CampaignService::IsUnlocked("fjord_1"));
    EXPECT_TRUE(CampaignService::IsIslandUnlocked(*ContentDatabase::Islands()[1]));
    EXPECT_EQ(CampaignService::NextPlayable()->id, "fjord_1");
    EXPECT_EQ(CampaignService::TotalStars(), 6);

    r = ProgressionService::ApplyMatch(Node("trident_1", true, 0));
    EXPECT_EQ(r.coins, 425);
    EXPECT_EQ(r.xp, 212);
    // The replay quarter again: 425 / 4 = 106.25, paid as 106.
    EXPECT_EQ(ProgressionService::ApplyMatch(Node("trident_1", true, 0)).coins, 106);
}

TEST_F(CampaignTest, LossesPayALittleAndUnknownNodesNothing) {
    MatchResult loss = Node("ember_2", false, 6);
    loss.forfeit = true;
    MatchRewards r = ProgressionService::ApplyMatch(loss);
    EXPECT_EQ(r.coins, 10);
    EXPECT_EQ(r.xp, 15);
    EXPECT_EQ(r.notes, std::vector<std::string>{"Retry to earn the island's rewards"});
    EXPECT_EQ(CampaignService::Stars("ember_2"), 0);

    r = ProgressionService::ApplyMatch(Node("atlantis", true, 0));
    EXPECT_EQ(r.coins, 0);
    EXPECT_EQ(r.stars, 0);
    // Covers both matches: neither the loss nor the unknown node leaves a record.
    EXPECT_TRUE(SaveService::Data().campaign.empty());
}
