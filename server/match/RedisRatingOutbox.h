#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "RatingOutbox.h"

struct redisContext;

namespace keelwright {

// The cluster's outbox of results in one Redis hash, "{kw:}ratings:outbox" (with the deployment's
// hash tag, as every shared key): a field per battle, holding the result and when it was put. The connection is made again on the first call after
// it failed (not sooner than a second later), every call waits at most a second.
class RedisRatingOutbox final : public IRatingOutbox {
public:
    RedisRatingOutbox(std::string host, int port, std::string prefix = "kw:");
    ~RedisRatingOutbox() override;

    bool Put(const BattleResult& result) override;
    void Remove(const std::string& battleId) override;
    std::vector<BattleResult> Older(std::chrono::seconds age, size_t limit) override;

    const std::string& Key() const { return _key; }
    // The text a result is kept as, and the result read back (nullopt for one that does not read).
    static std::string Encode(const BattleResult& result, int64_t putAtMs);
    static std::optional<std::pair<BattleResult, int64_t>> Decode(std::string_view text);

private:
    // The reply to one command, or nullptr when Redis cannot be reached (under _lock).
    void* Command(const std::vector<std::string>& words);

    std::mutex _lock;
    std::string _host;
    int _port = 0;
    std::string _key;
    redisContext* _redis = nullptr;
    std::chrono::steady_clock::time_point _retryAt{};
};

}  // namespace keelwright
