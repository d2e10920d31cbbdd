#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "RatingStore.h"

namespace keelwright {

// Battle results the ratings store has not taken yet, kept where every instance of the cluster sees
// them: when the instance that holds one dies before the store is back, another stores it (once:
// the store keys results by battle). Calls may wait for a round trip; they come from one thread.
class IRatingOutbox {
public:
    virtual ~IRatingOutbox() = default;
    // Keeps the result until it is removed; false when the outbox cannot be reached.
    virtual bool Put(const BattleResult& result) = 0;
    virtual void Remove(const std::string& battleId) = 0;
    // Up to `limit` results put at least `age` ago, by any instance, oldest first.
    virtual std::vector<BattleResult> Older(std::chrono::seconds age, size_t limit) = 0;
};

}  // namespace keelwright
