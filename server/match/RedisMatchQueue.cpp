#include "RedisMatchQueue.h"
#include "RedisReply.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <cstdio>

namespace keelwright {

namespace {

constexpr int Buckets = 4;
constexpr size_t Fields = 5;  // of each player a pairing returns  // Classic/Extreme × Casual/Ranked, as in MemoryMatchQueue

int BucketOf(GameMode mode, MatchType type) {
    return (mode == GameMode::Extreme ? 2 : 0) + (type == MatchType::Ranked ? 1 : 0);
}
GameMode ModeOf(int bucket) { return bucket >= 2 ? GameMode::Extreme : GameMode::Classic; }
MatchType TypeOf(int bucket) { return bucket % 2 == 1 ? MatchType::Ranked : MatchType::Casual; }

// KEYS: the four buckets, the entries, the arrival counter, the profiles.
// ARGV: member, bucket, ranked, rating, joined, name, account.
// Each entry is "bucket arrival rating joined"; a ranked bucket scores by rating, a casual one by arrival.
constexpr const char* AddScript = R"lua(
local old = redis.call('HGET', KEYS[5], ARGV[1])
if old then redis.call('ZREM', KEYS[tonumber(string.match(old, '^(%d+)')) + 1], ARGV[1]) end
local seq = redis.call('INCR', KEYS[6])
local b = tonumber(ARGV[2])
local score = seq
if ARGV[3] == '1' then score = ARGV[4] end
redis.call('ZADD', KEYS[b + 1], score, ARGV[1])
redis.call('HSET', KEYS[5], ARGV[1], b .. ' ' .. seq .. ' ' .. ARGV[4] .. ' ' .. ARGV[5])
redis.call('HSET', KEYS[7], ARGV[1], ARGV[6])
redis.call('HSET', KEYS[7], ARGV[1] .. '#account', ARGV[7])
return seq
)lua";

// KEYS: the four buckets, the entries, the profiles. ARGV: member. 1 when the member was waiting.
constexpr const char* RemoveScript = R"lua(
local old = redis.call('HGET', KEYS[5], ARGV[1])
if not old then return 0 end
redis.call('ZREM', KEYS[tonumber(string.match(old, '^(%d+)')) + 1], ARGV[1])
redis.call('HDEL', KEYS[5], ARGV[1])
redis.call('HDEL', KEYS[6], ARGV[1], ARGV[1] .. '#account')
return 1
)lua";

// KEYS: one bucket, the entries, the profiles. ARGV: now, ranked, base gap, gap per second.
// Takes the pairs out and returns member, rating, joined, name, account of each player, the older of a pair first.
// Ranked: oldest first, the closer rating neighbour within the gap (ties to the earlier arrival);
// casual: in order of arrival.
constexpr const char* PairScript = R"lua(
local flat = redis.call('ZRANGE', KEYS[1], 0, -1, 'WITHSCORES')
local n = #flat / 2
if n < 2 then return {} end
local e = {}
for i = 1, n do
  local member = flat[2 * i - 1]
  local info = redis.call('HGET', KEYS[2], member) or ''
  local _, seq, rating, joined = string.match(info, '^(%d+) (%d+) (%-?%d+) (%S+)$')
  e[i] = {member = member, seq = tonumber(seq) or 0, rating = tonumber(rating) or 0, ratingText = rating or '0',
          joined = tonumber(joined) or 0, joinedText = joined or '0'}
end
table.sort(e, function(a, b) return a.seq < b.seq end)
local taken, found = {}, {}
if ARGV[2] ~= '1' then
  for i = 1, n - 1, 2 do
    taken[i] = true
    taken[i + 1] = true
    found[#found + 1] = {i, i + 1}
  end
else
  local order = {}
  for i = 1, n do order[i] = i end
  table.sort(order, function(a, b)
    if e[a].rating ~= e[b].rating then return e[a].rating < e[b].rating end
    return a < b
  end)
  local pos, prev, nxt = {}, {}, {}
  for k = 1, n do
    pos[order[k]] = k
    prev[k] = k - 1
    nxt[k] = k + 1
  end
  nxt[n] = 0
  local now, base, per = tonumber(ARGV[1]), tonumber(ARGV[3]), tonumber(ARGV[4])
  for i = 1, n do
    if not taken[i] then
      local k = pos[i]
      local gap = base + math.floor(per * math.max(0, now - e[i].joined))
      local best, bestDiff = 0, 0
      for _, c in ipairs({prev[k], nxt[k]}) do
        if c ~= 0 then
          local j = order[c]
          local diff = math.abs(e[j].rating - e[i].rating)
          if diff <= gap and (best == 0 or diff < bestDiff or (diff == bestDiff and j < order[best])) then
            best = c
            bestDiff = diff
          end
        end
      end
      if best ~= 0 then
        taken[i] = true
        taken[order[best]] = true
        for _, u in ipairs({k, best}) do
          if prev[u] ~= 0 then nxt[prev[u]] = nxt[u] end
          if nxt[u] ~= 0 then prev[nxt[u]] = prev[u] end
        end
        found[#found + 1] = {i, order[best]}
      end
    end
  end
end
local out = {}
for _, p in ipairs(found) do
  for _, i in ipairs(p) do
    redis.call('ZREM', KEYS[1], e[i].member)
    redis.call('HDEL', KEYS[2], e[i].member)
    out[#out + 1] = e[i].member
    out[#out + 1] = e[i].ratingText
    out[#out + 1] = e[i].joinedText
    out[#out + 1] = redis.call('HGET', KEYS[3], e[i].member) or ''
    out[#out + 1] = redis.call('HGET', KEYS[3], e[i].member .. '#account') or ''
    redis.call('HDEL', KEYS[3], e[i].member, e[i].member .. '#account')
  end
end
return out
)lua";

std::string TimeText(double seconds) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

}  // namespace

std::unique_ptr<RedisMatchQueue> RedisMatchQueue::Open(const std::string& host, int port, std::string instance,
                                                       PairingRules rules, std::string prefix) {
    std::unique_ptr<RedisMatchQueue> queue(new RedisMatchQueue());
    queue->_host = host;
    queue->_port = port;
    queue->_instance = std::move(instance);
    queue->_prefix = std::move(prefix);
    queue->_rules = rules;
    if (!queue->Connect()) return nullptr;
    return queue;
}

RedisMatchQueue::~RedisMatchQueue() {
    if (_redis) redisFree(_redis);
}

bool RedisMatchQueue::Connect() const {
    if (_redis) redisFree(_redis);
    _connected = false;
    _redis = redisConnectWithTimeout(_host.c_str(), _port, timeval{2, 0});
    if (!_redis || _redis->err) {
        std::fprintf(stderr, "[Queue] cannot reach Redis at %s:%d: %s\n", _host.c_str(), _port,
                     _redis ? _redis->errstr : "out of memory");
        if (_redis) redisFree(_redis);
        _redis = nullptr;
        return false;
    }
    redisSetTimeout(_redis, timeval{2, 0});
    auto load = [this](const char* script, std::string& sha) {
        RedisReply reply(redisCommand(_redis, "SCRIPT LOAD %s", script));
        if (!reply.Ok() || reply.r->type != REDIS_REPLY_STRING) return false;
        sha.assign(reply.r->str, reply.r->len);
        return true;
    };
    if (!load(AddScript, _addSha) || !load(RemoveScript, _removeSha) || !load(PairScript, _pairSha)) {
        std::fprintf(stderr, "[Queue] Redis refused the queue's scripts: %s\n", _redis->err ? _redis->errstr : "");
        redisFree(_redis);
        _redis = nullptr;
        return false;
    }
    _connected = true;
    return true;
}

RedisReply RedisMatchQueue::Script(const std::string& sha, const std::vector<std::string>& args) const {
    // One reconnection per call when the link is down (Redis restarted: the scripts are loaded again).
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!_redis && !Connect()) return RedisReply(nullptr);
        std::vector<const char*> argv{"EVALSHA", sha.c_str()};
        std::vector<size_t> lengths{7, sha.size()};
        for (const auto& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        RedisReply reply(redisCommandArgv(_redis, static_cast<int>(argv.size()), argv.data(), lengths.data()));
        if (reply.r && reply.r->type == REDIS_REPLY_ERROR && std::string_view(reply.r->str).starts_with("NOSCRIPT")) {
            redisFree(_redis);
            _redis = nullptr;
            continue;
        }
        if (reply.r) {
            if (reply.r->type == REDIS_REPLY_ERROR) std::fprintf(stderr, "[Queue] Redis: %s\n", reply.r->str);
            return reply;
        }
        std::fprintf(stderr, "[Queue] lost Redis: %s\n", _redis->errstr);
        redisFree(_redis);
        _redis = nullptr;
        _connected = false;
    }
    return RedisReply(nullptr);
}

std::string RedisMatchQueue::Member(uint64_t player) const { return _instance + "/" + std::to_string(player); }
std::string RedisMatchQueue::BucketKey(int bucket) const { return _prefix + "queue:" + std::to_string(bucket); }

void RedisMatchQueue::Add(const QueueEntry& entry) {
    const int bucket = BucketOf(entry.mode, entry.type);
    std::vector<std::string> args{"7"};
    for (int b = 0; b < Buckets; ++b) args.push_back(BucketKey(b));
    args.push_back(_prefix + "queue:entries");
    args.push_back(_prefix + "queue:arrivals");
    args.push_back(_prefix + "queue:profiles");
    args.insert(args.end(), {Member(entry.player), std::to_string(bucket),
                             entry.type == MatchType::Ranked ? "1" : "0", std::to_string(entry.rating),
                             TimeText(entry.joinedAt + _clockOffset), entry.name, entry.accountId});
    Script(_addSha, args);
}

bool RedisMatchQueue::Remove(uint64_t player) {
    std::vector<std::string> args{"6"};
    for (int b = 0; b < Buckets; ++b) args.push_back(BucketKey(b));
    args.push_back(_prefix + "queue:entries");
    args.push_back(_prefix + "queue:profiles");
    args.push_back(Member(player));
    return Script(_removeSha, args).Integer() == 1;
}

bool RedisMatchQueue::Contains(uint64_t player) const {
    if (!_redis && !Connect()) return false;
    const std::string key = _prefix + "queue:entries";
    const std::string member = Member(player);
    const char* argv[] = {"HEXISTS", key.c_str(), member.c_str()};
    const size_t lengths[] = {7, key.size(), member.size()};
    RedisReply reply(redisCommandArgv(_redis, 3, argv, lengths));
    _connected = reply.r != nullptr;
    return reply.Integer() == 1;
}

size_t RedisMatchQueue::Count(GameMode mode, MatchType type) const {
    if (!_redis && !Connect()) return 0;
    const std::string key = BucketKey(BucketOf(mode, type));
    const char* argv[] = {"ZCARD", key.c_str()};
    const size_t lengths[] = {5, key.size()};
    RedisReply reply(redisCommandArgv(_redis, 2, argv, lengths));
    _connected = reply.r != nullptr;
    return static_cast<size_t>(reply.Integer());
}

std::vector<std::pair<QueueEntry, QueueEntry>> RedisMatchQueue::Pair(double now) {
    std::vector<std::pair<QueueEntry, QueueEntry>> pairs;
    for (int b = 0; b < Buckets; ++b) {
        const bool ranked = TypeOf(b) == MatchType::Ranked;
        const RedisReply reply = Script(_pairSha, {"3", BucketKey(b), _prefix + "queue:entries",
                                              _prefix + "queue:profiles", TimeText(now + _clockOffset),
                                              ranked ? "1" : "0", std::to_string(_rules.baseGap),
                                              TimeText(_rules.gapPerSecond)});
        if (!reply.Ok() || reply.r->type != REDIS_REPLY_ARRAY) continue;
        bool wellFormed = reply.r->elements % (2 * Fields) == 0;
        for (size_t i = 0; i < reply.r->elements; ++i) wellFormed &= reply.r->element[i]->type == REDIS_REPLY_STRING;
        if (!wellFormed) {
            std::fprintf(stderr, "[Queue] Redis answered pairing with something unexpected\n");
            continue;
        }
        auto entryAt = [&](size_t i) {
            QueueEntry e;
            e.mode = ModeOf(b);
            e.type = TypeOf(b);
            const std::string_view member(reply.r->element[i]->str, reply.r->element[i]->len);
            const auto slash = member.rfind('/');
            const std::string_view owner = member.substr(0, slash == std::string_view::npos ? 0 : slash);
            const std::string_view id = member.substr(slash == std::string_view::npos ? 0 : slash + 1);
            std::from_chars(id.data(), id.data() + id.size(), e.player);
            if (owner != _instance) e.instance = owner;
            const std::string_view rating(reply.r->element[i + 1]->str, reply.r->element[i + 1]->len);
            std::from_chars(rating.data(), rating.data() + rating.size(), e.rating);
            const std::string_view joined(reply.r->element[i + 2]->str, reply.r->element[i + 2]->len);
            std::from_chars(joined.data(), joined.data() + joined.size(), e.joinedAt);
            e.joinedAt -= _clockOffset;
            e.name.assign(reply.r->element[i + 3]->str, reply.r->element[i + 3]->len);
            e.accountId.assign(reply.r->element[i + 4]->str, reply.r->element[i + 4]->len);
            return e;
        };
        for (size_t i = 0; i + 2 * Fields <= reply.r->elements; i += 2 * Fields)
            pairs.emplace_back(entryAt(i), entryAt(i + Fields));
    }
    return pairs;
}

}  // namespace keelwright
