#include "RedisMatchQueue.h"
#include "RedisReply.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <chrono>
#include <utility>

#include "core/Log.h"
#include "RedisKeys.h"

namespace keelwright {

namespace {

constexpr int Buckets = 4;    // Classic/Extreme × Casual/Ranked, as in MemoryMatchQueue
constexpr size_t Fields = 5;  // of each player a pairing returns

int BucketOf(GameMode mode, MatchType type) {
    return (mode == GameMode::Extreme ? 2 : 0) + (type == MatchType::Ranked ? 1 : 0);
}
GameMode ModeOf(int bucket) { return bucket >= 2 ? GameMode::Extreme : GameMode::Classic; }
MatchType TypeOf(int bucket) { return bucket % 2 == 1 ? MatchType::Ranked : MatchType::Casual; }

// Keys, each under the deployment's hash tag: queue:0..3 (the buckets), queue:entries,
// queue:arrivals, queue:profiles; the pairing reads alive:INSTANCE (the relay's liveness keys),
// seat:ACCOUNT and battle:ID (the journal's), and writes the seats and the new battles' first record.

// KEYS: the four buckets, the entries, the arrival counter, the profiles.
// ARGV: member, bucket, ranked, rating, joined, name, account, '1' to add only when absent.
// Each entry is "bucket arrival rating joined"; a ranked bucket scores by rating, a casual one by arrival.
constexpr const char* AddScript = R"lua(
local old = redis.call('HGET', KEYS[5], ARGV[1])
if old and ARGV[8] == '1' then return 0 end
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

// KEYS: one bucket, the entries, the profiles. ARGV: now, ranked, base gap, gap per second, the key
// tag, this instance, the first 24 digits of the new battles' ids, how long a seat lasts, how long a
// new battle's first record lasts, how long an entry of a gone instance stays.
// Entries of an instance whose liveness is gone are never paired (and go once old); an entry whose
// account is seated in a live battle goes and is returned apart; an account never meets itself, and
// is seated in one battle only: each ranked pair's seats are written here, with the battle's first
// record (its host, epoch 1). Returns {pairs, seated}: pairs as battle id then member, rating,
// joined, name, account of each player, the older first; seated as battle id then the same five.
// Ranked: oldest first, the closer rating neighbour within the gap (ties to the earlier arrival);
// casual: in order of arrival.
constexpr const char* PairScript = R"lua(
local flat = redis.call('ZRANGE', KEYS[1], 0, -1)
local tag = ARGV[5]
local now = tonumber(ARGV[1])
local function gone(member)
  redis.call('ZREM', KEYS[1], member)
  redis.call('HDEL', KEYS[2], member)
  redis.call('HDEL', KEYS[3], member, member .. '#account')
end
local living = {}
local function alive(instance)
  if living[instance] == nil then living[instance] = redis.call('EXISTS', tag .. 'alive:' .. instance) == 1 end
  return living[instance]
end
local function seatOf(account)
  if account == '' then return nil end
  local id = redis.call('GET', tag .. 'seat:' .. account)
  if not id then return nil end
  local host = redis.call('HGET', tag .. 'battle:' .. id, 'host')
  if not host or host == '' or not alive(host) then return nil end
  return id
end
local e, seated, out = {}, {}, {}
local function fields(list, x)
  list[#list + 1] = x.member
  list[#list + 1] = x.ratingText
  list[#list + 1] = x.joinedText
  list[#list + 1] = redis.call('HGET', KEYS[3], x.member) or ''
  list[#list + 1] = x.account
end
local function seat(x, id)
  seated[#seated + 1] = id
  fields(seated, x)
  gone(x.member)
end
for _, member in ipairs(flat) do
  local info = redis.call('HGET', KEYS[2], member) or ''
  local _, seq, rating, joined = string.match(info, '^(%d+) (%d+) (%-?%d+) (%S+)$')
  local x = {member = member, seq = tonumber(seq) or 0, rating = tonumber(rating) or 0, ratingText = rating or '0',
             joined = tonumber(joined) or 0, joinedText = joined or '0',
             account = redis.call('HGET', KEYS[3], member .. '#account') or ''}
  local owner = string.match(member, '^(.*)/') or ''
  if not alive(owner) then
    if now - x.joined > tonumber(ARGV[10]) then gone(member) end
  else
    local held = seatOf(x.account)
    if held then seat(x, held) else e[#e + 1] = x end
  end
end
local n = #e
if n < 2 then return {out, seated} end
table.sort(e, function(a, b) return a.seq < b.seq end)
local taken, found, busy = {}, {}, {}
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
  local function unlink(u)
    if prev[u] ~= 0 then nxt[prev[u]] = nxt[u] end
    if nxt[u] ~= 0 then prev[nxt[u]] = prev[u] end
  end
  local base, per = tonumber(ARGV[3]), tonumber(ARGV[4])
  for i = 1, n do
    if not taken[i] and busy[e[i].account] then
      -- the same account, waiting on another instance too, was just seated
      taken[i] = true
      unlink(pos[i])
      seat(e[i], busy[e[i].account])
    elseif not taken[i] then
      local k = pos[i]
      local gap = base + math.floor(per * math.max(0, now - e[i].joined))
      local best, bestDiff = 0, 0
      for _, c in ipairs({prev[k], nxt[k]}) do
        if c ~= 0 then
          local j = order[c]
          local diff = math.abs(e[j].rating - e[i].rating)
          local other = e[j].account == '' or (e[j].account ~= e[i].account and not busy[e[j].account])
          if other and diff <= gap and (best == 0 or diff < bestDiff or (diff == bestDiff and j < order[best])) then
            best = c
            bestDiff = diff
          end
        end
      end
      if best ~= 0 then
        taken[i] = true
        taken[order[best]] = true
        unlink(k)
        unlink(best)
        found[#found + 1] = {i, order[best]}
        local id = ARGV[7] .. string.format('%08x', #found)
        for _, a in ipairs({e[i].account, e[order[best]].account}) do
          if a ~= '' then
            busy[a] = id
            redis.call('SET', tag .. 'seat:' .. a, id, 'PX', ARGV[8])
          end
        end
        redis.call('HSET', tag .. 'battle:' .. id, 'host', ARGV[6], 'epoch', '1')
        redis.call('PEXPIRE', tag .. 'battle:' .. id, ARGV[9])
      end
    end
  end
end
for k, p in ipairs(found) do
  out[#out + 1] = ARGV[7] .. string.format('%08x', k)
  for _, i in ipairs(p) do
    fields(out, e[i])
    gone(e[i].member)
  end
end
return {out, seated}
)lua";

// How long a new battle's seats last before its host journals it (each input renews them), and how
// long the entries of an instance that is gone stay (never paired) before they go.
constexpr int SeatMilliseconds = 10 * 60 * 1000;
constexpr double LapsedSeconds = 120.0;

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
    _redis = nullptr;
    _connected = false;
    // After a failure the calls fail at once for a second rather than each trying (and logging) anew.
    if (std::chrono::steady_clock::now() < _retryAt) return false;
    _redis = redisConnectWithTimeout(_host.c_str(), _port, timeval{2, 0});
    if (!_redis || _redis->err) {
        _retryAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        Log::Warning("[Queue] cannot reach Redis at " + _host + ":" + std::to_string(_port) + ": " +
                     (_redis ? _redis->errstr : "out of memory"));
        if (_redis) redisFree(_redis);
        _redis = nullptr;
        return false;
    }
    redisSetTimeout(_redis, timeval{2, 0});
    redisEnableKeepAlive(_redis);
    auto load = [this](const char* script, std::string& sha) {
        RedisReply reply(redisCommand(_redis, "SCRIPT LOAD %s", script));
        if (!reply.Ok() || reply.r->type != REDIS_REPLY_STRING) return false;
        sha.assign(reply.r->str, reply.r->len);
        return true;
    };
    if (!load(AddScript, _addSha) || !load(RemoveScript, _removeSha) || !load(PairScript, _pairSha)) {
        Log::Error(std::string("[Queue] Redis refused the queue's scripts: ") + (_redis->err ? _redis->errstr : ""));
        redisFree(_redis);
        _redis = nullptr;
        return false;
    }
    _connected = true;
    // A Redis that restarted may have lost the queue: this instance's players are added again.
    if (_opened) _refreshDue = true;
    _opened = true;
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
            if (reply.r->type == REDIS_REPLY_ERROR) Log::Warning(std::string("[Queue] Redis: ") + reply.r->str);
            return reply;
        }
        Log::Warning(std::string("[Queue] lost Redis: ") + _redis->errstr);
        redisFree(_redis);
        _redis = nullptr;
        _connected = false;
    }
    return RedisReply(nullptr);
}

void RedisMatchQueue::Answered(const RedisReply& reply) const {
    _connected = reply.r != nullptr;
    if (reply.r) return;
    // The link is gone: the next call makes it again.
    redisFree(_redis);
    _redis = nullptr;
}

void RedisMatchQueue::Refresh() {
    if (!_refreshDue || !_redis) return;
    _refreshDue = false;
    for (const auto& [player, entry] : _mine) Write(entry, true);
}

std::string RedisMatchQueue::Member(uint64_t player) const { return _instance + "/" + std::to_string(player); }
std::string RedisMatchQueue::BucketKey(int bucket) const { return Key("queue:" + std::to_string(bucket)); }

void RedisMatchQueue::Add(const QueueEntry& entry) {
    _mine[entry.player] = entry;
    Write(entry, false);
    Refresh();
}

void RedisMatchQueue::Write(const QueueEntry& entry, bool onlyIfAbsent) {
    const int bucket = BucketOf(entry.mode, entry.type);
    std::vector<std::string> args{"7"};
    for (int b = 0; b < Buckets; ++b) args.push_back(BucketKey(b));
    args.push_back(Key("queue:entries"));
    args.push_back(Key("queue:arrivals"));
    args.push_back(Key("queue:profiles"));
    args.insert(args.end(), {Member(entry.player), std::to_string(bucket),
                             entry.type == MatchType::Ranked ? "1" : "0", std::to_string(entry.rating),
                             TimeText(entry.joinedAt + _clockOffset), entry.name, entry.accountId,
                             onlyIfAbsent ? "1" : "0"});
    Script(_addSha, args);
}

bool RedisMatchQueue::Remove(uint64_t player) {
    _mine.erase(player);
    std::vector<std::string> args{"6"};
    for (int b = 0; b < Buckets; ++b) args.push_back(BucketKey(b));
    args.push_back(Key("queue:entries"));
    args.push_back(Key("queue:profiles"));
    args.push_back(Member(player));
    const bool waiting = Script(_removeSha, args).Integer() == 1;
    Refresh();
    return waiting;
}

bool RedisMatchQueue::Contains(uint64_t player) const {
    if (!_redis && !Connect()) return false;
    const std::string key = Key("queue:entries");
    const std::string member = Member(player);
    const char* argv[] = {"HEXISTS", key.c_str(), member.c_str()};
    const size_t lengths[] = {7, key.size(), member.size()};
    RedisReply reply(redisCommandArgv(_redis, 3, argv, lengths));
    Answered(reply);
    return reply.Integer() == 1;
}

size_t RedisMatchQueue::Count(GameMode mode, MatchType type) const {
    if (!_redis && !Connect()) return 0;
    const std::string key = BucketKey(BucketOf(mode, type));
    const char* argv[] = {"ZCARD", key.c_str()};
    const size_t lengths[] = {5, key.size()};
    RedisReply reply(redisCommandArgv(_redis, 2, argv, lengths));
    Answered(reply);
    return static_cast<size_t>(reply.Integer());
}

std::vector<std::pair<QueueEntry, QueueEntry>> RedisMatchQueue::Pair(double now) {
    Refresh();
    std::vector<std::pair<QueueEntry, QueueEntry>> pairs;
    _seated.clear();
    static constexpr char Hex[] = "0123456789abcdef";
    for (int b = 0; b < Buckets; ++b) {
        const bool ranked = TypeOf(b) == MatchType::Ranked;
        std::string ids;
        for (int part = 0; part < 2; ++part) {
            uint64_t bits = _random();
            for (int i = 0; i < 12; ++i, bits >>= 4) ids.push_back(Hex[bits & 0xF]);
        }
        const RedisReply reply = Script(_pairSha, {"3", BucketKey(b), Key("queue:entries"), Key("queue:profiles"),
                                                   TimeText(now + _clockOffset), ranked ? "1" : "0",
                                                   std::to_string(_rules.baseGap), TimeText(_rules.gapPerSecond),
                                                   SharedKey(_prefix, ""), _instance, ids,
                                                   std::to_string(SeatMilliseconds), std::to_string(SeatMilliseconds),
                                                   TimeText(LapsedSeconds)});
        if (!reply.Ok() || reply.r->type != REDIS_REPLY_ARRAY) continue;
        auto strings = [](const redisReply* list, size_t group) {
            if (!list || list->type != REDIS_REPLY_ARRAY || list->elements % group != 0) return false;
            for (size_t i = 0; i < list->elements; ++i)
                if (list->element[i]->type != REDIS_REPLY_STRING) return false;
            return true;
        };
        const redisReply* paired = reply.r->elements == 2 ? reply.r->element[0] : nullptr;
        const redisReply* seated = reply.r->elements == 2 ? reply.r->element[1] : nullptr;
        if (!strings(paired, 1 + 2 * Fields) || !strings(seated, 1 + Fields)) {
            Log::Warning("[Queue] Redis answered pairing with something unexpected");
            continue;
        }
        auto text = [](const redisReply* list, size_t i) {
            return std::string_view(list->element[i]->str, list->element[i]->len);
        };
        auto entryAt = [&](const redisReply* list, size_t i, std::string_view battle) {
            QueueEntry e;
            e.mode = ModeOf(b);
            e.type = TypeOf(b);
            const std::string_view member = text(list, i);
            const auto slash = member.rfind('/');
            const std::string_view owner = member.substr(0, slash == std::string_view::npos ? 0 : slash);
            const std::string_view id = member.substr(slash == std::string_view::npos ? 0 : slash + 1);
            std::from_chars(id.data(), id.data() + id.size(), e.player);
            if (owner != _instance) e.instance = owner;
            else _mine.erase(e.player);
            const std::string_view rating = text(list, i + 1);
            std::from_chars(rating.data(), rating.data() + rating.size(), e.rating);
            const std::string_view joined = text(list, i + 2);
            std::from_chars(joined.data(), joined.data() + joined.size(), e.joinedAt);
            e.joinedAt -= _clockOffset;
            e.name = text(list, i + 3);
            e.accountId = text(list, i + 4);
            e.battleId = battle;
            return e;
        };
        for (size_t i = 0; i < paired->elements; i += 1 + 2 * Fields) {
            const std::string_view battle = text(paired, i);
            pairs.emplace_back(entryAt(paired, i + 1, battle), entryAt(paired, i + 1 + Fields, battle));
        }
        for (size_t i = 0; i < seated->elements; i += 1 + Fields)
            _seated.push_back(entryAt(seated, i + 1, text(seated, i)));
    }
    Refresh();
    return pairs;
}

std::vector<QueueEntry> RedisMatchQueue::TakeSeated() { return std::exchange(_seated, {}); }

}  // namespace keelwright
