/*
 * Drives MemoryMatchQueue through Add, Pair, Remove and Count with hand-written times. No clock
 * runs: waiting time is the difference between the time given to Pair and the entry's join time.
 */
#include <gtest/gtest.h>

#include "MatchQueue.h"

using namespace keelwright;

namespace {

QueueEntry Ranked(uint64_t id, int32_t rating, double at, GameMode mode = GameMode::Classic) {
    return QueueEntry{id, mode, MatchType::Ranked, rating, at};
}

std::vector<std::pair<uint64_t, uint64_t>> Ids(const std::vector<std::pair<QueueEntry, QueueEntry>>& pairs) {
    std::vector<std::pair<uint64_t, uint64_t>> ids;
    for (const auto& [a, b] : pairs) ids.emplace_back(a.player, b.player);
    return ids;
}

TEST(MatchQueue, CasualPairsInOrderOfArrivalWithinModeAndType) {
    MemoryMatchQueue q;
    q.Add({1, GameMode::Classic, MatchType::Casual, 0, 0});
    q.Add({2, GameMode::Extreme, MatchType::Casual, 0, 1});
    // The 5000 rating is there to be ignored: casual pairing goes by arrival, so 1 still meets 3.
    q.Add({3, GameMode::Classic, MatchType::Casual, 5000, 2});
    q.Add({4, GameMode::Classic, MatchType::Ranked, 0, 3});
    q.Add({5, GameMode::Classic, MatchType::Casual, 0, 4});
    using P = std::vector<std::pair<uint64_t, uint64_t>>;
    // Player 5 is left over in Classic casual, and 2 and 4 have nobody of their own mode and type.
    EXPECT_EQ(Ids(q.Pair(10)), (P{{1, 3}}));
    EXPECT_EQ(q.Count(GameMode::Classic, MatchType::Casual), 1u);
    EXPECT_TRUE(q.Remove(5));
    EXPECT_FALSE(q.Remove(5));
    EXPECT_TRUE(q.Contains(2));
}

TEST(MatchQueue, RankedPairsTheClosestRatingsOldestFirst) {
    MemoryMatchQueue q(PairingRules{100, 10.0});
    q.Add(Ranked(1, 1000, 0));
    q.Add(Ranked(2, 1300, 0));
    q.Add(Ranked(3, 1060, 1));
    q.Add(Ranked(4, 1020, 2));
    using P = std::vector<std::pair<uint64_t, uint64_t>>;
    // The oldest (1) takes its nearest neighbour (4), not the earlier-arrived 3; 3 and 2 are too far apart.
    EXPECT_EQ(Ids(q.Pair(2)), (P{{1, 4}}));
    EXPECT_TRUE(q.Pair(2).empty());
    // The gap widens with waiting: after 14 s player 2 accepts 240 apart.
    EXPECT_TRUE(q.Pair(13.5).empty());
    // Player 2 accepts 235 at 13.5 and 245 at 14.5. Player 3, who came a second later, accepts
    // just 235 by then, so the longer wait decides.
    EXPECT_EQ(Ids(q.Pair(14.5)), (P{{2, 3}}));
}

TEST(MatchQueue, RejoiningReplacesTheEarlierRequest) {
    MemoryMatchQueue q;
    q.Add(Ranked(1, 0, 0));
    q.Add(Ranked(1, 0, 5, GameMode::Extreme));
    // The player id is the key across modes, so the Extreme entry pushes out the Classic one.
    EXPECT_EQ(q.Count(GameMode::Classic, MatchType::Ranked), 0u);
    EXPECT_EQ(q.Count(GameMode::Extreme, MatchType::Ranked), 1u);
}

}  // namespace
