#pragma once

#include <memory>
#include <string>

#include "RatingStore.h"

struct pg_conn;

namespace keelwright {

// Ratings in a PostgreSQL database several server instances share: one row per account, both
// players of a battle written in one transaction (with the battle's id, so it is stored once), every statement prepared with bound parameters.
// The table is created on first start. A dropped connection is re-opened on the next call.
// Not safe for calls from several threads at once (the match server serialises them).
class PostgresRatingStore final : public IRatingStore {
public:
    // nullptr (and a logged reason) when the database cannot be reached or set up.
    // `url` is a libpq connection string or URI ("postgresql://user@host:port/db").
    static std::unique_ptr<PostgresRatingStore> Open(const std::string& url);
    ~PostgresRatingStore() override;

    std::optional<int32_t> Load(const std::string& accountId) override;
    bool SaveResult(const std::string& accountA, int32_t ratingA, const std::string& accountB,
                    int32_t ratingB) override;
    bool SaveBattleResult(const std::string& battleId, uint64_t epoch, const std::string& accountA, int32_t ratingA,
                          const std::string& accountB, int32_t ratingB) override;
    std::string Backend() const override { return "postgresql"; }
    // Asks the database a trivial question (re-opening a dropped connection).
    bool Reachable() override;
    // Whether the last call found the database reachable.
    bool Connected() const { return _connected; }

private:
    PostgresRatingStore() = default;
    bool Connect();
    bool Prepare();
    bool EnsureConnected();
    bool Command(const char* sql);
    // Inside BEGIN: both ratings written.
    bool WriteRatings(const std::string& accountA, int32_t ratingA, const std::string& accountB, int32_t ratingB);

    std::string _url;
    pg_conn* _db = nullptr;
    bool _connected = false;
};

}  // namespace keelwright
