/*
 * Checks the SQLite rating store against real files: results add up and count once, survive
 * reopening, work on a file with the ratings table alone, and the files get owner-only
 * permissions. Most tests take a TempDatabase, open a store on its path and compare what Load and
 * Store return. The TempDatabase is declared before the store, so the store is destroyed first and
 * the files are removed after it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "RatingStoreCases.h"
#include "SqliteRatingStore.h"

using namespace keelwright;
using keelwright::testing::ResultOf;
using keelwright::testing::SoonEnough;

namespace {

// A database file in the temporary folder, removed with its journal files.
struct TempDatabase {
    // The process id and test name keep parallel runs apart. current_test_info() is null outside a
    // running test, so a TempDatabase has to be created inside one.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("kw_ratings_" + std::to_string(::getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    TempDatabase() { Remove(); }
    ~TempDatabase() { Remove(); }
    void Remove() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    }
};

}  // namespace

TEST(SqliteRatingStore, ResultsCountOnceAndAddUp) {
    TempDatabase db;
    auto store = SqliteRatingStore::Open(db.path.string());
    ASSERT_TRUE(store);
    keelwright::testing::ExpectResultsCountOnceAndAddUp(*store, "sqlite");
}

TEST(SqliteRatingStore, KeepsRatingsAndBattlesAcrossReopeningAndTakesAccountIdsLiterally) {
    TempDatabase db;
    // Pasted into SQL text, the quote would end the string and the rest would drop the table;
    // taken literally it is just another id.
    const std::string hostile = "x'); DROP TABLE ratings; --";
    {
        // The inner scope destroys this store, so the checks below read what reached the file.
        auto store = SqliteRatingStore::Open(db.path.string());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Load("new", SoonEnough()), 0);
        EXPECT_TRUE(store->Store(ResultOf("one", hostile, 25, "b", -18), SoonEnough()).Ok());
        EXPECT_TRUE(store->Store(ResultOf("two", "b", 30, "c", 7), SoonEnough()).Ok());
    }
    auto store = SqliteRatingStore::Open(db.path.string());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Load(hostile, SoonEnough()), 25);
    // A rating stops at zero: b goes from 0 by -18 to 0, then by +30 to 30, where a plain sum
    // would give 12.
    EXPECT_EQ(store->Load("b", SoonEnough()), 30);
    EXPECT_EQ(store->Load("c", SoonEnough()), 7);
    // The same battle id again, through a new store: the rating stays 25 instead of becoming 50,
    // so the battle's record has to be in the file too.
    EXPECT_EQ(store->Store(ResultOf("one", hostile, 25, "b", -18), SoonEnough()).status,
              RatingWrite::Status::AlreadyStored);
    EXPECT_EQ(store->Load(hostile, SoonEnough()), 25);
}

// A file written before results were kept per battle holds the ratings table alone.
TEST(SqliteRatingStore, OpensAFileOfAnEarlierBuildWithItsRatings) {
    TempDatabase db;
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(db.path.c_str(), &old), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old,
                           "CREATE TABLE ratings (account TEXT PRIMARY KEY NOT NULL, rating INTEGER NOT NULL, "
                           "updated INTEGER NOT NULL); INSERT INTO ratings VALUES ('a', 1000, 0), ('b', 900, 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(old);
    auto store = SqliteRatingStore::Open(db.path.string());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Load("a", SoonEnough()), 1000);
    // 1000 + 20 and 900 - 15, in the order the accounts were given. Storing needs battle records,
    // which the old file has no table for.
    EXPECT_EQ(store->Store(ResultOf("two", "a", 20, "b", -15), SoonEnough()).ratings,
              (std::array<int32_t, 2>{1020, 885}));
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
        EXPECT_TRUE(store->Store(ResultOf("one", "a", 10, "b", -10), SoonEnough()).Ok());
        // Checked while the store is open, since SQLite normally deletes the -wal and -shm files
        // when the last connection closes.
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
