#include "SqliteRatingStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keelwright {

namespace {
void LogError(const char* what, sqlite3* db) {
    std::fprintf(stderr, "[Ratings] %s: %s\n", what, db ? sqlite3_errmsg(db) : "out of memory");
}

// Makes path a regular file readable by this account only: created 0600 when missing, tightened
// to 0600 when it exists with wider rights. SQLite creates the -wal and -shm files with the
// database file's own mode, so they follow.
bool MakePrivate(const std::string& path, bool create) {
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        if (!create && errno == ENOENT) return true;
        std::fprintf(stderr, "[Ratings] cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) std::fprintf(stderr, "[Ratings] %s is not a regular file\n", path.c_str());
    if (ok && (info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        std::fprintf(stderr, "[Ratings] cannot make %s private: %s\n", path.c_str(), std::strerror(errno));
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
    std::unique_ptr<SqliteRatingStore> store(new SqliteRatingStore());
    if (sqlite3_open_v2(path.c_str(), &store->_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        LogError("cannot open the ratings file", store->_db);
        return nullptr;
    }
    sqlite3_busy_timeout(store->_db, 2000);
    if (!store->Exec("PRAGMA journal_mode=WAL") || !store->Exec("PRAGMA synchronous=NORMAL") ||
        !store->Exec("CREATE TABLE IF NOT EXISTS ratings (account TEXT PRIMARY KEY NOT NULL, "
                     "rating INTEGER NOT NULL, updated INTEGER NOT NULL)"))
        return nullptr;
    if (sqlite3_prepare_v2(store->_db, "SELECT rating FROM ratings WHERE account = ?1", -1, &store->_select,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(store->_db,
                           "INSERT INTO ratings (account, rating, updated) VALUES (?1, ?2, strftime('%s','now')) "
                           "ON CONFLICT(account) DO UPDATE SET rating = excluded.rating, updated = excluded.updated",
                           -1, &store->_upsert, nullptr) != SQLITE_OK) {
        LogError("cannot prepare statements", store->_db);
        return nullptr;
    }
    return store;
}

SqliteRatingStore::~SqliteRatingStore() {
    sqlite3_finalize(_select);
    sqlite3_finalize(_upsert);
    sqlite3_close(_db);
}

bool SqliteRatingStore::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    std::fprintf(stderr, "[Ratings] statement failed: %s\n", message ? message : "unknown error");
    sqlite3_free(message);
    return false;
}

std::optional<int32_t> SqliteRatingStore::Load(const std::string& accountId) {
    sqlite3_reset(_select);
    sqlite3_bind_text(_select, 1, accountId.data(), static_cast<int>(accountId.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(_select);
    std::optional<int32_t> rating;
    if (rc == SQLITE_ROW) rating = static_cast<int32_t>(sqlite3_column_int64(_select, 0));
    else if (rc == SQLITE_DONE) rating = 0;
    else LogError("read failed", _db);
    sqlite3_reset(_select);
    sqlite3_clear_bindings(_select);
    return rating;
}

bool SqliteRatingStore::Upsert(const std::string& accountId, int32_t rating) {
    sqlite3_reset(_upsert);
    sqlite3_bind_text(_upsert, 1, accountId.data(), static_cast<int>(accountId.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(_upsert, 2, rating);
    const bool ok = sqlite3_step(_upsert) == SQLITE_DONE;
    if (!ok) LogError("write failed", _db);
    sqlite3_reset(_upsert);
    sqlite3_clear_bindings(_upsert);
    return ok;
}

bool SqliteRatingStore::SaveResult(const std::string& accountA, int32_t ratingA, const std::string& accountB,
                                   int32_t ratingB) {
    if (!Exec("BEGIN IMMEDIATE")) return false;
    if (Upsert(accountA, ratingA) && Upsert(accountB, ratingB) && Exec("COMMIT")) return true;
    Exec("ROLLBACK");
    return false;
}

}  // namespace keelwright
