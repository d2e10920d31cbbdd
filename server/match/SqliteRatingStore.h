#pragma once

#include <memory>
#include <string>

#include "RatingStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace keelwright {

// Ratings in an SQLite file: one row per account, both players of a battle written in one
// transaction, every statement prepared with bound parameters.
class SqliteRatingStore final : public IRatingStore {
public:
    // nullptr (and a logged reason) when the file cannot be opened or set up.
    static std::unique_ptr<SqliteRatingStore> Open(const std::string& path);
    ~SqliteRatingStore() override;

    std::optional<int32_t> Load(const std::string& accountId) override;
    bool SaveResult(const std::string& accountA, int32_t ratingA, const std::string& accountB,
                    int32_t ratingB) override;

private:
    SqliteRatingStore() = default;
    bool Exec(const char* sql);
    bool Upsert(const std::string& accountId, int32_t rating);

    sqlite3* _db = nullptr;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _upsert = nullptr;
};

}  // namespace keelwright
