#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "RatingStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace keelwright {

// Ratings in an SQLite file: one row per account and one per battle stored, a battle's result
// written in one transaction (once, however often it is submitted), ratings moved by each result's
// change; every statement prepared with bound parameters. Calls from several threads take turns.
class SqliteRatingStore final : public IRatingStore {
public:
    // nullptr (and a logged reason) when the file cannot be opened or set up.
    static std::unique_ptr<SqliteRatingStore> Open(const std::string& path);
    ~SqliteRatingStore() override;

    std::optional<int32_t> Load(const std::string& accountId, Deadline deadline) override;
    RatingWrite Store(const BattleResult& result, Deadline deadline) override;

private:
    SqliteRatingStore() = default;
    bool Exec(const char* sql);
    std::optional<int32_t> Select(const std::string& accountId);
    // Runs a bound statement that returns no rows, and clears it.
    bool Step(sqlite3_stmt* statement);

    std::mutex _lock;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _claim = nullptr;
    sqlite3_stmt* _add = nullptr;
};

}  // namespace keelwright
