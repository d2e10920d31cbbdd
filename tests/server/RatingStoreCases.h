/*
 * Runs one fixed series of battle results through an IRatingStore and checks each write's answer,
 * then reads the final ratings back; the cases share accounts, so each builds on the ratings left
 * before it.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "RatingStore.h"
#include "RatingTestSupport.h"

// What every ratings store does with battle results, whatever keeps them. Account names begin with
// `tag`, so that several runs can share one database.
namespace keelwright::testing {

// Accounts and changes pair up by position, and a write's ratings come back in that same order.
// The epoch matters only to the repeated battle, which passes 2 and must still count as already
// stored.
inline BattleResult ResultOf(std::string battle, std::string a, int32_t deltaA, std::string b, int32_t deltaB,
                             uint64_t epoch = 1) {
    return BattleResult{std::move(battle), epoch, {std::move(a), std::move(b)}, {deltaA, deltaB}};
}

// The store must not have seen `tag` before: battle ids and accounts derive from it, so a second
// run would get AlreadyStored for the first case.
inline void ExpectResultsCountOnceAndAddUp(IRatingStore& store, const std::string& tag) {
    const std::string ann = tag + "-ann", bob = tag + "-bob", cy = tag + "-cy", dee = tag + "-dee";
    using Status = RatingWrite::Status;
    struct Case {
        const char* what;
        BattleResult result;
        Status status;
        std::array<int32_t, 2> ratings;
    } cases[] = {
        {"new accounts start at 0, and none goes below it", ResultOf(tag + "-1", ann, 25, bob, -18),
         Status::Stored, {25, 0}},
        {"the same battle again (replayed after a take-over, or retried after a lost answer) stores nothing",
         ResultOf(tag + "-1", ann, 25, bob, -18, 2), Status::AlreadyStored, {25, 0}},
        // Both results below were computed from Ann's rating of 25: each change counts.
        {"a second result for Ann adds to her rating", ResultOf(tag + "-2", ann, 20, cy, -15), Status::Stored,
         {45, 0}},
        {"and a third, computed from the same earlier rating, adds to it too", ResultOf(tag + "-3", dee, 30, ann, -12),
         Status::Stored, {30, 33}},
    };
    // Order matters: Ann goes 0 + 25 = 25, stays there on the repeat, then 25 + 20 = 45 and 45 -
    // 12 = 33.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RatingWrite write = store.Store(c.result, SoonEnough());
        EXPECT_EQ(write.status, c.status);
        EXPECT_EQ(write.ratings, c.ratings);
    }
    EXPECT_EQ(store.Load(ann, SoonEnough()), 33);
    EXPECT_EQ(store.Load(bob, SoonEnough()), 0);
    EXPECT_EQ(store.Load(cy, SoonEnough()), 0);
    EXPECT_EQ(store.Load(dee, SoonEnough()), 30);
    // An unknown account must read as 0; an empty optional, a failed load, would not equal it.
    EXPECT_EQ(store.Load(tag + "-nobody", SoonEnough()), 0);
}

}  // namespace keelwright::testing
