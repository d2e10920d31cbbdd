#pragma once

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "MatchQueue.h"
#include "RedisKeys.h"

struct redisContext;

namespace keelwright {

struct RedisReply;

// The waiting players of several server instances, held in one Redis. Each mode and type is a
// sorted set (ranked by rating, casual by arrival) with the join times beside it; pairing runs as
// one Lua script inside Redis, so the pairs it takes out are claimed atomically and two instances
// never pair the same player. The pairing rules are those of MemoryMatchQueue.
//
// Entries are named by instance and player, so an instance adds and removes only its own players
// while Pair may return players of any instance (their `instance` set). An instance whose liveness
// key is gone has its entries passed over; an account is never paired with itself, and each ranked
// pair's seats are written by the same script, so an account sits in one battle at most. Once
// Redis is reached again after it was lost, this instance's waiting players are added again (a
// restarted Redis without persistence has lost them). Times must be on a clock
// the instances share (seconds of wall time). Not safe for calls from several threads at once.
class RedisMatchQueue final : public IMatchQueue {
public:
    // nullptr (and a logged reason) when Redis cannot be reached. `prefix` begins every key.
    static std::unique_ptr<RedisMatchQueue> Open(const std::string& host, int port, std::string instance,
                                                 PairingRules rules = {}, std::string prefix = "kw:");
    ~RedisMatchQueue() override;

    void Add(const QueueEntry& entry) override;
    bool Remove(uint64_t player) override;
    bool Contains(uint64_t player) const override;
    size_t Count(GameMode mode, MatchType type) const override;
    std::vector<std::pair<QueueEntry, QueueEntry>> Pair(double now) override;
    std::vector<QueueEntry> TakeSeated() override;

    // Whether the last call reached Redis.
    bool Connected() const { return _connected; }
    const std::string& Instance() const { return _instance; }
    // Seconds added to this instance's clock to reach the clock the instances share (wall time).
    void SetClockOffset(double seconds) { _clockOffset = seconds; }

private:
    RedisMatchQueue() = default;
    bool Connect() const;
    RedisReply Script(const std::string& sha, const std::vector<std::string>& args) const;
    std::string Member(uint64_t player) const;
    std::string BucketKey(int bucket) const;
    std::string Key(std::string_view name) const { return SharedKey(_prefix, name); }
    void Write(const QueueEntry& entry, bool onlyIfAbsent);
    // A call's answer: a link that gave none is dropped.
    void Answered(const RedisReply& reply) const;
    // Adds this instance's waiting players again when Redis was reached again after it was lost.
    void Refresh();

    std::string _host;
    int _port = 0;
    std::string _instance;
    std::string _prefix;
    PairingRules _rules;
    double _clockOffset = 0.0;
    mutable redisContext* _redis = nullptr;
    mutable bool _connected = false;
    mutable std::string _addSha, _removeSha, _pairSha;
    mutable bool _opened = false;
    mutable std::chrono::steady_clock::time_point _retryAt{};
    mutable bool _refreshDue = false;  // Redis was reached again after it was lost
    std::unordered_map<uint64_t, QueueEntry> _mine;  // this instance's players waiting
    std::vector<QueueEntry> _seated;
    std::mt19937_64 _random{std::random_device{}()};
};

}  // namespace keelwright
