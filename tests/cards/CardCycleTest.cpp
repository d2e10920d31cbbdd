#include <gtest/gtest.h>

#include "cards/CardCycle.h"
#include "cards/CardRules.h"

namespace keelwright {
namespace {

using enum CardId;

TEST(CardRules, TableAndUnlockLevels) {
    EXPECT_EQ(CardRules::All().size(), 22u);
    for (int i = 0; i < CardRules::CardCount; ++i) EXPECT_EQ(static_cast<int>(CardRules::All()[i].id), i);
    EXPECT_EQ(CardRules::Get(Armageddon).cost, 20);
    EXPECT_TRUE(CardRules::Get(Airstrike).endsTurn);
    EXPECT_TRUE(CardRules::Get(Broadside).TargetsEnemy());
    EXPECT_FALSE(CardRules::Get(Shield).TargetsEnemy());
    EXPECT_EQ(CardRules::Find(static_cast<CardId>(22)), nullptr);
    EXPECT_FALSE(CardRules::IsExpansion(PatchCrew));
    EXPECT_TRUE(CardRules::IsExpansion(Broadside));
    EXPECT_EQ(CardRules::UnlockLevel(DepthMine), 6);
    EXPECT_EQ(CardRules::UnlockLevel(Broadside), 1);
    EXPECT_EQ(CardRules::UnlockLevel(Torpedo), 4);
}

TEST(CardRules, SanitizeDeck) {
    const std::vector<CardId> starter = CardRules::DefaultDeck();
    struct Case {
        std::vector<CardId> deck;
        bool expanded;
        std::vector<CardId> expected;
    };
    const std::vector<Case> cases{
        {{}, false, starter},
        {{Armageddon, Torpedo, Torpedo, Radar}, false, {Torpedo, Radar, Sonar, Barrage, Shield, Repair, SeaMine, Airstrike}},
        {{Armageddon, Torpedo}, true, {Armageddon, Torpedo, Radar, Sonar, Barrage, Shield, Repair, SeaMine}},
        {{Typhoon, Smoke, Jammer, Torpedo, DepthMine, PatchCrew, TacticalShift, Radar, Sonar, Barrage}, false,
         {Typhoon, Smoke, Jammer, Torpedo, DepthMine, PatchCrew, TacticalShift, Radar}},
        {{static_cast<CardId>(40), static_cast<CardId>(-1), Shield}, false,
         {Shield, Radar, Sonar, Barrage, Repair, SeaMine, Airstrike, BurnOcean}},
    };
    for (const Case& c : cases) EXPECT_EQ(CardRules::SanitizeDeck(c.deck, c.expanded), c.expected);
    EXPECT_EQ(CardRules::SanitizeDeck(nullptr, false), starter);
}

TEST(CardCycle, DealsReproduciblyAndCycles) {
    Rng a(31), b(31);
    CardCycle first(nullptr, a, false, false), second(nullptr, b, false, false);
    EXPECT_EQ(first.Hand(), second.Hand());
    ASSERT_EQ(first.Hand().size(), 4u);
    ASSERT_EQ(first.Queue().size(), 4u);

    const CardId played = first.Hand()[2];
    const CardId front = first.NextUp();
    EXPECT_EQ(first.Play(played), 2);
    EXPECT_EQ(first.Hand()[2], front);
    EXPECT_EQ(first.Queue().back(), played);
    EXPECT_FALSE(first.InHand(played));
    EXPECT_EQ(first.Play(played), -1);

    // A played card is back in hand after four further plays.
    for (int i = 0; i < 4; ++i) first.Play(first.Hand()[0]);
    EXPECT_TRUE(first.InHand(played));
}

TEST(CardCycle, OpenCollectionHoldsEveryCard) {
    Rng rng(5), untouched(5);
    CardCycle open(nullptr, rng, false, true);
    EXPECT_EQ(open.Hand().size(), 22u);
    EXPECT_TRUE(open.InHand(Armageddon));
    EXPECT_EQ(open.Play(Armageddon), static_cast<int>(Armageddon));
    EXPECT_TRUE(open.InHand(Armageddon));
    EXPECT_TRUE(open.Queue().empty());
    EXPECT_EQ(rng.Next(1000), untouched.Next(1000));
}

}  // namespace
}  // namespace keelwright
