#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/GameTypes.h"

namespace keelwright {

// One player waiting for a match. `player` is the server's handle on the player's connection.
struct QueueEntry {
    uint64_t player = 0;
    GameMode mode = GameMode::Classic;
    MatchType type = MatchType::Casual;
    int32_t rating = 0;
    double joinedAt = 0.0;  // seconds on the server's clock
    std::string instance = {};  // the server instance holding the connection; empty for this one
    std::string name = {};      // what a battle on another instance needs of the player
    std::string accountId = {};
    std::string battleId = {};  // set by a shared queue: the battle it seated the pair in
};

// How far apart two ranked ratings may be: a base gap that widens the longer a player waits.
struct PairingRules {
    int32_t baseGap = 100;
    double gapPerSecond = 15.0;
    int32_t Gap(double waited) const { return baseGap + static_cast<int32_t>(gapPerSecond * std::max(0.0, waited)); }
};

// The waiting players. Players meet only in the same mode and type; ranked pairs the closest
// ratings within the oldest player's accepted gap, oldest waiting first; casual pairs in order of arrival.
class IMatchQueue {
public:
    virtual ~IMatchQueue() = default;
    virtual void Add(const QueueEntry& entry) = 0;
    // False when the player was not waiting.
    virtual bool Remove(uint64_t player) = 0;
    virtual bool Contains(uint64_t player) const = 0;
    virtual size_t Count(GameMode mode, MatchType type) const = 0;
    // Takes the pairs that can meet at `now` out of the queue, the older player first in each.
    virtual std::vector<std::pair<QueueEntry, QueueEntry>> Pair(double now) = 0;
    // The entries the last Pair took out because their account is seated in a battle already
    // (queued on two instances at once); `battleId` names that battle.
    virtual std::vector<QueueEntry> TakeSeated() { return {}; }
};

class MemoryMatchQueue final : public IMatchQueue {
public:
    explicit MemoryMatchQueue(PairingRules rules = {}) : _rules(rules) {}

    void Add(const QueueEntry& entry) override;
    bool Remove(uint64_t player) override;
    bool Contains(uint64_t player) const override;
    size_t Count(GameMode mode, MatchType type) const override;
    std::vector<std::pair<QueueEntry, QueueEntry>> Pair(double now) override;

private:
    static constexpr int Buckets = 4;  // Classic/Extreme × Casual/Ranked
    static int Bucket(GameMode mode, MatchType type);
    void PairBucket(std::vector<QueueEntry>& waiting, double now, std::vector<std::pair<QueueEntry, QueueEntry>>& out);

    PairingRules _rules;
    std::vector<QueueEntry> _waiting[Buckets];  // in order of arrival
};

}  // namespace keelwright
