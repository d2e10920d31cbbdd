#include <gtest/gtest.h>

#include <filesystem>

#include "SqliteRatingStore.h"

using namespace keelwright;

TEST(SqliteRatingStore, KeepsRatingsAcrossReopeningAndTakesAccountIdsLiterally) {
    const auto path = std::filesystem::temp_directory_path() / ("kw_ratings_" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(path);
    const std::string hostile = "x'); DROP TABLE ratings; --";
    {
        auto store = SqliteRatingStore::Open(path.string());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Load("new"), 0);
        EXPECT_TRUE(store->SaveResult(hostile, 1025, "b", 982));
        EXPECT_TRUE(store->SaveResult("b", 1000, "c", 7));
    }
    auto store = SqliteRatingStore::Open(path.string());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Load(hostile), 1025);
    EXPECT_EQ(store->Load("b"), 1000);
    EXPECT_EQ(store->Load("c"), 7);
    store.reset();
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
}

TEST(SqliteRatingStore, RefusesAFileItCannotOpen) {
    EXPECT_FALSE(SqliteRatingStore::Open("/nonexistent-dir/ratings.db"));
}
