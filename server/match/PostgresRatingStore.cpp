/*
 * Reads and writes player ratings through a small pool of PostgreSQL connections. Open builds the
 * pool and prepares the tables over the first connection; the others connect when a call first
 * borrows them. Load, Store and Ping each hand a lambda to Run, which takes an idle connection,
 * opens it if needed and puts it back afterwards. Run may call that lambda a second time after a
 * dropped connection, so the work must be repeatable. The idle list is what concurrent calls
 * share.
 */
#include "PostgresRatingStore.h"

#include <charconv>

#include "core/Log.h"

namespace keelwright {

namespace {

using namespace std::chrono_literals;

// Instances starting together wait for the first one's set-up.
constexpr auto SetUpTime = 30s;

// The whole text must be a number that fits: "12" gives 12, while "12x", an empty text or a value
// beyond 32 bits gives nullopt.
std::optional<int32_t> Integer(std::string_view text) {
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The accounts' ratings from rows of (account, rating).
std::array<int32_t, 2> RatingsIn(const PostgresResult& rows, const std::array<std::string, 2>& accounts) {
    // Neither RETURNING nor a SELECT without ORDER BY promises a row order, so rows are matched by
    // account. An account without a row keeps 0.
    std::array<int32_t, 2> ratings{0, 0};
    for (int row = 0; row < rows.Rows(); ++row)
        for (int s = 0; s < 2; ++s)
            if (rows.Value(row, 0) == accounts[s]) ratings[s] = Integer(rows.Value(row, 1)).value_or(0);
    return ratings;
}

}  // namespace

std::unique_ptr<PostgresRatingStore> PostgresRatingStore::Open(const std::string& url, size_t connections) {
    std::unique_ptr<PostgresRatingStore> store(new PostgresRatingStore());
    // Asking for 0 connections still makes one, because SetUp uses the first.
    for (size_t i = 0; i < std::max<size_t>(connections, 1); ++i) {
        store->_connections.push_back(std::make_unique<PostgresConnection>(url));
        // These pointers stay good while the vector grows: only the unique_ptrs move, not the
        // connections.
        store->_idle.push_back(store->_connections.back().get());
    }
    if (!store->SetUp(std::chrono::steady_clock::now() + SetUpTime)) return nullptr;
    return store;
}

PostgresRatingStore::~PostgresRatingStore() = default;

bool PostgresRatingStore::SetUp(Deadline deadline) {
    // Used without _lock although it is already on the idle list: no other thread has the store
    // yet.
    PostgresConnection& db = *_connections.front();
    if (!db.Open(deadline)) {
        Log::Error("[Ratings] cannot reach the ratings database: " + db.Error());
        return false;
    }
    // Held by this session until unlocked or the connection closes, whatever fails on the way.
    constexpr const char* Steps[] = {
        "SELECT pg_advisory_lock(hashtext('keelwright ratings schema'))",
        "CREATE TABLE IF NOT EXISTS ratings (account TEXT PRIMARY KEY NOT NULL, rating INTEGER NOT NULL, "
        "updated TIMESTAMPTZ NOT NULL DEFAULT now())",
        "CREATE TABLE IF NOT EXISTS battle_results (battle TEXT PRIMARY KEY NOT NULL, "
        "stored TIMESTAMPTZ NOT NULL DEFAULT now())",
        // Databases made before results carried their changes have the first two columns only.
        "ALTER TABLE battle_results ADD COLUMN IF NOT EXISTS epoch BIGINT NOT NULL DEFAULT 0, "
        "ADD COLUMN IF NOT EXISTS account_a TEXT, ADD COLUMN IF NOT EXISTS delta_a INTEGER, "
        "ADD COLUMN IF NOT EXISTS account_b TEXT, ADD COLUMN IF NOT EXISTS delta_b INTEGER",
        "SELECT pg_advisory_unlock(hashtext('keelwright ratings schema'))",
    };
    // Order matters: the ALTER needs its table, and Store's INSERT names the columns it adds. On a
    // database already set up, the IF NOT EXISTS steps change nothing.
    for (const char* step : Steps) {
        if (db.Exec(step, {}, deadline).Done()) continue;
        Log::Error("[Ratings] cannot set up the ratings tables: " + db.Error());
        db.Close();
        return false;
    }
    return true;
}

bool PostgresRatingStore::Run(const char* what, Deadline deadline, const Work& work) {
    PostgresConnection* db = nullptr;
    {
        std::unique_lock lock(_lock);
        if (!_returned.wait_until(lock, deadline, [this] { return !_idle.empty(); })) {
            Log::Warning(std::string("[Ratings] ") + what + ": every connection to the ratings database is busy");
            return false;
        }
        // The back holds the connection returned last, which is the likeliest to be open. Once off
        // the list it belongs to this call alone, so the work runs without the lock.
        db = _idle.back();
        _idle.pop_back();
    }
    bool done = false;
    // Open returns at once if libpq still believes the connection is good, so a drop may only show
    // up inside the work. The second pass then resets the connection and starts the work from its
    // beginning.
    for (int attempt = 0; attempt < 2 && !done; ++attempt) {
        if (!db->Open(deadline)) break;
        done = work(*db);
        if (done) break;
        if (!db->Broken() || std::chrono::steady_clock::now() >= deadline) {
            // A statement failed on a live connection: whatever it began is undone, and it is not
            // tried again (it would fail the same way). Nor is work whose time ran out.
            if (!db->Broken()) db->Exec("ROLLBACK", {}, deadline);
            break;
        }
        if (attempt == 0) Log::Warning("[Ratings] the ratings database dropped the connection; connecting again");
    }
    if (!done) Log::Warning(std::string("[Ratings] ") + what + " failed: " + db->Error());
    {
        std::lock_guard lock(_lock);
        // A closed or broken connection goes back too; the next Run to take it opens it again.
        _idle.push_back(db);
    }
    _returned.notify_one();
    return done;
}

std::optional<int32_t> PostgresRatingStore::Load(const std::string& accountId, Deadline deadline) {
    std::optional<int32_t> rating;
    Run("reading a rating", deadline, [&](PostgresConnection& db) {
        const PostgresResult rows = db.Exec("SELECT rating FROM ratings WHERE account = $1", {accountId}, deadline);
        if (!rows.Done()) return false;
        // No row means a rating of 0; an empty optional is kept for a read that failed.
        rating = rows.Rows() == 0 ? 0 : Integer(rows.Value(0, 0)).value_or(0);
        return true;
    });
    return rating;
}

RatingWrite PostgresRatingStore::Store(const BattleResult& result, Deadline deadline) {
    // Plain references, not a structured binding: the lambdas below capture them.
    const std::string& a = result.accounts[0];
    const std::string& b = result.accounts[1];
    const std::string deltaA = std::to_string(result.deltas[0]);
    const std::string deltaB = std::to_string(result.deltas[1]);
    RatingWrite write;
    const bool stored = Run("storing a battle's result", deadline, [&](PostgresConnection& db) {
        // The claim on the battle and the rating change commit together, so neither can be kept
        // without the other.
        if (!db.Exec("BEGIN", {}, deadline).Done()) return false;
        // The battle key decides who applies the change. If the connection drops after the server
        // committed but before its answer arrives, the second run inserts 0 rows here and leaves
        // the ratings alone.
        const PostgresResult claimed = db.Exec(
            "INSERT INTO battle_results (battle, epoch, account_a, delta_a, account_b, delta_b) "
            "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (battle) DO NOTHING",
            {result.battleId, std::to_string(result.epoch), a, deltaA, b, deltaB}, deadline);
        if (!claimed.Done()) return false;
        PostgresResult ratings;
        if (claimed.Affected() == 1) {
            // The rows are made first so that the update below finds (and locks) both.
            if (!db.Exec("INSERT INTO ratings (account, rating) VALUES ($1, 0), ($2, 0) "
                         "ON CONFLICT (account) DO NOTHING",
                         {a, b}, deadline)
                     .Done())
                return false;
            // Ratings stop at 0: 10 with a change of -25 becomes 0, not -15.
            ratings = db.Exec("UPDATE ratings SET rating = GREATEST(0, rating + CASE account WHEN $1 THEN "
                              "$2::integer ELSE $4::integer END), updated = now() "
                              "WHERE account IN ($1, $3) RETURNING account, rating",
                              {a, deltaA, b, deltaB}, deadline);
            write.status = RatingWrite::Status::Stored;
        } else {
            // These are the current ratings, which may already include later battles.
            ratings = db.Exec("SELECT account, rating FROM ratings WHERE account IN ($1, $2)", {a, b}, deadline);
            write.status = RatingWrite::Status::AlreadyStored;
        }
        if (!ratings.Done() || !db.Exec("COMMIT", {}, deadline).Done()) return false;
        write.ratings = RatingsIn(ratings, result.accounts);
        return true;
    });
    // A failed run may have set the status before its COMMIT failed, so a fresh value is returned
    // instead.
    return stored ? write : RatingWrite{};
}

bool PostgresRatingStore::Ping(Deadline deadline) {
    return Run("checking the ratings database", deadline,
               [&](PostgresConnection& db) { return db.Exec("SELECT 1", {}, deadline).Done(); });
}

}  // namespace keelwright
