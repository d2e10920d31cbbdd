/*
 * Pins the card rules, the cleanup of decks and the rotation between hand and queue to literal
 * expected values. The rule tests read static tables and need no setup. The cycle tests pass in a
 * seeded Rng, so a deal can be repeated from a second generator with the same seed.
 */
#include <gtest/gtest.h>

#include "cards/CardCycle.h"
#include "cards/CardRules.h"
#include "core/EnumNames.h"

namespace keelwright {
namespace {

using enum CardId;

// The whole table, written out: a changed cost, target or flag on any card shows here.
TEST(CardRules, EveryCardsRuleAndUnlockLevel) {
    using T = CardTarget;
    using C = CardCategory;
    struct Row {
        CardId id;
        int32_t cost;
        bool endsTurn;
        int32_t magnitude;
        CardTarget target;
        CardCategory category;
        int32_t unlockLevel;
    };
    const Row table[] = {
        {Radar, 2, false, 2, T::EnemyCell, C::Recon, 1},
        {Sonar, 3, false, 3, T::EnemyCell, C::Recon, 1},
        {Barrage, 5, true, 3, T::None, C::Offense, 1},
        {Torpedo, 4, true, 3, T::EnemyCell, C::Offense, 4},
        {TacticalShift, 2, false, 0, T::OwnShipMove, C::Trick, 1},
        {Jammer, 3, false, 0, T::None, C::Trick, 1},
        {Smoke, 3, false, 0, T::None, C::Trick, 2},
        {Shield, 2, false, 0, T::OwnShipCell, C::Defense, 1},
        {Repair, 3, false, 0, T::OwnDamagedCell, C::Defense, 1},
        {SeaMine, 3, false, 0, T::OwnEmptyCell, C::Trick, 1},
        {DepthMine, 4, false, 0, T::OwnEmptyCell, C::Trick, 6},
        {Airstrike, 8, true, 10, T::EnemyColumn, C::Offense, 1},
        {BurnOcean, 6, true, 2, T::EnemyArea, C::Offense, 1},
        {Typhoon, 7, true, 5, T::EnemyArea, C::Offense, 5},
        {PatchCrew, 5, false, 2, T::OwnDamagedCell, C::Defense, 3},
        {Broadside, 8, true, 10, T::EnemyRow, C::Offense, 1},
        {Armageddon, 20, true, 10, T::None, C::Offense, 1},
        {PoseidonHeal, 12, false, 0, T::None, C::Defense, 1},
        {PoseidonWrath, 18, true, 0, T::None, C::Offense, 1},
        {PirateShip, 14, false, 0, T::None, C::Defense, 1},
        {ChainLightning, 9, true, 5, T::EnemyArea, C::Offense, 1},
        {Ironclad, 8, false, 0, T::OwnShipCell, C::Defense, 1},
    };
    // Stops the test on a size mismatch, because the loop indexes All() by card id and could
    // otherwise read past its end.
    ASSERT_EQ(CardRules::All().size(), std::size(table));
    for (const Row& row : table) {
        SCOPED_TRACE(EnumText(row.id));
        const CardRule& rule = CardRules::All()[static_cast<size_t>(row.id)];
        EXPECT_EQ(rule.id, row.id);
        EXPECT_EQ(rule.cost, row.cost);
        EXPECT_EQ(rule.endsTurn, row.endsTurn);
        EXPECT_EQ(rule.magnitude, row.magnitude);
        EXPECT_EQ(rule.target, row.target);
        EXPECT_EQ(rule.category, row.category);
        EXPECT_EQ(CardRules::UnlockLevel(row.id), row.unlockLevel);
        EXPECT_EQ(&CardRules::Get(row.id), &rule);
        // Ids from 15 up count as expansion cards, so the numeric order of the enum carries
        // meaning.
        EXPECT_EQ(CardRules::IsExpansion(row.id), static_cast<int>(row.id) > 14);
        // T::None does not count as aiming at the enemy, so Barrage and Armageddon report false
        // although both fire at enemy waters.
        const bool enemy = row.target == T::EnemyCell || row.target == T::EnemyColumn ||
                           row.target == T::EnemyArea || row.target == T::EnemyRow;
        EXPECT_EQ(rule.TargetsEnemy(), enemy);
    }
    EXPECT_EQ(CardRules::Find(static_cast<CardId>(22)), nullptr);
    EXPECT_EQ(CardRules::Find(static_cast<CardId>(-1)), nullptr);
}

TEST(CardRules, SanitizeDeck) {
    const std::vector<CardId> starter = CardRules::DefaultDeck();
    struct Case {
        std::vector<CardId> deck;
        bool expanded;
        std::vector<CardId> expected;
    };
    // Unknown ids, duplicates and, without the expanded flag, expansion cards are dropped, and the
    // rest keep their order. Gaps up to eight cards are filled from the starter deck, skipping
    // cards already present: in the second case Torpedo and Radar survive and six starter cards
    // follow. The deck of ten is cut after its eighth card.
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

    // The front of the queue must land in the very slot the card left, here slot 2, while the
    // played card joins the back.
    const CardId played = first.Hand()[2];
    const CardId front = first.NextUp();
    EXPECT_EQ(first.Play(played), 2);
    EXPECT_EQ(first.Hand()[2], front);
    EXPECT_EQ(first.Queue().back(), played);
    EXPECT_FALSE(first.InHand(played));
    EXPECT_EQ(first.Play(played), -1);

    // A played card is back in hand after four further plays.
    for (int i = 0; i < 4; ++i) first.Play(first.Hand()[0]);
    // After the first play the queue holds four cards with the played one last, so the fourth draw
    // brings it into slot 0.
    EXPECT_TRUE(first.InHand(played));
}

TEST(CardCycle, OpenCollectionHoldsEveryCard) {
    Rng rng(5), untouched(5);
    CardCycle open(nullptr, rng, false, true);
    EXPECT_EQ(open.Hand().size(), 22u);
    EXPECT_TRUE(open.InHand(Armageddon));
    // The open hand lies in id order, so the returned slot equals the card's id.
    EXPECT_EQ(open.Play(Armageddon), static_cast<int>(Armageddon));
    EXPECT_TRUE(open.InHand(Armageddon));
    EXPECT_TRUE(open.Queue().empty());
    // Both generators started from seed 5, so equal next values show that the open collection
    // consumed no random numbers.
    EXPECT_EQ(rng.Next(1000), untouched.Next(1000));
}

}  // namespace
}  // namespace keelwright
