/*
 * Checks how options for bot-against-bot runs are parsed, then plays such runs. Two runs built
 * from one options object must agree in their statistics, which shows that the seed alone decides
 * the battles. The same object is then switched to classic rules, where no cards may be played and
 * a win has a least number of shots.
 */
#include <gtest/gtest.h>

#include "BotMatches.h"
#include "SimOptions.h"

using namespace keelwright;
using namespace keelwright::sim;

TEST(BotMatchesTest, OptionsForBotMode) {
    std::string error;
    const auto options = ParseSimOptions({"--bots", "admiral,rookie", "--fleet=classic5", "--games", "8"}, error);
    ASSERT_TRUE(options) << error;
    ASSERT_TRUE(options->bots);
    EXPECT_EQ((*options->bots)[0], BotDifficulty::Admiral);
    EXPECT_EQ((*options->bots)[1], BotDifficulty::Rookie);
    EXPECT_EQ(options->fleet, SimFleet::Classic5);

    // Among the refused lists are a single bot, an unknown difficulty, a missing value and a fleet
    // given without bots.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--bots", "admiral"}, {"--bots", "admiral,captain"}, {"--bots"},
          {"--fleet", "classic5"}, {"--bots", "rookie,rookie", "--fleet", "classic6"}}) {
        // Cleared first, so a message left by the list before cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(ParseSimOptions(bad, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(BotMatchesTest, CleanAndReproducible) {
    SimOptions options;
    options.games = 24;
    options.seed = 9;
    options.bots = std::array{BotDifficulty::Admiral, BotDifficulty::Rookie};
    BotMatches first(options), second(options);
    ASSERT_EQ(first.Run(), std::nullopt);
    ASSERT_EQ(second.Run(), std::nullopt);
    const BotMatchStats& a = first.Stats();
    EXPECT_EQ(a.games, 24);
    EXPECT_EQ(a.winsBySide, second.Stats().winsBySide);
    EXPECT_EQ(a.shotsToWin, second.Stats().shotsToWin);
    EXPECT_EQ(a.cardsPlayed, second.Stats().cardsPlayed);
    EXPECT_GT(a.winsBySide[0], a.winsBySide[1]);
    // Wins are counted by side and by slot; a sum of 24 shows that every battle had a winner.
    EXPECT_EQ(a.winsBySlot[0] + a.winsBySlot[1], 24);

    options.mode = GameMode::Classic;
    options.fleet = SimFleet::Classic5;
    BotMatches classic(options);
    ASSERT_EQ(classic.ConfigFor(0).fleet.size(), 5u);
    ASSERT_EQ(classic.Run(), std::nullopt);
    int64_t cards = 0;
    for (int64_t c : classic.Stats().cardsPlayed) cards += c;
    EXPECT_EQ(cards, 0);
    for (int32_t shots : classic.Stats().shotsToWin) EXPECT_GE(shots, 17);  // 5 + 4 + 3 + 3 + 2 cells
}
