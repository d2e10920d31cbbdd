/*
 * Checks that the end of a match reaches the saved profile and the match context, and that a match
 * already settled is not paid or counted again. Each test ties a MatchOutcome to a context and a
 * ticket, then reports a finished battle, an early exit or a completed lesson, or just asks for
 * the result. The effects are read from the return values, the save data and the context.
 */
#include <gtest/gtest.h>

#include "../profile/ProfileFixture.h"
#include "gameplay/MatchSnapshot.h"
#include "match/MatchContext.h"
#include "match/MatchOutcome.h"
#include "profile/MatchRewards.h"
#include "profile/ProgressionService.h"

namespace keelwright {
namespace {

class MatchOutcomeTest : public testing::ProfileFixture {
protected:
    void SetUp() override {
        // The base runs first, so it cannot overwrite what is set after it.
        ProfileFixture::SetUp();
        ProgressionService::SetChanceSource([] { return 1.0; });  // no match chests
        Fresh();
        ticket.kind = OpponentKind::Bot;
        ticket.type = MatchType::Casual;
        ticket.opponentName = "Rival";
        ticket.opponentTrophies = 120;
    }
    // A finished battle as seen by the local player: winner 0 is a win and 1 a loss.
    static MatchSnapshot Over(int32_t winner) {
        MatchSnapshot s;
        s.phase = MatchPhase::Over;
        s.winner = winner;
        s.turn = 9;
        s.shots = 12;
        s.hits = 7;
        return s;
    }

    MatchContext match;
    MatchTicket ticket;
};

TEST_F(MatchOutcomeTest, AFinishedMatchPaysOnceAndReachesTheContext) {
    MatchOutcome outcome(match, ticket);
    const MatchRewards first = outcome.Finish(Over(0));
    EXPECT_GT(first.coins, 0);
    EXPECT_EQ(SaveService::Data().wins, 1);
    ASSERT_TRUE(match.lastResult.has_value());
    EXPECT_TRUE(match.lastResult->won);
    EXPECT_EQ(match.lastResult->turns, 9);
    EXPECT_EQ(match.lastResult->opponentName, "Rival");
    // Checked before the coins are read through it.
    ASSERT_NE(match.lastRewards, nullptr);
    EXPECT_EQ(match.lastRewards->coins, first.coins);

    // A second report of the same match pays nothing, and leaving afterwards is no forfeit.
    EXPECT_EQ(outcome.Finish(Over(0)).coins, 0);
    EXPECT_FALSE(outcome.Abandon(Over(0), true, false));
    EXPECT_EQ(SaveService::Data().wins, 1);
    EXPECT_EQ(SaveService::Data().losses, 0);
}

// A loss is recorded only if the battle has begun and the player leaves or the connection drops. A
// drop during placement costs nothing, nor does a running battle with neither cause.
TEST_F(MatchOutcomeTest, LeavingAStartedMatchIsAForfeitedLoss) {
    struct Case {
        MatchPhase phase;
        bool leaving, connectionLost, recorded;
    };
    for (const Case c :
         {Case{MatchPhase::Battle, true, false, true}, Case{MatchPhase::Battle, false, true, true},
          Case{MatchPhase::Placement, false, true, false}, Case{MatchPhase::Battle, false, false, false}}) {
        MatchContext context;
        // Each row needs its own outcome and context, because an outcome that has recorded a loss
        // pays nothing more.
        MatchOutcome outcome(context, ticket);
        MatchSnapshot s;
        s.phase = c.phase;
        s.rating = 1500;
        // The save data is shared by all rows, so losses are compared with the count just before
        // the call.
        const int32_t losses = SaveService::Data().losses;
        EXPECT_EQ(outcome.Abandon(s, c.leaving, c.connectionLost), c.recorded);
        EXPECT_EQ(SaveService::Data().losses, losses + (c.recorded ? 1 : 0));
        EXPECT_EQ(context.lastResult.has_value(), c.recorded);
        if (!c.recorded) continue;
        EXPECT_TRUE(context.lastResult->forfeit);
        EXPECT_FALSE(context.lastResult->won);
        // The snapshot's 1500 must not be carried into the forfeit.
        EXPECT_EQ(context.lastResult->rating, -1);  // no rating without a result
        // The result arriving after the forfeit shows no second payment.
        EXPECT_EQ(outcome.Finish(Over(0)).coins, 0);
    }
}

TEST_F(MatchOutcomeTest, LessonsRecordCompletionNotResults) {
    ticket = MatchTicket::ForTraining(GameMode::Extreme, 3);
    MatchOutcome outcome(match, ticket);
    MatchSnapshot s;
    s.phase = MatchPhase::Battle;
    // With a casual ticket this same call would record a loss, but a training ticket records none.
    EXPECT_FALSE(outcome.Abandon(s, true, false));
    outcome.CompleteTutorial();
    EXPECT_TRUE(SaveService::Data().extremeTutorialComplete);
    EXPECT_FALSE(SaveService::Data().classicTutorialComplete);
    // Drops the data held in memory, so the next read shows what was stored.
    SaveService::Unload();
    EXPECT_TRUE(SaveService::Data().extremeTutorialComplete);  // saved
}

TEST_F(MatchOutcomeTest, TheCampaignNodeIsReadFromTheContext) {
    match.node = CampaignNodeDef{};
    // The id is set on the context and not on the ticket, so the result can only have it from
    // there.
    match.node->id = "isle_2";
    MatchOutcome outcome(match, ticket);
    EXPECT_EQ(outcome.ResultOf(Over(1)).campaignNodeId, "isle_2");
    EXPECT_FALSE(outcome.ResultOf(Over(1)).won);
}

}  // namespace
}  // namespace keelwright
