#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST(SqliteRatingStore, FilesAreReadableByTheServerAccountOnly) {
    namespace fs = std::filesystem;
    const auto folder = fs::temp_directory_path() / ("kw_ratings_perm_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    {
        auto store = SqliteRatingStore::Open((folder / "ratings.db").string());
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->SaveResult("a", 1010, "b", 990));
        for (const char* name : {"ratings.db", "ratings.db-wal", "ratings.db-shm"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::exists(folder / name));
            EXPECT_EQ(mode(folder / name), fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    // A file left readable by others (by an older build) is tightened when opened.
    const auto old = folder / "old.db";
    std::ofstream(old).close();
    fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(SqliteRatingStore::Open(old.string()));
    EXPECT_EQ(mode(old), fs::perms::owner_read | fs::perms::owner_write);
    // Something other than a regular file is refused.
    fs::create_directories(folder / "dir.db");
    EXPECT_FALSE(SqliteRatingStore::Open((folder / "dir.db").string()));
    fs::remove_all(folder);
}
