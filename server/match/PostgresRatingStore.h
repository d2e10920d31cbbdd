#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PostgresConnection.h"
#include "RatingStore.h"

namespace keelwright {

// Ratings in a PostgreSQL database several server instances share: one row per account, and one
// per battle stored, so that a battle is rated once whoever submits it and however often. Ratings
// move by each result's change inside the transaction that records the battle (never set to a
// value read earlier). Every statement takes bound parameters.
//
// The tables are made on first start, under an advisory lock so that instances starting together
// on an empty database do not trip over each other. Calls from several threads run side by side
// on a few connections; each call ends by its deadline.
class PostgresRatingStore final : public IRatingStore {
public:
    // nullptr (and a logged reason) when the database cannot be reached or set up.
    // `url` is a libpq connection string or URI ("postgresql://user@host:port/db").
    static std::unique_ptr<PostgresRatingStore> Open(const std::string& url, size_t connections = 2);
    ~PostgresRatingStore() override;

    std::optional<int32_t> Load(const std::string& accountId, Deadline deadline) override;
    RatingWrite Store(const BattleResult& result, Deadline deadline) override;
    bool Ping(Deadline deadline) override;
    std::string Backend() const override { return "postgresql"; }

private:
    using Work = std::function<bool(PostgresConnection&)>;

    PostgresRatingStore() = default;
    bool SetUp(Deadline deadline);
    // Runs `work` on a connection of the pool, rolled back when it fails; once more on a connection
    // made again when the first one turned out dead. `what` names the work for the log.
    bool Run(const char* what, Deadline deadline, const Work& work);

    std::mutex _lock;
    std::condition_variable _returned;
    std::vector<std::unique_ptr<PostgresConnection>> _connections;
    std::vector<PostgresConnection*> _idle;  // under _lock
};

}  // namespace keelwright
