#include "ClusterRelay.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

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

redisContext* ClusterRelay::Connect(const std::string& host, int port) {
    redisContext* c = redisConnectWithTimeout(host.c_str(), port, timeval{2, 0});
    if (!c || c->err) {
        std::fprintf(stderr, "[Relay] cannot reach Redis at %s:%d: %s\n", host.c_str(), port,
                     c ? c->errstr : "out of memory");
        if (c) redisFree(c);
        return nullptr;
    }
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
        std::fprintf(stderr, "[Relay] cannot subscribe: %s\n", c->err ? c->errstr : "refused");
        redisFree(c);
        return nullptr;
    }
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
    _watched.insert(instance);
}

void ClusterRelay::Publishing() {
    using Clock = std::chrono::steady_clock;
    auto nextBeat = Clock::now();
    auto backoff = FirstRetry;
    const std::string alive = AliveKey(_instance);
    const std::string ttl = std::to_string(LivenessMilliseconds);
    for (;;) {
        std::deque<std::pair<std::string, std::string>> batch;
        std::set<std::string> watched;
        bool stopping = false;
        {
            std::unique_lock lock(_lock);
            _wake.wait_until(lock, nextBeat, [&] { return _stopping || !_outbox.empty(); });
            batch.swap(_outbox);
            stopping = _stopping;
            if (Clock::now() >= nextBeat) watched = _watched;
        }
        if (!_publisher && (_publisher = Connect(_host, _port))) redisSetTimeout(_publisher, timeval{2, 0});
        if (!_publisher) {
            _connected = false;
            if (!batch.empty()) std::fprintf(stderr, "[Relay] %zu messages lost: Redis unreachable\n", batch.size());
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
        std::vector<std::string> checked(watched.begin(), watched.end());
        if (beat) {
            const char* argv[] = {"SET", alive.c_str(), "1", "PX", ttl.c_str()};
            const size_t lengths[] = {3, alive.size(), 1, 2, ttl.size()};
            redisAppendCommandArgv(_publisher, 5, argv, lengths);
            ++pending;
            for (const auto& other : checked) {
                const std::string key = AliveKey(other);
                const char* exists[] = {"EXISTS", key.c_str()};
                const size_t existsLengths[] = {6, key.size()};
                redisAppendCommandArgv(_publisher, 2, exists, existsLengths);
                ++pending;
            }
            nextBeat = Clock::now() + std::chrono::milliseconds(LivenessMilliseconds / 3);
        }
        bool ok = true;
        std::vector<std::string> lost;
        for (size_t i = 0; i < pending && ok; ++i) {
            void* raw = nullptr;
            ok = redisGetReply(_publisher, &raw) == REDIS_OK;
            Reply reply(raw);
            const size_t firstCheck = batch.size() + 1;
            if (ok && beat && i >= firstCheck && reply.r && reply.r->type == REDIS_REPLY_INTEGER &&
                reply.r->integer == 0)
                lost.push_back(checked[i - firstCheck]);
        }
        if (!ok) {
            std::fprintf(stderr, "[Relay] lost Redis: %s\n", _publisher->errstr);
            redisFree(_publisher);
            _publisher = nullptr;
            _connected = false;
        } else {
            _posted += batch.size();
            _connected = true;
        }
        if (!lost.empty()) {
            {
                std::lock_guard lock(_lock);
                for (const auto& l : lost) _watched.erase(l);
            }
            for (const auto& l : lost) {
                std::fprintf(stderr, "[Relay] instance %s stopped answering\n", l.c_str());
                std::lock_guard lock(_lock);
                _losing.emplace_back([this, l] { _lost(l); });
            }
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
            if (!reply.r || reply.r->type != REDIS_REPLY_ARRAY || reply.r->elements != 3 ||
                reply.r->element[2]->type != REDIS_REPLY_STRING)
                continue;
            ++_received;
            _receive(std::string_view(reply.r->element[2]->str, reply.r->element[2]->len));
            continue;
        }
        {
            std::unique_lock lock(_lock);
            if (_stopping) return;
            if (_listening) std::fprintf(stderr, "[Relay] subscription lost: %s\n", _subscriber->errstr);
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
        backoff = FirstRetry;
        std::fprintf(stderr, "[Relay] subscribed again\n");
    }
}

}  // namespace keelwright
