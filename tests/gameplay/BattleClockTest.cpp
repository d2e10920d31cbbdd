/*
 * Drives a BattleClock over a real BattleEngine by passing seconds to Tick, so no test waits for
 * real time. Fleets go in through Place, which starts the battle once both are there, and moves go
 * through Apply, so the clock can restart the turn time and clear the mover's timeout count. When
 * the time runs out the clock acts itself: it places missing fleets, fires a shot for the idle
 * player or, at the third timeout, forfeits. The tests then read the result from both objects.
 */
#include <gtest/gtest.h>

#include "gameplay/BattleClock.h"
#include "gameplay/BattleEngine.h"
#include "RuntimeFixtures.h"

using namespace keelwright;
using namespace keelwright::testing;

namespace {

struct ClockFixture : ::testing::Test {
    // Declared before the clock, which is built from it; members are constructed in this order.
    BattleEngine engine{ExtremeConfig()};
    BattleClock clock{engine};

    // One sends no deck and Two a single card, which lets a test see how short decks are filled
    // up.
    void PlaceBoth() {
        ASSERT_TRUE(clock.Place(PlayerSlot::One, RowsLayout(), {}));
        ASSERT_TRUE(clock.Place(PlayerSlot::Two, RowsLayout(), {CardId::Torpedo}));
    }
    // Lets the current turn run out.
    bool Expire() { return clock.Tick(engine.Config().turnSeconds); }
};

}  // namespace

TEST_F(ClockFixture, PlacementStartsTheBattleWithSanitisedDecks) {
    EXPECT_FLOAT_EQ(clock.Remaining(), 60.0f);
    // Half a second is left of the 60, so the tick reports nothing.
    EXPECT_FALSE(clock.Tick(59.5f));
    PlaceBoth();
    EXPECT_EQ(engine.Phase(), MatchPhase::Battle);
    EXPECT_EQ(engine.Current(), PlayerSlot::One);
    EXPECT_FLOAT_EQ(clock.Remaining(), 25.0f);
    // The one card sent was filled up to a deck of eight, with the player's own choice kept in
    // front.
    EXPECT_EQ(engine.Config().deckTwo.size(), 8u);
    EXPECT_EQ(engine.Config().deckTwo.front(), CardId::Torpedo);
    EXPECT_FALSE(clock.Place(PlayerSlot::Two, RowsLayout(), {}));  // already in
}

TEST_F(ClockFixture, PlacementTimeoutPlacesMissingFleetsAtRandom) {
    ASSERT_TRUE(clock.Place(PlayerSlot::Two, RowsLayout(), {}));
    // Two ticks of 30 add up to the 60 seconds of placement; the one that reaches the limit
    // returns true.
    EXPECT_FALSE(clock.Tick(30.0f));
    EXPECT_TRUE(clock.Tick(30.0f));
    EXPECT_EQ(engine.Phase(), MatchPhase::Battle);
    EXPECT_EQ(engine.Current(), PlayerSlot::One);
    EXPECT_TRUE(engine.Get(PlayerSlot::One).Board.IsFleetComplete(FleetRules::Standard()));
    EXPECT_FLOAT_EQ(clock.Remaining(), 25.0f);

    // With neither fleet sent, the clock has to place both before the battle can start.
    BattleEngine empty(ExtremeConfig());
    BattleClock emptyClock(empty);
    EXPECT_TRUE(emptyClock.Tick(61.0f));
    EXPECT_TRUE(empty.BothReady());
    EXPECT_EQ(empty.Phase(), MatchPhase::Battle);
}

// Each round One lets its turn expire and Two answers. One's automatic shots go to (0,0) and then
// (1,0), and its third expiry ends the match instead of firing.
TEST_F(ClockFixture, TwoAutomaticShotsThenForfeit) {
    PlaceBoth();
    for (int round = 0; round < 2; ++round) {
        const int32_t shotsBefore = engine.Get(PlayerSlot::One).ShotsFired;
        ASSERT_TRUE(Expire());
        EXPECT_EQ(engine.Get(PlayerSlot::One).ShotsFired, shotsBefore + 1);
        EXPECT_EQ(clock.TimeoutsOf(PlayerSlot::One), round + 1);
        EXPECT_EQ(engine.Current(), PlayerSlot::Two);
        EXPECT_FLOAT_EQ(clock.Remaining(), 25.0f);
        // The automatic shot takes the first open cell in row order.
        EXPECT_NE(engine.Get(PlayerSlot::Two).Board.MarkAt({round, 0}), Mark::Unknown);
        // An emote does not count as an action.
        ASSERT_TRUE(clock.Apply(BattleAction::Emote(PlayerSlot::One, 1)).ok);
        // Aims at (9,9) and then (9,8), because a cell already fired at is refused.
        ASSERT_TRUE(clock.Apply(BattleAction::Fire(PlayerSlot::Two, {9, 9 - round})).ok);
    }
    // Still 2 after an emote in each round: had emotes cleared the count, it would be lower and
    // the next expiry would not forfeit.
    EXPECT_EQ(clock.TimeoutsOf(PlayerSlot::One), 2);
    ASSERT_TRUE(Expire());
    EXPECT_EQ(engine.Phase(), MatchPhase::Over);
    EXPECT_EQ(engine.Winner(), PlayerSlot::Two);
    EXPECT_TRUE(engine.EndedByForfeit());
    // Once the match is over the clock has nothing left to expire, however much time passes.
    EXPECT_FALSE(clock.Tick(100.0f));
}

TEST_F(ClockFixture, OwnActionsResetTheTimeoutCount) {
    PlaceBoth();
    ASSERT_TRUE(Expire());
    ASSERT_TRUE(clock.Apply(BattleAction::Fire(PlayerSlot::Two, {9, 9})).ok);
    // Uses up part of One's turn, so the 25 seconds checked below can only come from a restart.
    clock.Tick(5.0f);
    ASSERT_TRUE(clock.Apply(BattleAction::Fire(PlayerSlot::One, {8, 8})).ok);
    EXPECT_EQ(clock.TimeoutsOf(PlayerSlot::One), 0);
    EXPECT_FLOAT_EQ(clock.Remaining(), 25.0f);
}

// Radar keeps the turn, so 25 - 10 = 15 seconds remain after it. Torpedo ends the turn, and the
// next player gets the full 25.
TEST_F(ClockFixture, CardKeepingTheTurnLeavesTheClockRunning) {
    BattleConfig cfg = ExtremeConfig();
    cfg.allCardsBoth = true;
    cfg.startEnergy = 10;
    BattleEngine open(cfg);
    BattleClock c(open);
    ASSERT_TRUE(c.Place(PlayerSlot::One, RowsLayout(), {}));
    ASSERT_TRUE(c.Place(PlayerSlot::Two, RowsLayout(), {}));
    c.Tick(10.0f);
    ASSERT_TRUE(c.Apply(BattleAction::Play(PlayerSlot::One, CardId::Radar, {5, 5})).ok);
    EXPECT_FLOAT_EQ(c.Remaining(), 15.0f);
    ASSERT_TRUE(c.Apply(BattleAction::Play(PlayerSlot::One, CardId::Torpedo, {5, 5})).ok);
    EXPECT_FLOAT_EQ(c.Remaining(), 25.0f);
}

TEST_F(ClockFixture, RefusesBadActions) {
    PlaceBoth();
    // Gives One a timeout on record. It must still be 1 at the end, which shows that refused
    // actions do not clear it.
    ASSERT_TRUE(Expire());
    ASSERT_TRUE(clock.Apply(BattleAction::Fire(PlayerSlot::Two, {9, 9})).ok);
    BattleAction stray = BattleAction::Fire(PlayerSlot::One, {1, 1});
    // Neither One nor Two. Such a slot must be refused before it is used to look up a player.
    stray.slot = static_cast<PlayerSlot>(2);
    EXPECT_EQ(clock.Apply(stray).error, "Invalid action");
    EXPECT_EQ(clock.Apply(BattleAction::Emote(PlayerSlot::One, 8)).error, "Invalid emote");
    EXPECT_EQ(clock.Apply(BattleAction::Fire(PlayerSlot::One, {99, 0})).error, "Invalid target");
    EXPECT_EQ(clock.TimeoutsOf(PlayerSlot::One), 1);
}
