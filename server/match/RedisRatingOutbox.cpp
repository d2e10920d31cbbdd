/*
 * Keeps battle results in one Redis hash, a field per battle id, until they are removed. Each
 * value is a JSON text that also carries the wall time of its put, which Older compares with the
 * age it is given. Older only reads, so a result is returned again on later calls until Remove
 * deletes it. The public calls share one connection under one lock, and Command opens it on first
 * use and again after a loss.
 */
#include "RedisRatingOutbox.h"

#include <algorithm>

#include "RedisKeys.h"
#include "RedisReply.h"
#include "core/Json.h"
#include "core/Log.h"

namespace keelwright {

namespace {

using namespace std::chrono_literals;

constexpr auto RetryAfter = 1s;
// Bounds the connection attempt and each command's wait; the lock is held meanwhile, so other
// callers wait too.
constexpr timeval CallTime{1, 0};

// Wall time rather than steady time, because the value is stored in Redis and must still mean
// something after a restart.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Does not connect. With prefix "kw:" the key is "{kw:}ratings:outbox".
RedisRatingOutbox::RedisRatingOutbox(std::string host, int port, std::string prefix)
    : _host(std::move(host)), _port(port), _key(SharedKey(prefix, "ratings:outbox")) {}

RedisRatingOutbox::~RedisRatingOutbox() {
    if (_redis) redisFree(_redis);
}

std::string RedisRatingOutbox::Encode(const BattleResult& result, int64_t putAtMs) {
    Json j;
    j["battle"] = result.battleId;
    j["epoch"] = result.epoch;
    j["accounts"] = result.accounts;
    j["deltas"] = result.deltas;
    j["put"] = putAtMs;
    return j.dump();
}

std::optional<std::pair<BattleResult, int64_t>> RedisRatingOutbox::Decode(std::string_view text) {
    // With exceptions off, malformed text gives a discarded value, which the is_object test below
    // turns away.
    const Json j = Json::parse(text, nullptr, false);
    auto texts = [](const Json& a) { return a.is_array() && a.size() == 2 && a[0].is_string() && a[1].is_string(); };
    auto numbers = [](const Json& a) {
        return a.is_array() && a.size() == 2 && a[0].is_number_integer() && a[1].is_number_integer();
    };
    // Each contains comes before its lookup, since indexing a const object by an absent key is
    // undefined.
    if (!j.is_object() || !j.contains("battle") || !j["battle"].is_string() || !j.contains("epoch") ||
        !j["epoch"].is_number_unsigned() || !j.contains("accounts") || !texts(j["accounts"]) ||
        !j.contains("deltas") || !numbers(j["deltas"]) || !j.contains("put") || !j["put"].is_number_integer())
        return std::nullopt;
    BattleResult result;
    result.battleId = j["battle"].get<std::string>();
    result.epoch = j["epoch"].get<uint64_t>();
    for (int s = 0; s < 2; ++s) {
        result.accounts[s] = j["accounts"][s].get<std::string>();
        // Read as 64 bits and checked before narrowing: 4294967297 cast straight to int32_t would
        // pass as 1. One delta out of range refuses the whole entry.
        const int64_t delta = j["deltas"][s].get<int64_t>();
        if (delta < -100000 || delta > 100000) return std::nullopt;
        result.deltas[s] = static_cast<int32_t>(delta);
    }
    if (result.battleId.empty()) return std::nullopt;
    return std::pair{std::move(result), j["put"].get<int64_t>()};
}

// The caller must hold the lock and owns the reply. Null means Redis gave no answer; an error
// answer from Redis comes back as a reply and keeps the connection.
void* RedisRatingOutbox::Command(const std::vector<std::string>& words) {
    if (!_redis) {
        if (std::chrono::steady_clock::now() < _retryAt) return nullptr;
        _redis = redisConnectWithTimeout(_host.c_str(), _port, CallTime);
        if (!_redis || _redis->err) {
            Log::Warning("[Ratings] cannot reach the outbox on Redis at " + _host + ":" + std::to_string(_port) +
                         ": " + (_redis ? _redis->errstr : "out of memory"));
            if (_redis) redisFree(_redis);
            _redis = nullptr;
            _retryAt = std::chrono::steady_clock::now() + RetryAfter;
            return nullptr;
        }
        redisSetTimeout(_redis, CallTime);
        redisEnableKeepAlive(_redis);
    }
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const auto& w : words) {
        argv.push_back(w.data());
        lengths.push_back(w.size());
    }
    void* reply = redisCommandArgv(_redis, static_cast<int>(argv.size()), argv.data(), lengths.data());
    // The command is not sent again. It may have run before the link failed, so a null reply does
    // not prove that nothing changed.
    if (!reply) {
        Log::Warning(std::string("[Ratings] lost the outbox on Redis: ") + _redis->errstr);
        redisFree(_redis);
        _redis = nullptr;
        _retryAt = std::chrono::steady_clock::now() + RetryAfter;
    }
    return reply;
}

bool RedisRatingOutbox::Put(const BattleResult& result) {
    std::lock_guard lock(_lock);
    // Putting the same battle again replaces its entry and restarts its age.
    const RedisReply reply(Command({"HSET", _key, result.battleId, Encode(result, NowMs())}));
    return reply.Ok();
}

void RedisRatingOutbox::Remove(const std::string& battleId) {
    std::lock_guard lock(_lock);
    // When this fails the entry stays, and Older will return it again.
    const RedisReply reply(Command({"HDEL", _key, battleId}));
    (void)reply;
}

std::vector<BattleResult> RedisRatingOutbox::Older(std::chrono::seconds age, size_t limit) {
    std::vector<std::pair<int64_t, BattleResult>> found;
    {
        std::lock_guard lock(_lock);
        const RedisReply reply(Command({"HGETALL", _key}));
        if (!reply.Array()) return {};
        // With an age of 30 s at 100000 ms the bound is 70000: a put at 70000 is returned, one at
        // 70001 is not yet.
        const int64_t before = NowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(age).count();
        // HGETALL answers with a flat list of field, value, field, value.
        for (size_t i = 0; i + 1 < reply.r->elements; i += 2) {
            const redisReply* value = reply.r->element[i + 1];
            if (value->type != REDIS_REPLY_STRING) continue;
            auto entry = Decode(std::string_view(value->str, value->len));
            if (!entry) {
                Log::Warning("[Ratings] the outbox holds an unreadable result under " +
                             std::string(reply.r->element[i]->str, reply.r->element[i]->len) + "; left there");
                continue;
            }
            if (entry->second <= before) found.emplace_back(entry->second, std::move(entry->first));
        }
    }
    // A hash has no useful order, so sorting comes before the limit is applied; otherwise old
    // results could be passed over.
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<BattleResult> results;
    for (auto& [at, result] : found) {
        if (results.size() == limit) break;
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace keelwright
