/*
 * Checks the bot opponents built for a player: difficulty by trophies, the order of random draws,
 * legal decks and the values that follow from the difficulty. Every generator has a fixed seed, so
 * even the statistical checks give the same result on each run. A change in the number or order of
 * draws in BotRoster shifts everything drawn after it and can fail these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ai/BotRoster.h"

using namespace keelwright;

TEST(BotRosterTest, DifficultyFollowsPlayerTrophies) {
    struct Case {
        int32_t trophies;
        bool mayPromote;
        BotDifficulty base;
    };
    // The rows sit on both sides of each threshold: 300 opens the range where a Rookie may be
    // promoted, 450 makes Skipper the base and 1400 Admiral.
    const Case cases[] = {{0, false, BotDifficulty::Rookie},     {299, false, BotDifficulty::Rookie},
                          {300, true, BotDifficulty::Rookie},    {449, true, BotDifficulty::Rookie},
                          {450, false, BotDifficulty::Skipper},  {1399, false, BotDifficulty::Skipper},
                          {1400, false, BotDifficulty::Admiral}, {5000, false, BotDifficulty::Admiral}};
    for (const Case& c : cases) {
        int promoted = 0;
        for (int seed = 1; seed <= 400; ++seed) {
            Rng rng(seed);
            const BotProfile p = BotRoster::ForTrophies(c.trophies, rng);
            if (p.difficulty != c.base) {
                ASSERT_TRUE(c.mayPromote) << c.trophies;
                ASSERT_EQ(p.difficulty, BotDifficulty::Skipper);
                ++promoted;
            }
            // The jitter is at most 60 either way and never takes the trophies below zero: a
            // player with 0 meets bots of 0 to 60.
            EXPECT_GE(p.trophies, std::max(0, c.trophies - 60));
            EXPECT_LE(p.trophies, c.trophies + 60);
        }
        if (c.mayPromote) {
            // 160 promotions are expected; the bounds leave 40 on either side, about four standard
            // deviations.
            EXPECT_GT(promoted, 120) << c.trophies;  // about 40 % of 400
            EXPECT_LT(promoted, 200) << c.trophies;
        }
    }
}

TEST(BotRosterTest, ForTrophiesDrawsInStatedOrder) {
    // Outside 300..449 no promotion chance is drawn: the sequence is name, jitter, deck, colour.
    Rng rng(77), replay(77);
    // `replay` starts from the same seed and repeats each draw by hand, so the checks below must
    // stay in the order in which ForTrophies draws.
    const BotProfile p = BotRoster::ForTrophies(100, rng);
    EXPECT_EQ(p.name, BotRoster::Names[static_cast<size_t>(replay.Next(18))]);
    EXPECT_EQ(p.trophies, std::max(0, 100 + replay.Range(-60, 61)));
    EXPECT_EQ(p.deck, BotRoster::RandomDeck(replay));
    EXPECT_EQ(p.colorHex, BotRoster::Colors[static_cast<size_t>(replay.Next(6))]);
    EXPECT_EQ(p.difficulty, BotDifficulty::Rookie);
    EXPECT_FLOAT_EQ(p.thinkMin, 0.8f);
    EXPECT_FLOAT_EQ(p.thinkMax, 2.0f);
    EXPECT_FLOAT_EQ(p.emoteChance, 0.25f);
    EXPECT_EQ(p.skinId, "classic_navy");

    Rng a(5), b(5);
    // Equal seeds give equal profiles in both modes, so the mode neither changes the result nor
    // takes a draw that would shift it.
    EXPECT_EQ(BotRoster::ForTrophies(800, a, GameMode::Classic), BotRoster::ForTrophies(800, b, GameMode::Extreme));
}

TEST(BotRosterTest, RandomDecksAreLegal) {
    for (int seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        const auto deck = BotRoster::RandomDeck(rng);
        ASSERT_EQ(deck.size(), 8u);
        // A set drops duplicates, so a size of 8 means eight different cards.
        EXPECT_EQ(std::set<CardId>(deck.begin(), deck.end()).size(), 8u);
        EXPECT_TRUE(deck[0] == CardId::Radar || deck[0] == CardId::Sonar);
        EXPECT_TRUE(deck[1] == CardId::Shield || deck[1] == CardId::Repair);
        for (CardId c : deck) EXPECT_FALSE(CardRules::IsExpansion(c));
    }
}

TEST(BotRosterTest, MakeKeepsGivenValuesAndTunes) {
    Rng rng(3);
    const BotProfile p = BotRoster::Make("Iron Ingrid", BotDifficulty::Admiral, rng, "coral", "#112233");
    EXPECT_EQ(p.name, "Iron Ingrid");
    EXPECT_EQ(p.difficulty, BotDifficulty::Admiral);
    EXPECT_EQ(p.skinId, "coral");
    EXPECT_EQ(p.colorHex, "#112233");
    // The trophies are not passed in: Make sets 200 itself, while the think times and emote chance
    // follow from Admiral.
    EXPECT_EQ(p.trophies, 200);
    EXPECT_FLOAT_EQ(p.thinkMin, 0.6f);
    EXPECT_FLOAT_EQ(p.thinkMax, 1.4f);
    EXPECT_FLOAT_EQ(p.emoteChance, 0.15f);
}
