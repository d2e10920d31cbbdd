/*
 * Keeps ratings in a SQLite file and counts a battle's result once. Open makes the files private,
 * opens the database, creates the tables and prepares the statements that Load and Store reuse.
 * Store claims the battle's row, adds both deltas if the claim was new and reads the ratings back,
 * all in one transaction. Load and Store take _lock, since they share the connection and its
 * statements.
 */
#include "SqliteRatingStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.h"

namespace keelwright {

namespace {
void LogError(const char* what, sqlite3* db) {
    Log::Warning(std::string("[Ratings] ") + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Makes path a regular file readable by this account only: created 0600 when missing, tightened
// to 0600 when it exists with wider rights. SQLite creates the -wal and -shm files with the
// database file's own mode, so they follow.
bool MakePrivate(const std::string& path, bool create) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from waiting on a special file, which the S_ISREG test then refuses.
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        if (!create && errno == ENOENT) return true;
        Log::Error("[Ratings] cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) Log::Error("[Ratings] " + path + " is not a regular file");
    // 077 covers the rights of group and others: 0644 leaves 044 and is tightened, 0600 leaves 0.
    if (ok && (info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        Log::Error("[Ratings] cannot make " + path + " private: " + std::strerror(errno));
        ok = false;
    }
    ::close(fd);
    return ok;
}
}  // namespace

std::unique_ptr<SqliteRatingStore> SqliteRatingStore::Open(const std::string& path) {
    if (!MakePrivate(path, true) || !MakePrivate(path + "-wal", false) || !MakePrivate(path + "-shm", false)) {
        return nullptr;
    }
    // From here on an early return runs the destructor, which closes the handle; SQLite wants that
    // even after a failed open.
    std::unique_ptr<SqliteRatingStore> store(new SqliteRatingStore());
    // NOMUTEX leaves out SQLite's own locking of the connection, so threads may use it only one at
    // a time, under _lock.
    if (sqlite3_open_v2(path.c_str(), &store->_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        LogError("cannot open the ratings file", store->_db);
        return nullptr;
    }
    sqlite3_busy_timeout(store->_db, 2000);
    if (!store->Exec("PRAGMA journal_mode=WAL") || !store->Exec("PRAGMA synchronous=NORMAL") ||
        !store->Exec("CREATE TABLE IF NOT EXISTS ratings (account TEXT PRIMARY KEY NOT NULL, "
                     "rating INTEGER NOT NULL, updated INTEGER NOT NULL)") ||
        !store->Exec("CREATE TABLE IF NOT EXISTS battle_results (battle TEXT PRIMARY KEY NOT NULL, "
                     "epoch INTEGER NOT NULL, account_a TEXT NOT NULL, delta_a INTEGER NOT NULL, "
                     "account_b TEXT NOT NULL, delta_b INTEGER NOT NULL, stored INTEGER NOT NULL)"))
        return nullptr;
    // A missing account counts as 0 and these writes take no rating below it: 10 with a delta of
    // -25 becomes 0. Preparing needs the tables, so it comes after their creation.
    const struct {
        sqlite3_stmt** statement;
        const char* sql;
    } statements[] = {
        {&store->_select, "SELECT rating FROM ratings WHERE account = ?1"},
        {&store->_claim,
         "INSERT INTO battle_results (battle, epoch, account_a, delta_a, account_b, delta_b, stored) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, strftime('%s','now')) ON CONFLICT(battle) DO NOTHING"},
        {&store->_add,
         "INSERT INTO ratings (account, rating, updated) VALUES (?1, max(0, ?2), strftime('%s','now')) "
         "ON CONFLICT(account) DO UPDATE SET rating = max(0, rating + ?2), updated = excluded.updated"},
    };
    for (const auto& s : statements) {
        if (sqlite3_prepare_v2(store->_db, s.sql, -1, s.statement, nullptr) != SQLITE_OK) {
            LogError("cannot prepare statements", store->_db);
            return nullptr;
        }
    }
    return store;
}

SqliteRatingStore::~SqliteRatingStore() {
    // Statements go first: sqlite3_close refuses to close a connection that still has some.
    sqlite3_finalize(_select);
    sqlite3_finalize(_claim);
    sqlite3_finalize(_add);
    sqlite3_close(_db);
}

bool SqliteRatingStore::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    Log::Warning(std::string("[Ratings] statement failed: ") + (message ? message : "unknown error"));
    sqlite3_free(message);
    return false;
}

std::optional<int32_t> SqliteRatingStore::Select(const std::string& accountId) {
    // The caller holds _lock. An account without a row reads as 0; nullopt is left for a failed
    // read.
    sqlite3_reset(_select);
    sqlite3_bind_text(_select, 1, accountId.data(), static_cast<int>(accountId.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(_select);
    std::optional<int32_t> rating;
    if (rc == SQLITE_ROW) rating = static_cast<int32_t>(sqlite3_column_int64(_select, 0));
    else if (rc == SQLITE_DONE) rating = 0;
    else LogError("read failed", _db);
    // A statement not reset after returning a row would keep its read transaction open.
    sqlite3_reset(_select);
    sqlite3_clear_bindings(_select);
    return rating;
}

std::optional<int32_t> SqliteRatingStore::Load(const std::string& accountId, Deadline) {
    std::lock_guard lock(_lock);
    return Select(accountId);
}

bool SqliteRatingStore::Step(sqlite3_stmt* statement) {
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    if (!ok) LogError("write failed", _db);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return ok;
}

RatingWrite SqliteRatingStore::Store(const BattleResult& result, Deadline) {
    std::lock_guard lock(_lock);
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not between the steps.
    if (!Exec("BEGIN IMMEDIATE")) return {};
    auto text = [](sqlite3_stmt* statement, int index, const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    };
    text(_claim, 1, result.battleId);
    sqlite3_bind_int64(_claim, 2, static_cast<sqlite3_int64>(result.epoch));
    for (int s = 0; s < 2; ++s) {
        text(_claim, 3 + 2 * s, result.accounts[s]);
        sqlite3_bind_int64(_claim, 4 + 2 * s, result.deltas[s]);
    }
    RatingWrite write;
    bool ok = Step(_claim);
    // sqlite3_changes speaks of the latest insert, so it is read before _add runs. It is 0 when
    // the battle was already there.
    const bool fresh = ok && sqlite3_changes(_db) == 1;
    for (int s = 0; s < 2 && ok && fresh; ++s) {
        text(_add, 1, result.accounts[s]);
        sqlite3_bind_int64(_add, 2, result.deltas[s]);
        ok = Step(_add);
    }
    // Ratings are read for a repeated result as well, so the caller gets the current ones.
    for (int s = 0; s < 2 && ok; ++s) {
        const auto rating = Select(result.accounts[s]);
        ok = rating.has_value();
        write.ratings[s] = rating.value_or(-1);
    }
    if (ok && Exec("COMMIT")) {
        write.status = fresh ? RatingWrite::Status::Stored : RatingWrite::Status::AlreadyStored;
        return write;
    }
    // This also takes back the claim, so the same result can be stored on a later try.
    Exec("ROLLBACK");
    return {};
}

}  // namespace keelwright
