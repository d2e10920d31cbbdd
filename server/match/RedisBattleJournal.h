#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "BattleJournal.h"
#include "RedisKeys.h"

struct redisContext;
struct redisReply;

namespace keelwright {

struct RedisReply;

// Battles in Redis: per battle a hash of its set-up, host and epoch, and a list of its inputs, both
// expiring JournalMilliseconds after the last write; per instance a set of the battles it hosts;
// per ranked account its seat. Taking a battle over is one Lua script that raises the epoch, so one
// instance wins it, and only the host of a battle at its current epoch may write to it. Safe for calls from several threads: each call
// takes a connection of a pool (as many as calls at once), so battles journal side by side. After a
// failure, calls fail at once for a second before trying again.
class RedisBattleJournal final : public IBattleJournal {
public:
    // nullptr (and a logged reason) when Redis cannot be reached. `prefix` begins every key and
    // must match the relay's (the liveness keys are read).
    static std::unique_ptr<RedisBattleJournal> Open(const std::string& host, int port, std::string instance,
                                                    std::string prefix = "kw:");
    ~RedisBattleJournal() override;

    bool Begin(const BattleRecord& battle) override;
    JournalWrite Append(const std::string& id, uint64_t epoch, std::string_view entry) override;
    JournalWrite Restore(const BattleRecord& battle) override;
    bool End(const std::string& id, uint64_t epoch) override;
    std::string HostOf(const std::string& id) override;
    std::vector<std::string> HostedBy(const std::string& instance) override;
    std::optional<BattleRecord> Claim(const std::string& id, std::string& host) override;
    std::optional<SeatRecord> SeatOf(const std::string& accountId) override;
    bool Connected() const override { return _connected; }
    uint64_t Generation() const override { return _generation; }

    static constexpr int JournalMilliseconds = 10 * 60 * 1000;

private:
    RedisBattleJournal() = default;
    // An idle connection, or a new one; nullptr while Redis cannot be reached.
    redisContext* Take();
    void Give(redisContext* redis);
    // One command on a connection of the pool; a null reply when Redis could not be reached.
    RedisReply Command(const std::vector<std::string>& words);
    // EVALSHA of one of the scripts, loading them again when Redis lost them (it restarted).
    RedisReply Script(int script, const std::vector<std::string>& args);
    std::string Key(std::string_view kind, std::string_view id) const { return SharedKey(_prefix, kind, id); }
    // The seat keys of a battle journaled here, so that its scripts name every key they touch.
    std::vector<std::string> SeatKeys(const std::string& id);
    void RememberSeats(const BattleRecord& battle);

    std::string _host;
    int _port = 0;
    std::string _instance;
    std::string _prefix;
    std::vector<std::string> _shas;  // set by Open
    std::mutex _lock;                // the pool and the time of the next attempt
    std::vector<redisContext*> _idle;
    std::chrono::steady_clock::time_point _retryAt{};
    std::atomic<bool> _connected{false};
    std::atomic<bool> _lost{false};
    std::atomic<uint64_t> _generation{0};
    std::mutex _seatsLock;
    std::unordered_map<std::string, std::vector<std::string>> _seats;
};

}  // namespace keelwright
