#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "RatingStore.h"

namespace keelwright::testing {

// A store in this process that answers on the ratings' worker threads, as a database does, and
// fails every call while `down`.
struct GatedStore final : IRatingStore {
    MemoryRatingStore inner;
    std::atomic<bool> down{false};
    std::string refused;  // a battle whose result fails while `refusing` (set before the first call)
    std::atomic<bool> refusing{true};
    std::atomic<bool> hanging{false};  // Store waits for it to clear, as a stalled database would
    std::atomic<int> attempts{0};  // of Store
    // Load, once it has read, waits for `loadHeld` to clear; Store, once it has stored, for `storeHeld`
    // (a database's answer on its way back); `loadsHeld` and `storesHeld` count those waits.
    std::atomic<bool> loadHeld{false};
    std::atomic<bool> storeHeld{false};
    std::atomic<int> loadsHeld{0};
    std::atomic<int> storesHeld{0};
    std::optional<int32_t> Load(const std::string& accountId, Deadline deadline) override {
        if (down) return std::nullopt;
        const auto rating = inner.Load(accountId, deadline);
        if (loadHeld) ++loadsHeld;
        while (loadHeld) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return rating;
    }
    RatingWrite Store(const BattleResult& result, Deadline deadline) override {
        ++attempts;
        while (hanging) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (down || (refusing && result.battleId == refused)) return {};
        const RatingWrite write = inner.Store(result, deadline);
        if (storeHeld) ++storesHeld;
        while (storeHeld) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return write;
    }
    bool Ping(Deadline) override { return !down; }
    std::string Backend() const override { return "gated"; }
};

// A deadline no store call should need.
inline IRatingStore::Deadline SoonEnough() { return std::chrono::steady_clock::now() + std::chrono::seconds(20); }

// Waits for `condition` (checked every few milliseconds) for at most `bound`.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace keelwright::testing
