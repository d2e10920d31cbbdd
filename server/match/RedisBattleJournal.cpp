/*
 * Keeps the record of each running battle in Redis, so that another instance can claim a battle
 * whose host is no longer alive and go on from its entries. Changes to a record go through Lua
 * scripts, which Redis runs as one step, so the check of host and epoch cannot be separated from
 * the write it guards. Methods build a flat word list, Script runs it by hash, and Command sends
 * it on a connection borrowed from a shared pool. A lost connection comes back as a null reply,
 * which the methods turn into Failed, false, nullopt or an empty result. The seat keys of known
 * battles are remembered here, because Append and End are given just an id.
 */
#include "RedisBattleJournal.h"
#include "RedisReply.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <unordered_map>

#include "core/Log.h"

namespace keelwright {

namespace {

// Keys, each under the deployment's hash tag: battle:ID (hash: set-up, host, epoch), journal:ID
// (list), hosted:INSTANCE (set), seat:ACCOUNT (battle id), alive:INSTANCE (the relay's liveness
// key). An ended battle leaves its hash with an empty host and its last epoch for a while, so that a
// stale copy of it cannot write it again.

// KEYS: battle, journal, hosted here, seat of each ranked account. ARGV: ttl, id, this instance,
// epoch, the number of field/value pairs, the pairs, then the entries. Writes the whole record
// (a new battle, or one the store lost or missed inputs of) unless another instance holds it at a
// later epoch or it ended: 1 when written, 0 when not.
constexpr const char* RestoreScript = R"lua(
local held = redis.call('HMGET', KEYS[1], 'host', 'epoch')
if held[1] and (held[1] ~= ARGV[3] or tonumber(held[2] or '0') > tonumber(ARGV[4])) then return 0 end
redis.call('DEL', KEYS[1], KEYS[2])
local n = tonumber(ARGV[5])
for i = 6, 5 + 2 * n, 2 do redis.call('HSET', KEYS[1], ARGV[i], ARGV[i + 1]) end
redis.call('HSET', KEYS[1], 'host', ARGV[3], 'epoch', ARGV[4])
for i = 6 + 2 * n, #ARGV do redis.call('RPUSH', KEYS[2], ARGV[i]) end
redis.call('PEXPIRE', KEYS[1], ARGV[1])
if redis.call('EXISTS', KEYS[2]) == 1 then redis.call('PEXPIRE', KEYS[2], ARGV[1]) end
redis.call('SADD', KEYS[3], ARGV[2])
for i = 4, #KEYS do
  local seat = redis.call('GET', KEYS[i])
  if not seat or seat == ARGV[2] then redis.call('SET', KEYS[i], ARGV[2], 'PX', ARGV[1]) end
end
return 1
)lua";

// KEYS: journal, battle, seats. ARGV: entry, ttl, this instance, epoch. 1 when written, 0 when
// another instance holds the battle or the epoch moved on (or it ended), -1 when it has no record.
constexpr const char* AppendScript = R"lua(
local held = redis.call('HMGET', KEYS[2], 'host', 'epoch')
if not held[1] then return -1 end
if held[1] ~= ARGV[3] or held[2] ~= ARGV[4] then return 0 end
redis.call('RPUSH', KEYS[1], ARGV[1])
redis.call('PEXPIRE', KEYS[1], ARGV[2])
redis.call('PEXPIRE', KEYS[2], ARGV[2])
for i = 3, #KEYS do redis.call('PEXPIRE', KEYS[i], ARGV[2]) end
return 1
)lua";

// KEYS: battle, journal, hosted here, seats. ARGV: this instance, epoch, id, how long the marker stays.
constexpr const char* EndScript = R"lua(
local held = redis.call('HMGET', KEYS[1], 'host', 'epoch')
if held[1] and (held[1] ~= ARGV[1] or held[2] ~= ARGV[2]) then return 0 end
for i = 4, #KEYS do
  if redis.call('GET', KEYS[i]) == ARGV[3] then redis.call('DEL', KEYS[i]) end
end
redis.call('DEL', KEYS[1], KEYS[2])
redis.call('HSET', KEYS[1], 'host', '', 'epoch', ARGV[2])
redis.call('PEXPIRE', KEYS[1], ARGV[4])
redis.call('SREM', KEYS[3], ARGV[3])
return 1
)lua";

// KEYS: battle, journal, the old host's liveness, the old host's battles, this instance's battles.
// ARGV: this instance, id, the old host as read just before, ttl.
// {'gone'}, {'hosted', host} or {'claimed', old host, hash as field/value pairs, entries}.
constexpr const char* ClaimScript = R"lua(
local host = redis.call('HGET', KEYS[1], 'host')
if not host or host == '' then return {'gone'} end
if host ~= ARGV[3] or host == ARGV[1] or redis.call('EXISTS', KEYS[3]) == 1 then return {'hosted', host} end
redis.call('HINCRBY', KEYS[1], 'epoch', 1)
redis.call('HSET', KEYS[1], 'host', ARGV[1])
redis.call('PEXPIRE', KEYS[1], ARGV[4])
if redis.call('EXISTS', KEYS[2]) == 1 then redis.call('PEXPIRE', KEYS[2], ARGV[4]) end
redis.call('SREM', KEYS[4], ARGV[2])
redis.call('SADD', KEYS[5], ARGV[2])
return {'claimed', host, redis.call('HGETALL', KEYS[1]), redis.call('LRANGE', KEYS[2], 0, -1)}
)lua";

// Used as an index into both ScriptTexts and _shas, so the order here and in ScriptTexts must stay
// the same.
enum Scripts { RestoreId, AppendId, EndId, ClaimId };
constexpr const char* ScriptTexts[] = {RestoreScript, AppendScript, EndScript, ClaimScript};

// How long an ended battle's marker stays.
constexpr int EndedMilliseconds = 10 * 60 * 1000;

// After a failure, Take opens no new connection for this long; idle ones are still handed out.
constexpr auto RetryAfter = std::chrono::seconds(1);

// Gives an empty view for a null reply, a nil or any other type, so callers cannot tell these from
// an empty string. The view points into the reply and must not outlive it.
std::string_view Text(const redisReply* r) {
    return r && r->type == REDIS_REPLY_STRING ? std::string_view(r->str, r->len) : std::string_view();
}

// Text with no leading number, or one out of range for T, gives 0; a number followed by other
// characters gives the number. A field missing from a record therefore reads as 0.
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
    // Loads in the order of ScriptTexts, which makes each position in _shas match its script's
    // enumerator.
    for (const char* script : ScriptTexts) {
        const RedisReply loaded = journal->Command({"SCRIPT", "LOAD", script});
        if (!loaded.r || loaded.r->type != REDIS_REPLY_STRING) {
            // A null reply was already logged by Take or Command, so this reports just an answer
            // of the wrong kind.
            if (loaded.r) Log::Error("[Journal] Redis refused the journal's scripts");
            return nullptr;
        }
        journal->_shas.emplace_back(loaded.r->str, loaded.r->len);
    }
    return journal;
}

// Frees the idle connections; one still borrowed by a running Command is not among them, so calls
// must have ended before this runs.
RedisBattleJournal::~RedisBattleJournal() {
    for (redisContext* redis : _idle) redisFree(redis);
}

// Hands out a connection that the caller alone uses until it calls Give or frees it, since a
// hiredis context cannot be shared by threads at the same time. Returns null while the pause after
// a failure lasts, or when connecting fails.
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
    // The lock is released by now, so a connect that takes its full second does not hold up
    // threads that could use an idle connection.
    redisContext* redis = redisConnectWithTimeout(_host.c_str(), _port, timeval{1, 0});
    if (!redis || redis->err) {
        Log::Warning("[Journal] cannot reach Redis at " + _host + ":" + std::to_string(_port) + ": " +
                     (redis ? redis->errstr : "out of memory"));
        if (redis) redisFree(redis);
        _connected = false;
        _lost = true;
        std::lock_guard lock(_lock);
        _retryAt = std::chrono::steady_clock::now() + RetryAfter;
        return nullptr;
    }
    redisSetTimeout(redis, timeval{1, 0});
    redisEnableKeepAlive(redis);
    // The exchange lets just one of several threads reconnecting together see the loss, so
    // _generation rises once for it and not once per connection.
    if (_lost.exchange(false)) ++_generation;
    return redis;
}

void RedisBattleJournal::Give(redisContext* redis) {
    std::lock_guard lock(_lock);
    _idle.push_back(redis);
}

// Sends the words with explicit lengths, so an entry may hold spaces or zero bytes. The pointers
// refer to the strings in `words`, which must stay unchanged until the call returns. A null reply
// does not prove that Redis did nothing: the command may have run and its answer been lost.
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
        Log::Warning(std::string("[Journal] lost Redis: ") + redis->errstr);
        // After a null reply hiredis cannot use the context again, so it is freed and not given
        // back. The warning comes first because errstr is part of the context.
        redisFree(redis);
        _connected = false;
        _lost = true;
        std::lock_guard lock(_lock);
        for (redisContext* idle : _idle) redisFree(idle);
        _idle.clear();
        _retryAt = std::chrono::steady_clock::now() + RetryAfter;
        return reply;
    }
    Give(redis);
    _connected = true;
    // An error reply leaves the connection usable, so it went back to the pool above. NOSCRIPT is
    // not logged, as Script answers it by sending the text.
    if (reply.r->type == REDIS_REPLY_ERROR && !std::string_view(reply.r->str).starts_with("NOSCRIPT"))
        Log::Warning(std::string("[Journal] Redis: ") + reply.r->str);
    return reply;
}

// `args` starts with the number of keys, then the keys, then the other arguments, the layout
// EVALSHA and EVAL share; that is why replacing the first two words is enough for the second
// attempt. NOSCRIPT means nothing was run, so that attempt cannot apply a change twice.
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

// Returns a copy, so no lock is held during the Redis call that follows. For a battle not
// remembered here the list is empty, and the scripts' loops over seats then do nothing.
std::vector<std::string> RedisBattleJournal::SeatKeys(const std::string& id) {
    std::lock_guard lock(_seatsLock);
    const auto it = _seats.find(id);
    return it == _seats.end() ? std::vector<std::string>() : it->second;
}

// An empty account name has no seat and is skipped. Restore and Claim replace the battle's list,
// and End removes it.
void RedisBattleJournal::RememberSeats(const BattleRecord& b) {
    std::vector<std::string> keys;
    for (const auto& account : b.accounts)
        if (!account.empty()) keys.push_back(Key("seat:", account));
    std::lock_guard lock(_seatsLock);
    _seats[b.id] = std::move(keys);
}

bool RedisBattleJournal::Begin(const BattleRecord& b) { return Restore(b) == JournalWrite::Written; }

// Writes the whole record in place of what was there, so repeating it does not double the entries.
// A seat that already names another battle is left alone by the script.
JournalWrite RedisBattleJournal::Restore(const BattleRecord& b) {
    RememberSeats(b);
    std::vector<std::string> args{"0", Key("battle:", b.id), Key("journal:", b.id), Key("hosted:", _instance)};
    for (auto& seat : SeatKeys(b.id)) args.push_back(std::move(seat));
    // Counted before any other argument is added: with two ranked accounts there are three fixed
    // keys and two seats, so args holds six strings and the count is 5.
    args[0] = std::to_string(args.size() - 1);
    args.insert(args.end(), {std::to_string(JournalMilliseconds), b.id, _instance, std::to_string(b.epoch), "0"});
    // The index of the "0" just added, which is filled in once the fields are known.
    const size_t pairs = args.size() - 1;
    auto field = [&args](std::string name, std::string value) {
        args.push_back(std::move(name));
        args.push_back(std::move(value));
    };
    field("id", b.id);
    field("mode", std::to_string(static_cast<int>(b.mode)));
    field("type", std::to_string(static_cast<int>(b.type)));
    field("seed", std::to_string(b.seed));
    for (int s = 0; s < 2; ++s) {
        const std::string n = std::to_string(s);
        field("name" + n, b.names[s]);
        field("account" + n, b.accounts[s]);
        field("rating" + n, std::to_string(b.ratings[s]));
    }
    // Must come before the entries are added, as the script takes what follows the pairs as
    // entries. With two seats, pairs is 10 and the ten fields bring args to 31 strings, so (31 -
    // 10 - 1) / 2 = 10; the script then reads entries from ARGV[26].
    args[pairs] = std::to_string((args.size() - pairs - 1) / 2);
    args.insert(args.end(), b.entries.begin(), b.entries.end());
    const RedisReply reply = Script(RestoreId, args);
    if (!reply.r || reply.r->type != REDIS_REPLY_INTEGER) return JournalWrite::Failed;
    return reply.r->integer == 1 ? JournalWrite::Written : JournalWrite::Moved;
}

// The journal key comes before the battle key here, unlike in the other scripts. The epoch must
// match exactly, and each entry written also renews the expiry of the record and its seats.
// Missing tells the caller there is no record to append to, which Restore can write anew.
JournalWrite RedisBattleJournal::Append(const std::string& id, uint64_t epoch, std::string_view entry) {
    std::vector<std::string> args{"0", Key("journal:", id), Key("battle:", id)};
    for (auto& seat : SeatKeys(id)) args.push_back(std::move(seat));
    args[0] = std::to_string(args.size() - 1);
    args.insert(args.end(), {std::string(entry), std::to_string(JournalMilliseconds), _instance, std::to_string(epoch)});
    const RedisReply reply = Script(AppendId, args);
    if (!reply.r || reply.r->type != REDIS_REPLY_INTEGER) return JournalWrite::Failed;
    if (reply.r->integer < 0) return JournalWrite::Missing;
    return reply.r->integer == 1 ? JournalWrite::Written : JournalWrite::Moved;
}

// True means Redis answered, even when the script changed nothing because another instance holds
// the battle. A repeat after a lost answer also gives true: the marker's empty host differs from
// this instance, so the script returns 0.
bool RedisBattleJournal::End(const std::string& id, uint64_t epoch) {
    std::vector<std::string> args{"0", Key("battle:", id), Key("journal:", id), Key("hosted:", _instance)};
    for (auto& seat : SeatKeys(id)) args.push_back(std::move(seat));
    args[0] = std::to_string(args.size() - 1);
    args.insert(args.end(), {_instance, std::to_string(epoch), id, std::to_string(EndedMilliseconds)});
    const RedisReply reply = Script(EndId, args);
    if (!reply.r || reply.r->type != REDIS_REPLY_INTEGER) return false;
    // Reached only after an answer; on failure the seat keys stay remembered, so that another End
    // can still free the seats.
    std::lock_guard lock(_seatsLock);
    _seats.erase(id);
    return true;
}

// Empty when there is no record, when the battle has ended, and when Redis did not answer.
std::string RedisBattleJournal::HostOf(const std::string& id) {
    const RedisReply reply = Command({"HGET", Key("battle:", id), "host"});
    return std::string(Text(reply.r));
}

// The set has no expiry of its own, so it may name battles whose records have expired; Claim gives
// nullopt for those. An empty list can also mean that Redis did not answer.
std::vector<std::string> RedisBattleJournal::HostedBy(const std::string& instance) {
    std::vector<std::string> ids;
    const RedisReply reply = Command({"SMEMBERS", Key("hosted:", instance)});
    if (reply.Array())
        for (size_t i = 0; i < reply.r->elements; ++i) ids.emplace_back(Text(reply.r->element[i]));
    return ids;
}

// The old host is read first because its name is part of two keys the script needs; the script
// checks it again and answers 'hosted' if it changed in between. On return `host` is this instance
// after a claim, the holder when the battle is still held, and empty when it is gone or Redis
// failed. It can name this instance without a claim, if the battle was already here, so callers
// must test the returned record.
std::optional<BattleRecord> RedisBattleJournal::Claim(const std::string& id, std::string& host) {
    host = HostOf(id);
    if (host.empty()) return std::nullopt;
    const std::string old = host;
    const RedisReply reply = Script(ClaimId, {"5", Key("battle:", id), Key("journal:", id), Key("alive:", old),
                                              Key("hosted:", old), Key("hosted:", _instance), _instance, id, old,
                                              std::to_string(JournalMilliseconds)});
    host.clear();
    if (!reply.Array() || reply.r->elements < 1) return std::nullopt;
    const std::string_view status = Text(reply.r->element[0]);
    if (reply.r->elements >= 2) host = Text(reply.r->element[1]);
    // The count is tested before elements 2 and 3 are touched, since a 'hosted' answer has just
    // two.
    if (status != "claimed" || reply.r->elements != 4 || reply.r->element[2]->type != REDIS_REPLY_ARRAY ||
        reply.r->element[3]->type != REDIS_REPLY_ARRAY)
        return std::nullopt;
    // The values are views into `reply`, which outlives them; what the record keeps is copied out
    // below.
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
    // The script raised the epoch before reading the hash, so this is the new claim's: a record
    // stored at 3 arrives as 4, and an Append still using 3 is turned away.
    b.epoch = Number<uint64_t>(field("epoch"));
    // A number other than Extreme's or Ranked's falls back to Classic or Casual, so no value
    // outside the enums gets in.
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
    // Lets later Append and End calls from this instance renew and free the seats, which name the
    // battle and not its host.
    RememberSeats(b);
    return b;
}

// Three separate reads, so the battle may move or end between them; the result is a snapshot, and
// Claim checks liveness again inside its script.
std::optional<SeatRecord> RedisBattleJournal::SeatOf(const std::string& accountId) {
    const RedisReply seat = Command({"GET", Key("seat:", accountId)});
    const std::string id(Text(seat.r));
    if (id.empty()) return std::nullopt;
    const std::string host = HostOf(id);
    if (host.empty()) return std::nullopt;
    const RedisReply alive = Command({"EXISTS", Key("alive:", host)});
    // With no answer the host's state is unknown, so nothing is returned rather than a host
    // wrongly shown as dead.
    if (!alive.r) return std::nullopt;
    return SeatRecord{id, host, alive.Integer() == 1};
}

}  // namespace keelwright
