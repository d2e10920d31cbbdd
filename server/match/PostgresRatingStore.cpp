#include "PostgresRatingStore.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace keelwright {

namespace {

constexpr const char* SelectRating = "kw_select_rating";
constexpr const char* InsertAccounts = "kw_insert_accounts";
constexpr const char* UpdateRatings = "kw_update_ratings";
constexpr const char* InsertBattle = "kw_insert_battle";

// A result freed on every path.
struct Result {
    PGresult* r;
    explicit Result(PGresult* result) : r(result) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ExecStatusType Status() const { return r ? PQresultStatus(r) : PGRES_FATAL_ERROR; }
};

void LogError(const char* what, pg_conn* db) {
    std::fprintf(stderr, "[Ratings] %s: %s\n", what, db ? PQerrorMessage(db) : "out of memory");
}

}  // namespace

std::unique_ptr<PostgresRatingStore> PostgresRatingStore::Open(const std::string& url) {
    std::unique_ptr<PostgresRatingStore> store(new PostgresRatingStore());
    store->_url = url;
    if (!store->Connect()) return nullptr;
    if (!store->Command("CREATE TABLE IF NOT EXISTS ratings (account TEXT PRIMARY KEY NOT NULL, "
                        "rating INTEGER NOT NULL, updated TIMESTAMPTZ NOT NULL DEFAULT now())") ||
        !store->Command("CREATE TABLE IF NOT EXISTS battle_results (battle TEXT PRIMARY KEY NOT NULL, "
                        "stored TIMESTAMPTZ NOT NULL DEFAULT now())") ||
        !store->Prepare())
        return nullptr;
    return store;
}

PostgresRatingStore::~PostgresRatingStore() {
    if (_db) PQfinish(_db);
}

bool PostgresRatingStore::Connect() {
    if (_db) PQfinish(_db);
    _db = PQconnectdb(_url.c_str());
    _connected = _db && PQstatus(_db) == CONNECTION_OK;
    if (!_connected) LogError("cannot reach the ratings database", _db);
    // The server's notices ("relation already exists, skipping") are not worth a log line.
    else PQsetNoticeProcessor(_db, [](void*, const char*) {}, nullptr);
    return _connected;
}

bool PostgresRatingStore::Prepare() {
    const struct {
        const char* name;
        const char* sql;
        int params;
    } statements[] = {
        {SelectRating, "SELECT rating FROM ratings WHERE account = $1", 1},
        {InsertAccounts, "INSERT INTO ratings (account, rating) VALUES ($1, 0), ($2, 0) ON CONFLICT (account) DO NOTHING",
         2},
        {UpdateRatings,
         "UPDATE ratings SET rating = CASE account WHEN $1 THEN $2::integer ELSE $4::integer END, updated = now() "
         "WHERE account IN ($1, $3)",
         4},
        {InsertBattle, "INSERT INTO battle_results (battle) VALUES ($1) ON CONFLICT (battle) DO NOTHING", 1},
    };
    for (const auto& s : statements) {
        Result r(PQprepare(_db, s.name, s.sql, s.params, nullptr));
        if (r.Status() != PGRES_COMMAND_OK) {
            LogError("cannot prepare statements", _db);
            _connected = false;
            return false;
        }
    }
    return true;
}

bool PostgresRatingStore::EnsureConnected() {
    if (_db && PQstatus(_db) == CONNECTION_OK) return _connected = true;
    std::fprintf(stderr, "[Ratings] connection to the ratings database lost; reconnecting\n");
    return Connect() && Prepare();
}

bool PostgresRatingStore::Command(const char* sql) {
    Result r(PQexec(_db, sql));
    if (r.Status() == PGRES_COMMAND_OK) return true;
    LogError("statement failed", _db);
    return false;
}

bool PostgresRatingStore::Reachable() {
    if (!EnsureConnected()) return false;
    Result r(PQexec(_db, "SELECT 1"));
    _connected = r.Status() == PGRES_TUPLES_OK;
    return _connected;
}

std::optional<int32_t> PostgresRatingStore::Load(const std::string& accountId) {
    if (!EnsureConnected()) return std::nullopt;
    const char* values[] = {accountId.c_str()};
    Result r(PQexecPrepared(_db, SelectRating, 1, values, nullptr, nullptr, 0));
    if (r.Status() != PGRES_TUPLES_OK) {
        LogError("read failed", _db);
        _connected = PQstatus(_db) == CONNECTION_OK;
        return std::nullopt;
    }
    if (PQntuples(r.r) == 0) return 0;
    return static_cast<int32_t>(std::strtol(PQgetvalue(r.r, 0, 0), nullptr, 10));
}

bool PostgresRatingStore::WriteRatings(const std::string& accountA, int32_t ratingA, const std::string& accountB,
                                       int32_t ratingB) {
    const std::string a = std::to_string(ratingA);
    const std::string b = std::to_string(ratingB);
    const char* accounts[] = {accountA.c_str(), accountB.c_str()};
    const char* ratings[] = {accountA.c_str(), a.c_str(), accountB.c_str(), b.c_str()};
    Result inserted(PQexecPrepared(_db, InsertAccounts, 2, accounts, nullptr, nullptr, 0));
    if (inserted.Status() != PGRES_COMMAND_OK) return false;
    Result updated(PQexecPrepared(_db, UpdateRatings, 4, ratings, nullptr, nullptr, 0));
    return updated.Status() == PGRES_COMMAND_OK;
}

bool PostgresRatingStore::SaveResult(const std::string& accountA, int32_t ratingA, const std::string& accountB,
                                     int32_t ratingB) {
    if (!EnsureConnected()) return false;
    if (!Command("BEGIN")) return false;
    if (WriteRatings(accountA, ratingA, accountB, ratingB) && Command("COMMIT")) return true;
    LogError("write failed", _db);
    Command("ROLLBACK");
    _connected = PQstatus(_db) == CONNECTION_OK;
    return false;
}

bool PostgresRatingStore::SaveBattleResult(const std::string& battleId, uint64_t epoch, const std::string& accountA,
                                           int32_t ratingA, const std::string& accountB, int32_t ratingB) {
    (void)epoch;
    if (!EnsureConnected()) return false;
    if (!Command("BEGIN")) return false;
    const char* battle[] = {battleId.c_str()};
    Result claimed(PQexecPrepared(_db, InsertBattle, 1, battle, nullptr, nullptr, 0));
    bool ok = claimed.Status() == PGRES_COMMAND_OK;
    // No row inserted: this battle's result is in already.
    const bool fresh = ok && std::string_view(PQcmdTuples(claimed.r)) == "1";
    if (ok && fresh) ok = WriteRatings(accountA, ratingA, accountB, ratingB);
    if (ok && Command("COMMIT")) return true;
    LogError("write failed", _db);
    Command("ROLLBACK");
    _connected = PQstatus(_db) == CONNECTION_OK;
    return false;
}

}  // namespace keelwright
