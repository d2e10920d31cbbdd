#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace keelwright {

// Where ranked ratings live, keyed by the sign-in service's account id. New accounts start at 0.
class IRatingStore {
public:
    virtual ~IRatingStore() = default;
    // The account's rating (0 when unknown); nullopt when the store cannot be read.
    virtual std::optional<int32_t> Load(const std::string& accountId) = 0;
    // Stores the two players' new ratings of one battle together; false when nothing was stored.
    virtual bool SaveResult(const std::string& accountA, int32_t ratingA, const std::string& accountB,
                            int32_t ratingB) = 0;
    // The same for the battle `battleId`, ended by its host at `epoch`, stored at most once: a battle
    // another instance already stored (it took the battle over and replayed its end) is not stored
    // again, and that is success.
    virtual bool SaveBattleResult(const std::string& battleId, uint64_t epoch, const std::string& accountA,
                                  int32_t ratingA, const std::string& accountB, int32_t ratingB) {
        (void)battleId;
        (void)epoch;
        return SaveResult(accountA, ratingA, accountB, ratingB);
    }
    // For /healthz: the store's name and whether it answers now ("" for a store kept in this process).
    virtual std::string Backend() const { return {}; }
    virtual bool Reachable() { return true; }
};

class MemoryRatingStore final : public IRatingStore {
public:
    std::optional<int32_t> Load(const std::string& accountId) override {
        const auto it = _ratings.find(accountId);
        return it == _ratings.end() ? 0 : it->second;
    }
    bool SaveResult(const std::string& accountA, int32_t ratingA, const std::string& accountB,
                    int32_t ratingB) override {
        _ratings[accountA] = ratingA;
        _ratings[accountB] = ratingB;
        return true;
    }

private:
    std::unordered_map<std::string, int32_t> _ratings;
};

}  // namespace keelwright
