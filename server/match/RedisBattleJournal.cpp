#include "RedisBattleJournal.h"
#include "RedisReply.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <cstdio>
#include <unordered_map>

namespace keelwright {

namespace {

// Keys: battle:ID (hash), journal:ID (list), hosted:INSTANCE (set), seat:ACCOUNT (battle id),
// alive:INSTANCE (the relay's liveness key).

// KEYS: battle, hosted, seat of each ranked account. ARGV: ttl, then the hash's fields and values.
constexpr const char* BeginScript = R"lua(
redis.call('DEL', KEYS[1])
for i = 2, #ARGV, 2 do redis.call('HSET', KEYS[1], ARGV[i], ARGV[i + 1]) end
redis.call('PEXPIRE', KEYS[1], ARGV[1])
redis.call('SADD', KEYS[2], redis.call('HGET', KEYS[1], 'id'))
for i = 3, #KEYS do redis.call('SET', KEYS[i], redis.call('HGET', KEYS[1], 'id'), 'PX', ARGV[1]) end
return 1
)lua";

// KEYS: journal, battle. ARGV: entry, ttl, prefix, this instance. 0 when another instance hosts it,
// -1 when the battle has no record.
constexpr const char* AppendScript = R"lua(
local host = redis.call('HGET', KEYS[2], 'host')
if not host then return -1 end
if host ~= ARGV[4] then return 0 end
redis.call('RPUSH', KEYS[1], ARGV[1])
redis.call('PEXPIRE', KEYS[1], ARGV[2])
redis.call('PEXPIRE', KEYS[2], ARGV[2])
for _, f in ipairs({'account0', 'account1'}) do
  local a = redis.call('HGET', KEYS[2], f)
  if a and a ~= '' then redis.call('PEXPIRE', ARGV[3] .. 'seat:' .. a, ARGV[2]) end
end
return 1
)lua";

// KEYS: battle, journal. ARGV: this instance, prefix, id.
constexpr const char* EndScript = R"lua(
local host = redis.call('HGET', KEYS[1], 'host')
if host and host ~= ARGV[1] then return 0 end
for _, f in ipairs({'account0', 'account1'}) do
  local a = redis.call('HGET', KEYS[1], f)
  local seat = ARGV[2] .. 'seat:' .. (a or '')
  if a and a ~= '' and redis.call('GET', seat) == ARGV[3] then redis.call('DEL', seat) end
end
redis.call('DEL', KEYS[1], KEYS[2])
redis.call('SREM', ARGV[2] .. 'hosted:' .. ARGV[1], ARGV[3])
return 1
)lua";

// KEYS: battle, journal. ARGV: this instance, prefix, id.
// {'gone'}, {'hosted', host} or {'claimed', old host, hash as field/value pairs, entries}.
constexpr const char* ClaimScript = R"lua(
local host = redis.call('HGET', KEYS[1], 'host')
if not host then return {'gone'} end
if host == ARGV[1] or redis.call('EXISTS', ARGV[2] .. 'alive:' .. host) == 1 then return {'hosted', host} end
redis.call('HSET', KEYS[1], 'host', ARGV[1])
redis.call('SREM', ARGV[2] .. 'hosted:' .. host, ARGV[3])
redis.call('SADD', ARGV[2] .. 'hosted:' .. ARGV[1], ARGV[3])
return {'claimed', host, redis.call('HGETALL', KEYS[1]), redis.call('LRANGE', KEYS[2], 0, -1)}
)lua";

// KEYS: seat. ARGV: prefix. {} or {id, host, 1 when the host answers}.
constexpr const char* SeatScript = R"lua(
local id = redis.call('GET', KEYS[1])
if not id then return {} end
local host = redis.call('HGET', ARGV[1] .. 'battle:' .. id, 'host')
if not host then return {} end
return {id, host, redis.call('EXISTS', ARGV[1] .. 'alive:' .. host)}
)lua";

enum Scripts { BeginId, AppendId, EndId, ClaimId, SeatId };
constexpr const char* ScriptTexts[] = {BeginScript, AppendScript, EndScript, ClaimScript, SeatScript};

constexpr auto RetryAfter = std::chrono::seconds(1);

std::string_view Text(const redisReply* r) {
    return r && r->type == REDIS_REPLY_STRING ? std::string_view(r->str, r->len) : std::string_view();
}

template <class T>
T Number(std::string_view text) {
    T n{};
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

}  // namespace

std::unique_ptr<RedisBattleJournal> RedisBattleJournal::Open(const std::string& host, int port, std::string instance,
                                                             std::string prefix) {
    std::unique_ptr<RedisBattleJournal> journal(new RedisBattleJournal());
    journal->_host = host;
    journal->_port = port;
    journal->_instance = std::move(instance);
    journal->_prefix = std::move(prefix);
    for (const char* script : ScriptTexts) {
        const RedisReply loaded = journal->Command({"SCRIPT", "LOAD", script});
        if (!loaded.r || loaded.r->type != REDIS_REPLY_STRING) {
            if (loaded.r) std::fprintf(stderr, "[Journal] Redis refused the journal's scripts\n");
            return nullptr;
        }
        journal->_shas.emplace_back(loaded.r->str, loaded.r->len);
    }
    return journal;
}

RedisBattleJournal::~RedisBattleJournal() {
    for (redisContext* redis : _idle) redisFree(redis);
}

redisContext* RedisBattleJournal::Take() {
    {
        std::lock_guard lock(_lock);
        if (!_idle.empty()) {
            redisContext* redis = _idle.back();
            _idle.pop_back();
            return redis;
        }
        if (std::chrono::steady_clock::now() < _retryAt) return nullptr;
    }
    redisContext* redis = redisConnectWithTimeout(_host.c_str(), _port, timeval{1, 0});
    if (!redis || redis->err) {
        std::fprintf(stderr, "[Journal] cannot reach Redis at %s:%d: %s\n", _host.c_str(), _port,
                     redis ? redis->errstr : "out of memory");
        if (redis) redisFree(redis);
        _connected = false;
        std::lock_guard lock(_lock);
        _retryAt = std::chrono::steady_clock::now() + RetryAfter;
        return nullptr;
    }
    redisSetTimeout(redis, timeval{1, 0});
    return redis;
}

void RedisBattleJournal::Give(redisContext* redis) {
    std::lock_guard lock(_lock);
    _idle.push_back(redis);
}

RedisReply RedisBattleJournal::Command(const std::vector<std::string>& words) {
    redisContext* redis = Take();
    if (!redis) return RedisReply(nullptr);
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const auto& w : words) {
        argv.push_back(w.data());
        lengths.push_back(w.size());
    }
    RedisReply reply(redisCommandArgv(redis, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    if (!reply.r) {
        // The other connections are likely gone too: calls fail at once for a while rather than each
        // waiting for its own time-out.
        std::fprintf(stderr, "[Journal] lost Redis: %s\n", redis->errstr);
        redisFree(redis);
        _connected = false;
        std::lock_guard lock(_lock);
        for (redisContext* idle : _idle) redisFree(idle);
        _idle.clear();
        _retryAt = std::chrono::steady_clock::now() + RetryAfter;
        return reply;
    }
    Give(redis);
    _connected = true;
    if (reply.r->type == REDIS_REPLY_ERROR && !std::string_view(reply.r->str).starts_with("NOSCRIPT"))
        std::fprintf(stderr, "[Journal] Redis: %s\n", reply.r->str);
    return reply;
}

RedisReply RedisBattleJournal::Script(int script, const std::vector<std::string>& args) {
    std::vector<std::string> words{"EVALSHA", _shas[static_cast<size_t>(script)]};
    words.insert(words.end(), args.begin(), args.end());
    RedisReply reply = Command(words);
    if (!reply.r || reply.r->type != REDIS_REPLY_ERROR || !std::string_view(reply.r->str).starts_with("NOSCRIPT"))
        return reply;
    // Redis restarted and lost the scripts: the script's text loads it again.
    words[0] = "EVAL";
    words[1] = ScriptTexts[script];
    return Command(words);
}

bool RedisBattleJournal::Begin(const BattleRecord& b) {
    std::vector<std::string> args{"0", Key("battle:", b.id), Key("hosted:", _instance)};
    for (const auto& account : b.accounts)
        if (!account.empty()) args.push_back(Key("seat:", account));
    args[0] = std::to_string(args.size() - 1);
    args.push_back(std::to_string(JournalMilliseconds));
    auto field = [&args](std::string name, std::string value) {
        args.push_back(std::move(name));
        args.push_back(std::move(value));
    };
    field("id", b.id);
    field("mode", std::to_string(static_cast<int>(b.mode)));
    field("type", std::to_string(static_cast<int>(b.type)));
    field("seed", std::to_string(b.seed));
    field("host", _instance);
    for (int s = 0; s < 2; ++s) {
        const std::string n = std::to_string(s);
        field("name" + n, b.names[s]);
        field("account" + n, b.accounts[s]);
        field("rating" + n, std::to_string(b.ratings[s]));
    }
    return Script(BeginId, args).Integer() == 1;
}

JournalWrite RedisBattleJournal::Append(const std::string& id, std::string_view entry) {
    std::vector<std::string> args{"2",
                                  Key("journal:", id),
                                  Key("battle:", id),
                                  std::string(entry),
                                  std::to_string(JournalMilliseconds),
                                  _prefix,
                                  _instance};
    const RedisReply reply = Script(AppendId, args);
    if (!reply.r || reply.r->type != REDIS_REPLY_INTEGER || reply.r->integer < 0) return JournalWrite::Failed;
    return reply.r->integer == 1 ? JournalWrite::Written : JournalWrite::Moved;
}

bool RedisBattleJournal::End(const std::string& id) {
    const RedisReply reply = Script(EndId, {"2", Key("battle:", id), Key("journal:", id), _instance, _prefix, id});
    return reply.r && reply.r->type == REDIS_REPLY_INTEGER;
}

std::vector<std::string> RedisBattleJournal::HostedBy(const std::string& instance) {
    std::vector<std::string> ids;
    const RedisReply reply = Command({"SMEMBERS", Key("hosted:", instance)});
    if (reply.Array())
        for (size_t i = 0; i < reply.r->elements; ++i) ids.emplace_back(Text(reply.r->element[i]));
    return ids;
}

std::optional<BattleRecord> RedisBattleJournal::Claim(const std::string& id, std::string& host) {
    host.clear();
    const RedisReply reply = Script(ClaimId, {"2", Key("battle:", id), Key("journal:", id), _instance, _prefix, id});
    if (!reply.Array() || reply.r->elements < 1) return std::nullopt;
    const std::string_view status = Text(reply.r->element[0]);
    if (reply.r->elements >= 2) host = Text(reply.r->element[1]);
    if (status != "claimed" || reply.r->elements != 4 || reply.r->element[2]->type != REDIS_REPLY_ARRAY ||
        reply.r->element[3]->type != REDIS_REPLY_ARRAY)
        return std::nullopt;
    std::unordered_map<std::string, std::string_view> fields;
    const redisReply* hash = reply.r->element[2];
    for (size_t i = 0; i + 1 < hash->elements; i += 2)
        fields.emplace(std::string(Text(hash->element[i])), Text(hash->element[i + 1]));
    auto field = [&fields](const std::string& name) {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string_view() : it->second;
    };
    BattleRecord b;
    b.id = id;
    b.host = host;  // the instance it was taken from
    host = _instance;
    b.mode = Number<int>(field("mode")) == static_cast<int>(GameMode::Extreme) ? GameMode::Extreme : GameMode::Classic;
    b.type = Number<int>(field("type")) == static_cast<int>(MatchType::Ranked) ? MatchType::Ranked : MatchType::Casual;
    b.seed = Number<int32_t>(field("seed"));
    for (int s = 0; s < 2; ++s) {
        const std::string n = std::to_string(s);
        b.names[s] = field("name" + n);
        b.accounts[s] = field("account" + n);
        b.ratings[s] = Number<int32_t>(field("rating" + n));
    }
    const redisReply* entries = reply.r->element[3];
    for (size_t i = 0; i < entries->elements; ++i) b.entries.emplace_back(Text(entries->element[i]));
    return b;
}

std::optional<SeatRecord> RedisBattleJournal::SeatOf(const std::string& accountId) {
    const RedisReply reply = Script(SeatId, {"1", Key("seat:", accountId), _prefix});
    if (!reply.Array() || reply.r->elements != 3) return std::nullopt;
    SeatRecord seat;
    seat.battleId = Text(reply.r->element[0]);
    seat.host = Text(reply.r->element[1]);
    seat.hostAlive = reply.r->element[2]->type == REDIS_REPLY_INTEGER && reply.r->element[2]->integer == 1;
    return seat;
}

}  // namespace keelwright
