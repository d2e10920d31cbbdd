#pragma once

#include <memory>
#include <string>

#include "MatchQueue.h"

struct redisContext;

namespace keelwright {

struct RedisReply;

// The waiting players of several server instances, held in one Redis. Each mode and type is a
// sorted set (ranked by rating, casual by arrival) with the join times beside it; pairing runs as
// one Lua script inside Redis, so the pairs it takes out are claimed atomically and two instances
// never pair the same player. The pairing rules are those of MemoryMatchQueue.
//
// Entries are named by instance and player, so an instance adds and removes only its own players
// while Pair may return players of any instance (their `instance` set). Times must be on a clock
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

    std::string _host;
    int _port = 0;
    std::string _instance;
    std::string _prefix;
    PairingRules _rules;
    double _clockOffset = 0.0;
    mutable redisContext* _redis = nullptr;
    mutable bool _connected = false;
    mutable std::string _addSha, _removeSha, _pairSha;
};

}  // namespace keelwright
