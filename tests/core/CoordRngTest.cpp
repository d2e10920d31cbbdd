/*
 * Pins the exact results of Coord and Rng: labels, hash and distance of grid coordinates, and the
 * numbers a seeded generator draws. Most Rng tests run two generators from one seed and compare
 * their next draws, which shows how many values a call used up as well as what it returned.
 * Changing the number of draws a call makes therefore fails here, even when its own result still
 * looks right.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/Coord.h"
#include "core/Rng.h"

namespace keelwright {
namespace {

TEST(Coord, LabelsTextAndValidity) {
    EXPECT_EQ(Coord(0, 0).Label(), "A1");
    EXPECT_EQ(Coord(9, 9).Label(), "J10");
    EXPECT_EQ(Coord::Invalid.ToString(), "(-1,-1)");
    EXPECT_FALSE(Coord::Invalid.IsValid());
    EXPECT_TRUE(Coord(0, 12).IsValid());
    // The larger of the two axis distances: |2-5| = 3 beats |3-1| = 2.
    EXPECT_EQ(Coord(2, 3).Chebyshev(Coord(5, 1)), 3);
    EXPECT_EQ(Coord(3, 4).HashCode(), (3 * 397) ^ 4);
    // The order of Dirs4 is part of the contract: index 1 steps x by +1, index 0 steps y by -1.
    EXPECT_EQ(Coord(1, 2) + Coord::Dirs4[1], Coord(2, 2));
    EXPECT_EQ(Coord::Dirs4[0], Coord(0, -1));
}

TEST(Rng, MatchesTheReferenceSequence) {
    // Seed 0's first draws of the reference subtractive generator.
    Rng rng(0);
    EXPECT_EQ(rng.Next(std::numeric_limits<int32_t>::max()), 1559595546);
    EXPECT_EQ(rng.Next(std::numeric_limits<int32_t>::max()), 1755192844);
}

TEST(Rng, SeedsSharingAMagnitudeAgree) {
    Rng a(12345), b(-12345), c(12345);
    for (int i = 0; i < 200; ++i) {
        const int32_t v = a.Next(1000);
        EXPECT_EQ(v, b.Next(1000));
        EXPECT_EQ(v, c.Next(1000));
    }
    // The minimum has no positive counterpart in int32_t, so it is expected to share the maximum's
    // sequence.
    Rng min(std::numeric_limits<int32_t>::min()), max(std::numeric_limits<int32_t>::max());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(min.Range(-5, 77), max.Range(-5, 77));
}

TEST(Rng, DegenerateCallsDrawNothing) {
    Rng probe(9), reference(9);
    EXPECT_EQ(probe.Next(0), 0);
    EXPECT_EQ(probe.Next(1), 0);
    EXPECT_EQ(probe.Range(5, 5), 5);
    // A reversed range gives back its first argument.
    EXPECT_EQ(probe.Range(6, 5), 6);
    EXPECT_EQ(probe.Pick(std::vector<Coord>{}), Coord(0, 0));
    std::vector<int> one{7};
    probe.Shuffle(one);
    // Had a call above drawn, probe would now be ahead of reference.
    EXPECT_EQ(probe.Next(1 << 30), reference.Next(1 << 30));
}

TEST(Rng, SingleElementCallsDrawOnce) {
    Rng probe(4), reference(4);
    EXPECT_EQ(probe.Pick(std::vector<int>{42}), 42);
    EXPECT_EQ(probe.Range(3, 4), 3);
    // Two samples stand for the one draw of Pick and the one draw of Range.
    reference.Sample();
    reference.Sample();
    EXPECT_EQ(probe.Next(1 << 30), reference.Next(1 << 30));
}

TEST(Rng, ShuffleOfTwoSwapsWhenTheDrawIsZero) {
    for (int seed = 0; seed < 20; ++seed) {
        Rng shuffler(seed), reference(seed);
        std::vector<int> pair{1, 2};
        shuffler.Shuffle(pair);
        // A sample below 0.5 truncates to 0 and means a swap; from 0.5 up it gives 1 and the pair
        // stays.
        const bool swapped = static_cast<int>(reference.Sample() * 2) == 0;
        EXPECT_EQ(pair, swapped ? std::vector<int>({2, 1}) : std::vector<int>({1, 2}));
        EXPECT_EQ(shuffler.Next(1000), reference.Next(1000));
    }
}

TEST(Rng, ChanceEdges) {
    Rng rng(77);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(rng.Chance(0.0f));
        EXPECT_TRUE(rng.Chance(1.0f));
        const float f = rng.Float();
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
}

}  // namespace
}  // namespace keelwright
