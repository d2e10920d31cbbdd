#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace keelwright {

// One ranked battle's result: each player's rating change, computed from the ratings the players
// had when they were paired. The store adds the changes to the ratings it holds, so two results
// computed from the same earlier rating both count.
struct BattleResult {
    std::string battleId;
    uint64_t epoch = 0;  // the claim on the battle of the host that finished it
    std::array<std::string, 2> accounts;
    std::array<int32_t, 2> deltas{};
};

// What storing a result came to; `ratings` are the two accounts' ratings as stored after it.
struct RatingWrite {
    enum class Status { Stored, AlreadyStored, Failed };
    Status status = Status::Failed;
    std::array<int32_t, 2> ratings{-1, -1};
    bool Ok() const { return status != Status::Failed; }
};

// Where ranked ratings live, keyed by the sign-in service's account id. New accounts start at 0, and
// no rating goes below 0. Safe for calls from several threads at once; every call ends by its
// deadline (a store that cannot answer in time fails the call).
class IRatingStore {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~IRatingStore() = default;
    // The account's rating (0 when unknown); nullopt when the store cannot be read.
    virtual std::optional<int32_t> Load(const std::string& accountId, Deadline deadline) = 0;
    // Stores the result once, in one transaction: the battle's row keyed by its id, then each
    // account's rating moved by its change. A battle stored before (another instance took it over
    // and replayed its end, or a retry of a write whose answer was lost) stores nothing and answers
    // AlreadyStored.
    virtual RatingWrite Store(const BattleResult& result, Deadline deadline) = 0;
    // Asks the store a trivial question; false when it does not answer.
    virtual bool Ping(Deadline) { return true; }
    // For /healthz: the store's name ("" for one kept in this process).
    virtual std::string Backend() const { return {}; }
    // True for a store that answers at once with no input or output (kept in memory): its calls
    // are made in place rather than on the ratings' worker threads.
    virtual bool Immediate() const { return false; }
};

// Ratings kept in this process only (a server started without a database, and tests).
class MemoryRatingStore final : public IRatingStore {
public:
    MemoryRatingStore() = default;
    MemoryRatingStore(const MemoryRatingStore&) = delete;
    MemoryRatingStore& operator=(const MemoryRatingStore& other) {
        std::scoped_lock both(_lock, other._lock);
        _ratings = other._ratings;
        _battles = other._battles;
        return *this;
    }

    std::optional<int32_t> Load(const std::string& accountId, Deadline = {}) override {
        std::lock_guard lock(_lock);
        const auto it = _ratings.find(accountId);
        return it == _ratings.end() ? 0 : it->second;
    }
    RatingWrite Store(const BattleResult& result, Deadline = {}) override {
        std::lock_guard lock(_lock);
        RatingWrite write;
        write.status = RatingWrite::Status::AlreadyStored;
        if (_battles.insert(result.battleId).second) {
            write.status = RatingWrite::Status::Stored;
            for (int s = 0; s < 2; ++s) {
                int32_t& rating = _ratings[result.accounts[s]];
                rating = std::max(0, rating + result.deltas[s]);
            }
        }
        for (int s = 0; s < 2; ++s) write.ratings[s] = _ratings[result.accounts[s]];
        return write;
    }
    bool Immediate() const override { return true; }
    // Sets two ratings outright (a test's starting position).
    bool SaveResult(const std::string& accountA, int32_t ratingA, const std::string& accountB, int32_t ratingB) {
        std::lock_guard lock(_lock);
        _ratings[accountA] = ratingA;
        _ratings[accountB] = ratingB;
        return true;
    }

private:
    mutable std::mutex _lock;
    std::unordered_map<std::string, int32_t> _ratings;
    std::set<std::string> _battles;
};

}  // namespace keelwright
