/*
 * Drives chests and daily rewards on a clock the test controls. A chest goes from Add through
 * StartUnlock or SkipWithGems to Open, and its state follows from the time passed since the unlock
 * began. Daily claims depend on the UTC date and the stored streak, and can hand out chests, so
 * the two services meet where the chest slots are full. Balances are compared before and after,
 * because the services pay into the save themselves.
 */
#include "ProfileFixture.h"
#include "core/UtcDate.h"
#include "profile/ChestService.h"
#include "profile/DailyRewardService.h"
#include "profile/EconomyService.h"
#include "profile/ShopService.h"

using namespace keelwright;

namespace {

class ChestDailyTest : public keelwright::testing::ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        Fresh();
    }
    // Moves the fixture's clock forward without waiting, which is how unlock timers and days pass
    // here.
    void Seconds(double s) { clock.clock.Advance(s); }
};

}  // namespace

TEST_F(ChestDailyTest, SlotsAndUnlockingOneAtATime) {
    EXPECT_FALSE(ChestService::Add("diamond"));
    // Fills all four slots, with the silver chest in slot 1 and wooden ones around it, so the
    // fifth Add below is refused.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ChestService::Add(i == 1 ? "silver" : "wooden"));
    EXPECT_FALSE(ChestService::Add("wooden"));
    EXPECT_EQ(ChestService::SkipCost(0), 1);
    EXPECT_EQ(ChestService::SkipCost(1), 3);

    EXPECT_TRUE(ChestService::StartUnlock(1));
    EXPECT_FALSE(ChestService::StartUnlock(1));
    // Slot 0 is still locked, but slot 1 is unlocking and only one chest may do so at a time.
    EXPECT_FALSE(ChestService::StartUnlock(0));
    EXPECT_FALSE(ChestService::StartUnlock(9));
    EXPECT_EQ(ChestService::StateOf(1), ChestState::Unlocking);
    // Silver takes 1800 seconds, so one second is left, and the skip price has dropped from 3 gems
    // to 1.
    Seconds(1799);
    EXPECT_EQ(ChestService::SecondsRemaining(1), 1);
    EXPECT_EQ(ChestService::SkipCost(1), 1);
    Seconds(1);
    EXPECT_EQ(ChestService::StateOf(1), ChestState::Ready);
    EXPECT_FALSE(ChestService::AnyUnlocking());
    // A ready chest no longer holds the unlocking place, even though it has not been opened.
    EXPECT_TRUE(ChestService::StartUnlock(0));
}

TEST_F(ChestDailyTest, SkippingCostsGemsOnce) {
    ChestService::Add("golden");
    EXPECT_EQ(ChestService::SkipCost(0), 12);
    // One gem short of the price of 12.
    SaveService::Data().gems = 11;
    std::string error;
    EXPECT_FALSE(ChestService::SkipWithGems(0, error));
    EXPECT_EQ(error, "Not enough gems");
    SaveService::Data().gems = 12;
    ASSERT_TRUE(ChestService::SkipWithGems(0, error));  // a locked chest skips without starting
    EXPECT_EQ(ChestService::StateOf(0), ChestState::Ready);
    EXPECT_EQ(EconomyService::Gems(), 0);
    // Reads the file back to show that the skip has stored the payment and the chest's start time
    // together.
    const Json stored = Json::parse(ReadFile(SaveFile()));
    EXPECT_EQ(stored["gems"], 0);
    EXPECT_NE(stored["chests"][0]["unlockStartUtcTicks"], 0);
    EXPECT_FALSE(ChestService::SkipWithGems(0, error));
    // The balance is 0 here, yet the message is not about gems: the chest's state is checked
    // before the price. The empty slot 3 below gets the same answer.
    EXPECT_EQ(error, "Nothing to skip");
    EXPECT_FALSE(ChestService::SkipWithGems(3, error));
    EXPECT_EQ(error, "Nothing to skip");
}

TEST_F(ChestDailyTest, OpeningPaysWithinTheChestsRanges) {
    struct Case {
        const char* chest;
        int coinMin, coinMax, gemMin, gemMax;
    };
    for (const Case& c : std::vector<Case>{{"wooden", 40, 100, 0, 0}, {"golden", 220, 520, 3, 15}}) {
        for (int roll = 0; roll < 40; ++roll) {
            SaveData& d = SaveService::Data();
            // Resets the owned skins on each pass, while arenas and emotes won earlier stay owned,
            // so later passes can meet duplicates.
            d.ownedSkins = {"classic_navy"};
            d.chests.clear();
            ChestService::Add(c.chest);
            std::string error;
            // Must come before the skip, which has to be affordable; a golden chest costs 12.
            d.gems = 100;
            ChestService::SkipWithGems(0, error);
            // Gives each pass its own tick count, from 0 up to 39 * 104729 = 4084431.
            clock.clock.tickCount = roll * 104729;
            // Taken after the skip, so the gems it cost do not count against what the chest pays.
            const int coins = d.coins, gems = d.gems;
            ChestResult result;
            ASSERT_TRUE(ChestService::Open(0, result));
            EXPECT_TRUE(d.chests.empty());
            EXPECT_EQ(result.chestId, c.chest);
            int refund = 0;
            for (const auto& item : result.items) refund += item.coinRefund;
            // result.coins includes refunds for duplicates, and the chest's range does not. A
            // wooden chest that rolls 60 coins and refunds 90 reports 150, and 150 - 90 = 60 lies
            // within 40 to 100.
            EXPECT_GE(result.coins - refund, c.coinMin);
            EXPECT_LE(result.coins - refund, c.coinMax);
            EXPECT_GE(result.gems, c.gemMin);
            EXPECT_LE(result.gems, c.gemMax);
            EXPECT_EQ(d.coins - coins, result.coins);
            EXPECT_EQ(d.gems - gems, result.gems);
            for (const auto& item : result.items)
                if (!item.duplicate) {
                    EXPECT_TRUE(ShopService::IsOwned(item.kind, item.id));
                }
        }
    }
    ChestResult none;
    ChestService::Add("wooden");
    EXPECT_FALSE(ChestService::Open(0, none));  // still locked
}

TEST_F(ChestDailyTest, CosmeticRollCapsRarityAndPaysCoinsWhenNothingIsLeft) {
    ChestDef wooden = *ContentDatabase::Chest("wooden");
    // A fixed seed keeps the rolls the same on every run.
    Rng rng(7);
    for (int i = 0; i < 30; ++i) {
        ChestResult result;
        ChestService::RollItem(result, rng, wooden);
        ASSERT_EQ(result.items.size(), 1u);
        // Relies on the Rarity values being declared in rising order.
        EXPECT_LE(result.items[0].rarity, Rarity::Rare);
    }
    // Every common and rare cosmetic is now owned or the roll pays coins.
    SaveData& d = SaveService::Data();
    for (const auto& s : ContentDatabase::Skins()) d.ownedSkins.push_back(s->id);
    for (const auto& a : ContentDatabase::Arenas()) d.ownedArenas.push_back(a->id);
    for (const auto& e : ContentDatabase::Emotes()) d.ownedEmotes.push_back(e->id);
    // Read after the thirty rolls above, since those may already have paid refunds.
    const int coins = d.coins;
    ChestResult result;
    ChestService::RollItem(result, rng, wooden);
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_TRUE(result.items[0].duplicate);
    EXPECT_EQ(result.items[0].name, "Bonus coins");
    EXPECT_EQ(result.items[0].coinRefund, 90);
    EXPECT_EQ(result.coins, 90);
    // RollItem adds the coins to the save itself, besides reporting them in the result.
    EXPECT_EQ(d.coins, coins + 90);
}

TEST_F(ChestDailyTest, DailyCycleFollowsUtcDays) {
    // One minute before midnight, so the first two claims are only two minutes apart and pass
    // because the date changed, not because 24 hours went by.
    clock.clock.utcTicks = UtcDate::Ticks(2026, 5, 1, 23, 59);
    // Seven days of coins, then day 1 again: index 7 gives 7 % 7 + 1 = 1.
    const std::vector<int> coins{50, 75, 100, 150, 200, 250, 400, 50};
    for (size_t day = 0; day < coins.size(); ++day) {
        ASSERT_TRUE(DailyRewardService::CanClaim()) << day;
        DailyReward reward;
        const int before = EconomyService::Coins();
        ASSERT_TRUE(DailyRewardService::Claim(reward));
        EXPECT_EQ(reward.day, static_cast<int>(day % 7) + 1);
        EXPECT_EQ(EconomyService::Coins() - before, coins[day]);
        EXPECT_FALSE(DailyRewardService::Claim(reward));  // once per UTC day
        // Keeps the slots from filling up. With no free slot a daily chest is opened at once, and
        // its coins would upset the difference checked above.
        SaveService::Data().chests.clear();
        Seconds(day == 0 ? 120 : 86'400);  // the first step crosses midnight 23:59 -> 00:01
    }
    // The eighth claim was day 1 of a new cycle and the clock has since moved one day on, so day 2
    // is due.
    EXPECT_EQ(DailyRewardService::NextDay(), 2);
    Seconds(86'400);  // a missed day restarts the cycle
    EXPECT_EQ(DailyRewardService::NextDay(), 1);
    EXPECT_EQ(DailyRewardService::Preview(6).gems, 20);
    EXPECT_EQ(DailyRewardService::Preview(3).chestId, "wooden");
    EXPECT_EQ(DailyRewardService::Preview(0).chestId, "golden");
}

TEST_F(ChestDailyTest, DailyChestWithFullSlotsIsPaidAtOnce) {
    SaveData& d = SaveService::Data();
    d.dailyStreak = 2;
    // Exactly one day ago, so the streak of 2 is unbroken and this claim is day 3.
    d.lastDailyClaimUtcTicks = clock.clock.utcTicks - Clock::TicksPerDay;
    for (int i = 0; i < 4; ++i) ChestService::Add("silver");
    const int coins = d.coins;
    DailyReward reward;
    ASSERT_TRUE(DailyRewardService::Claim(reward));
    EXPECT_EQ(reward.day, 3);
    ASSERT_TRUE(reward.chestOpened.has_value());
    EXPECT_GE(reward.chestOpened->coins, 40);
    // Day 3 pays 100 coins of its own; a chest worth 70 would make the total 170.
    EXPECT_EQ(d.coins, coins + 100 + reward.chestOpened->coins);
    // The four silver chests are still there: the daily chest never took a slot.
    EXPECT_EQ(d.chests.size(), 4u);
}
