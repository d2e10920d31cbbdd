#include "ClusterRelay.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/Log.h"

namespace keelwright {

namespace {

struct Reply {
    redisReply* r;
    explicit Reply(void* reply) : r(static_cast<redisReply*>(reply)) {}
    ~Reply() {
        if (r) freeReplyObject(r);
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
};

constexpr auto FirstRetry = std::chrono::milliseconds(100);
constexpr auto LastRetry = std::chrono::milliseconds(2000);

}  // namespace

int64_t ClusterRelay::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

redisContext* ClusterRelay::Connect(const std::string& host, int port) {
    redisContext* c = redisConnectWithTimeout(host.c_str(), port, timeval{2, 0});
    if (!c || c->err) {
        Log::Warning("[Relay] cannot reach Redis at " + host + ":" + std::to_string(port) + ": " +
                     (c ? c->errstr : "out of memory"));
        if (c) redisFree(c);
        return nullptr;
    }
    // A peer that vanished without closing (a host or link down) shows as a dead socket.
    redisEnableKeepAlive(c);
    return c;
}

redisContext* ClusterRelay::Subscribe() const {
    redisContext* c = Connect(_host, _port);
    if (!c) return nullptr;
    const std::string channel = Channel(_instance);
    const char* argv[] = {"SUBSCRIBE", channel.c_str()};
    const size_t lengths[] = {9, channel.size()};
    Reply subscribed(redisCommandArgv(c, 2, argv, lengths));
    if (!subscribed.r || subscribed.r->type != REDIS_REPLY_ARRAY) {
        Log::Warning(std::string("[Relay] cannot subscribe: ") + (c->err ? c->errstr : "refused"));
        redisFree(c);
        return nullptr;
    }
    // The channel hears this instance's own beat: a read that waits longer, the link is silent.
    const long silent = LivenessMilliseconds;
    redisSetTimeout(c, timeval{silent / 1000, (silent % 1000) * 1000});
    return c;
}

std::unique_ptr<ClusterRelay> ClusterRelay::Open(const std::string& host, int port, std::string instance,
                                                 std::string prefix) {
    std::unique_ptr<ClusterRelay> relay(new ClusterRelay());
    relay->_host = host;
    relay->_port = port;
    relay->_instance = std::move(instance);
    relay->_prefix = std::move(prefix);
    relay->_publisher = Connect(host, port);
    relay->_subscriber = relay->_publisher ? relay->Subscribe() : nullptr;
    if (!relay->_subscriber) return nullptr;
    redisSetTimeout(relay->_publisher, timeval{2, 0});
    relay->_connected = true;
    relay->_listening = true;
    relay->_lastAnswer = relay->_lastHeard = NowMs();
    return relay;
}

ClusterRelay::~ClusterRelay() {
    Stop();
    if (_publisher) redisFree(_publisher);
    if (_subscriber) redisFree(_subscriber);
}

void ClusterRelay::Start(Receive receive, Lost lost) {
    _receive = std::move(receive);
    _lost = std::move(lost);
    _publishing = std::thread([this] { Publishing(); });
    _subscribed = std::thread([this] { Subscribed(); });
}

void ClusterRelay::Stop() {
    {
        std::lock_guard lock(_lock);
        if (_stopping) return;
        _stopping = true;
    }
    _wake.notify_all();
    _stopped.notify_all();
    if (_publishing.joinable()) _publishing.join();
    {
        // The subscribed thread waits in a blocking read: ending the socket's reading wakes it.
        std::lock_guard lock(_lock);
        if (_subscriber) ::shutdown(_subscriber->fd, SHUT_RDWR);
    }
    if (_subscribed.joinable()) _subscribed.join();
    std::vector<std::thread> losing;
    {
        std::lock_guard lock(_lock);
        losing.swap(_losing);
    }
    for (auto& t : losing) t.join();
}

void ClusterRelay::Post(const std::string& instance, std::string payload) {
    {
        std::lock_guard lock(_lock);
        _outbox.emplace_back(instance, std::move(payload));
    }
    _wake.notify_one();
}

void ClusterRelay::Watch(const std::string& instance) {
    std::lock_guard lock(_lock);
    _watched.try_emplace(instance, 0);
}

void ClusterRelay::Publishing() {
    using Clock = std::chrono::steady_clock;
    auto nextBeat = Clock::now();
    auto backoff = FirstRetry;
    const std::string alive = AliveKey(_instance);
    const std::string ownChannel = Channel(_instance);
    const std::string ttl = std::to_string(LivenessMilliseconds);
    for (;;) {
        std::deque<std::pair<std::string, std::string>> batch;
        std::vector<std::string> checked;
        bool stopping = false;
        {
            std::unique_lock lock(_lock);
            _wake.wait_until(lock, nextBeat, [&] { return _stopping || !_outbox.empty(); });
            batch.swap(_outbox);
            stopping = _stopping;
            if (Clock::now() >= nextBeat)
                for (const auto& [other, missed] : _watched) checked.push_back(other);
        }
        if (!_publisher && (_publisher = Connect(_host, _port))) {
            redisSetTimeout(_publisher, timeval{2, 0});
            // Redis may have restarted and lost every liveness key: the beats are counted afresh.
            std::lock_guard lock(_lock);
            for (auto& [other, missed] : _watched) missed = 0;
        }
        if (!_publisher) {
            _connected = false;
            if (!batch.empty()) Log::Warning("[Relay] " + std::to_string(batch.size()) + " messages lost: Redis unreachable");
            if (stopping) return;
            nextBeat = Clock::now() + backoff;
            backoff = std::min(backoff * 2, LastRetry);
            continue;
        }
        backoff = FirstRetry;
        // Pipelined: every command written, then every answer read.
        size_t pending = 0;
        for (const auto& [instance, payload] : batch) {
            const std::string channel = Channel(instance);
            const char* argv[] = {"PUBLISH", channel.c_str(), payload.data()};
            const size_t lengths[] = {7, channel.size(), payload.size()};
            redisAppendCommandArgv(_publisher, 3, argv, lengths);
            ++pending;
        }
        const bool beat = Clock::now() >= nextBeat;
        if (!beat) checked.clear();
        if (beat) {
            const char* argv[] = {"SET", alive.c_str(), "1", "PX", ttl.c_str()};
            const size_t lengths[] = {3, alive.size(), 1, 2, ttl.size()};
            redisAppendCommandArgv(_publisher, 5, argv, lengths);
            const char* echo[] = {"PUBLISH", ownChannel.c_str(), ""};
            const size_t echoLengths[] = {7, ownChannel.size(), 0};
            redisAppendCommandArgv(_publisher, 3, echo, echoLengths);
            pending += 2;
            for (const auto& other : checked) {
                const std::string key = AliveKey(other);
                const char* exists[] = {"EXISTS", key.c_str()};
                const size_t existsLengths[] = {6, key.size()};
                redisAppendCommandArgv(_publisher, 2, exists, existsLengths);
                ++pending;
            }
            nextBeat = Clock::now() + std::chrono::milliseconds(BeatMilliseconds);
        }
        bool ok = true;
        std::vector<bool> present(checked.size(), true);
        for (size_t i = 0; i < pending && ok; ++i) {
            void* raw = nullptr;
            ok = redisGetReply(_publisher, &raw) == REDIS_OK;
            Reply reply(raw);
            const size_t firstCheck = batch.size() + 2;
            if (ok && beat && i >= firstCheck && reply.r && reply.r->type == REDIS_REPLY_INTEGER)
                present[i - firstCheck] = reply.r->integer != 0;
        }
        std::vector<std::string> lost;
        if (!ok) {
            Log::Warning(std::string("[Relay] lost Redis: ") + _publisher->errstr);
            redisFree(_publisher);
            _publisher = nullptr;
            _connected = false;
        } else {
            _posted += batch.size();
            _connected = true;
            _lastAnswer = NowMs();
            std::lock_guard lock(_lock);
            for (size_t i = 0; i < checked.size(); ++i) {
                const auto it = _watched.find(checked[i]);
                if (it == _watched.end()) continue;
                it->second = present[i] ? 0 : it->second + 1;
                if (it->second < MissedBeats) continue;
                lost.push_back(it->first);
                _watched.erase(it);
            }
            if (beat) ++_beats;
        }
        for (const auto& l : lost) {
            Log::Warning("[Relay] instance " + l + " stopped answering");
            std::lock_guard lock(_lock);
            _losing.emplace_back([this, l] { _lost(l); });
        }
        if (stopping) {
            if (_publisher) {
                const char* argv[] = {"DEL", alive.c_str()};
                const size_t lengths[] = {3, alive.size()};
                Reply gone(redisCommandArgv(_publisher, 2, argv, lengths));
            }
            return;
        }
    }
}

void ClusterRelay::Subscribed() {
    auto backoff = FirstRetry;
    for (;;) {
        void* raw = nullptr;
        if (redisGetReply(_subscriber, &raw) == REDIS_OK) {
            Reply reply(raw);
            // ["message", channel, payload]
            _lastHeard = NowMs();
            if (!reply.r || reply.r->type != REDIS_REPLY_ARRAY || reply.r->elements != 3 ||
                reply.r->element[2]->type != REDIS_REPLY_STRING || reply.r->element[2]->len == 0)
                continue;  // an answer to the subscription, or this instance's own beat
            ++_received;
            _receive(std::string_view(reply.r->element[2]->str, reply.r->element[2]->len));
            continue;
        }
        {
            std::unique_lock lock(_lock);
            if (_stopping) return;
            if (_listening) Log::Warning(std::string("[Relay] subscription lost: ") + _subscriber->errstr);
            _listening = false;
            if (_stopped.wait_for(lock, backoff, [this] { return _stopping; })) return;
        }
        backoff = std::min(backoff * 2, LastRetry);
        redisContext* fresh = Subscribe();
        if (!fresh) continue;  // the old connection fails again at once: the next attempt waits longer
        std::lock_guard lock(_lock);
        redisFree(_subscriber);
        _subscriber = fresh;
        if (_stopping) ::shutdown(_subscriber->fd, SHUT_RDWR);
        _listening = true;
        _lastHeard = NowMs();
        backoff = FirstRetry;
        Log::Info("[Relay] subscribed again");
    }
}

}  // namespace keelwright
