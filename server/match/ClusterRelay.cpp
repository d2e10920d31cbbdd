/*
 * Two threads split the work, each with a Redis connection of its own. The publishing thread
 * gathers due frames, acknowledgements and liveness commands into one batch per round and reads
 * the answers; the subscribed thread hands accepted payloads to the receive callback and feeds
 * acknowledgements back to the outbox. The outbox, inbox, watch list and flags they share are
 * guarded by _lock, which is not held while waiting on Redis or running a callback. Open comes
 * first, then Start, and Stop joins every thread before the connections are freed.
 */
#include "ClusterRelay.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/Log.h"

namespace keelwright {

namespace {

// Owns one hiredis reply, null included, and frees it with its nested elements, so a view into its
// strings must not outlive it.
struct Reply {
    redisReply* r;
    explicit Reply(void* reply) : r(static_cast<redisReply*>(reply)) {}
    ~Reply() {
        if (r) freeReplyObject(r);
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
};

// Both threads double their wait after each failure up to the limit: 100, 200, 400, 800, 1600,
// then 2000 milliseconds each time.
constexpr auto FirstRetry = std::chrono::milliseconds(100);
constexpr auto LastRetry = std::chrono::milliseconds(2000);

}  // namespace

// Read from the steady clock, so changes to the wall clock neither hasten nor delay beats and
// retries.
int64_t ClusterRelay::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The caller owns the result. The two seconds limit connecting; limits on later reads and writes
// are set by the callers.
redisContext* ClusterRelay::Connect(const std::string& host, int port) {
    redisContext* c = redisConnectWithTimeout(host.c_str(), port, timeval{2, 0});
    if (!c || c->err) {
        Log::Warning("[Relay] cannot reach Redis at " + host + ":" + std::to_string(port) + ": " +
                     (c ? c->errstr : "out of memory"));
        // hiredis returns a context even when connecting failed, and it must be freed, but only
        // after its error text has been read.
        if (c) redisFree(c);
        return nullptr;
    }
    // A peer that vanished without closing (a host or link down) shows as a dead socket.
    redisEnableKeepAlive(c);
    return c;
}

// Returns the new connection without storing it, so the caller can swap it in under the lock.
redisContext* ClusterRelay::Subscribe() const {
    redisContext* c = Connect(_host, _port);
    if (!c) return nullptr;
    const std::string channel = Channel(_instance);
    const char* argv[] = {"SUBSCRIBE", channel.c_str()};
    const size_t lengths[] = {9, channel.size()};
    Reply subscribed(redisCommandArgv(c, 2, argv, lengths));
    // An error reply leaves c->err at zero, which is when the log says "refused".
    if (!subscribed.r || subscribed.r->type != REDIS_REPLY_ARRAY) {
        Log::Warning(std::string("[Relay] cannot subscribe: ") + (c->err ? c->errstr : "refused"));
        redisFree(c);
        return nullptr;
    }
    // The channel hears this instance's own beat: a read that waits longer, the link is silent.
    const long silent = LivenessMilliseconds;
    // Splits milliseconds into seconds and microseconds: 3000 gives 3 and 0. With a beat every
    // 1000, the read fails after about three silent beats.
    redisSetTimeout(c, timeval{silent / 1000, (silent % 1000) * 1000});
    return c;
}

std::unique_ptr<ClusterRelay> ClusterRelay::Open(const std::string& host, int port, std::string instance,
                                                 std::string prefix) {
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<ClusterRelay> relay(new ClusterRelay());
    relay->_host = host;
    relay->_port = port;
    relay->_instance = std::move(instance);
    relay->_prefix = std::move(prefix);
    relay->_outbox = RelayOutbox(relay->_instance);
    relay->_publisher = Connect(host, port);
    relay->_subscriber = relay->_publisher ? relay->Subscribe() : nullptr;
    // Covers both failures: if only the subscription failed, the relay's destructor frees the
    // publisher.
    if (!relay->_subscriber) return nullptr;
    redisSetTimeout(relay->_publisher, timeval{2, 0});
    relay->_connected = true;
    relay->_listening = true;
    // Counts opening as an answer on both links, so the relay reports itself connected before its
    // first beat.
    relay->_lastAnswer = relay->_lastHeard = NowMs();
    return relay;
}

ClusterRelay::~ClusterRelay() {
    Stop();
    if (_publisher) redisFree(_publisher);
    if (_subscriber) redisFree(_subscriber);
}

// The callbacks are stored before the threads exist, which is why the threads read them without
// the lock.
void ClusterRelay::Start(Receive receive, Lost lost) {
    _receive = std::move(receive);
    _lost = std::move(lost);
    _publishing = std::thread([this] { Publishing(); });
    _subscribed = std::thread([this] { Subscribed(); });
}

// Must not be called from the receive or lost callback, because it would then join the thread it
// runs on. The publisher is joined first, while the subscription is still up, and once it has
// ended no further entries are added to _losing.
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
        // Under the lock because the subscribed thread frees and replaces this connection under
        // the same lock.
        if (_subscriber) ::shutdown(_subscriber->fd, SHUT_RDWR);
    }
    if (_subscribed.joinable()) _subscribed.join();
    // Taken out of the member so the joins happen without the lock, which a lost callback needs if
    // it posts or watches.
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
        // Works without a link too: the message stays in the outbox until the publishing thread
        // has a connection.
        _outbox.Post(instance, std::move(payload), NowMs());
    }
    _wake.notify_one();
}

uint64_t ClusterRelay::Resent() const {
    std::lock_guard lock(_lock);
    return _outbox.Resent();
}

uint64_t ClusterRelay::GivenUp() const {
    std::lock_guard lock(_lock);
    return _outbox.GivenUp();
}

size_t ClusterRelay::Waiting() const {
    std::lock_guard lock(_lock);
    return _outbox.Waiting();
}

void ClusterRelay::Watch(const std::string& instance) {
    std::lock_guard lock(_lock);
    // Watching an instance again keeps its count of missed beats. Once reported lost it is
    // forgotten, and must be watched anew to be reported again.
    _watched.try_emplace(instance, 0);
}

void ClusterRelay::Publishing() {
    using Clock = std::chrono::steady_clock;
    const auto at = [](int64_t ms) { return Clock::time_point(std::chrono::milliseconds(ms)); };
    // Due at once, so the first round already announces this instance.
    int64_t nextBeat = NowMs();
    int64_t retryAt = 0;
    auto backoff = FirstRetry;
    uint64_t givenUp = 0;
    const std::string alive = AliveKey(_instance);
    const std::string ownChannel = Channel(_instance);
    const std::string ttl = std::to_string(LivenessMilliseconds);
    for (;;) {
        bool stopping = false;
        {
            std::unique_lock lock(_lock);
            if (_publisher) {
                const int64_t wake = std::min(nextBeat, _outbox.NextDue());
                // Wakes for the next beat or the next due frame, whichever is earlier, or sooner
                // for a stop, a resync or a frame that is ready. Without a link only a stop cuts
                // the wait short, so new posts do not defeat the backoff.
                _wake.wait_until(lock, at(wake), [&] { return _stopping || _resync || _outbox.Ready(NowMs()); });
            } else {
                _wake.wait_until(lock, at(retryAt), [&] { return _stopping; });
            }
            stopping = _stopping;
        }
        // Only this thread uses _publisher between Start and the end of Stop, so it is tested and
        // replaced without the lock; connecting may take seconds.
        if (!_publisher && (_publisher = Connect(_host, _port))) {
            redisSetTimeout(_publisher, timeval{2, 0});
            std::lock_guard lock(_lock);
            // Whatever was on its way when the link broke may be lost: it goes again. Redis may have
            // restarted and lost every liveness key: the beats are counted afresh.
            _outbox.LinkLost();
            for (auto& [other, missed] : _watched) missed = 0;
        }
        if (!_publisher) {
            _connected = false;
            if (stopping) return;
            retryAt = NowMs() + backoff.count();
            backoff = std::min(backoff * 2, LastRetry);
            continue;
        }
        backoff = FirstRetry;
        const int64_t now = NowMs();
        const bool beat = now >= nextBeat;
        std::vector<RelayOutbox::Frame> frames;
        std::vector<std::pair<std::string, std::string>> notes;  // acknowledgements: channel, frame
        std::vector<std::string> checked;
        bool resyncing = false;
        uint64_t newlyGivenUp = 0;
        {
            std::lock_guard lock(_lock);
            // Everything needed is copied out here, so other threads can post while the batch is
            // on the network.
            frames = _outbox.Take(now);
            if (beat) {
                for (const auto& [from, seq] : _inbox.TakeAcks())
                    notes.emplace_back(Channel(from), RelayFrame::Ack(_instance, seq, false));
                for (const auto& [other, missed] : _watched) checked.push_back(other);
            }
            resyncing = std::exchange(_resync, false);
            if (resyncing) {
                // Every instance this one hears from or sends to is told how far it got, so that what
                // was published while the subscription was down comes again now.
                std::map<std::string, uint64_t> peers;
                // Destinations go in first with 0 and known senders then overwrite them: sending
                // to b and c, with b heard up to 7, tells b 7 and c 0.
                for (const auto& to : _outbox.Destinations()) peers.emplace(to, 0);
                for (const auto& [from, seq] : _inbox.Known()) peers[from] = seq;
                for (const auto& [peer, seq] : peers)
                    notes.emplace_back(Channel(peer), RelayFrame::Ack(_instance, seq, true));
            }
            newlyGivenUp = _outbox.GivenUp() - givenUp;
            givenUp = _outbox.GivenUp();
        }
        if (newlyGivenUp > 0)
            Log::Warning("[Relay] " + std::to_string(newlyGivenUp) +
                         " messages given up: their receiver did not acknowledge them in time");
        // Pipelined: every command written, then every answer read.
        size_t pending = 0;
        // hiredis copies the command into its buffer, so temporary strings may be passed. pending
        // must rise by one for each command, or the answers would be matched to the wrong ones.
        const auto publish = [&](const std::string& channel, const std::string& text) {
            const char* argv[] = {"PUBLISH", channel.c_str(), text.data()};
            const size_t lengths[] = {7, channel.size(), text.size()};
            redisAppendCommandArgv(_publisher, 3, argv, lengths);
            ++pending;
        };
        // The order of commands is what identifies the answers: frames first, so answer i belongs
        // to frame i, and the liveness checks last.
        for (const auto& f : frames) publish(Channel(f.to), f.text);
        for (const auto& [channel, text] : notes) publish(channel, text);
        if (beat) {
            const char* argv[] = {"SET", alive.c_str(), "1", "PX", ttl.c_str()};
            const size_t lengths[] = {3, alive.size(), 1, 2, ttl.size()};
            redisAppendCommandArgv(_publisher, 5, argv, lengths);
            ++pending;
            publish(ownChannel, std::string());
            for (const auto& other : checked) {
                const std::string key = AliveKey(other);
                const char* exists[] = {"EXISTS", key.c_str()};
                const size_t existsLengths[] = {6, key.size()};
                redisAppendCommandArgv(_publisher, 2, exists, existsLengths);
                ++pending;
            }
            // Counted from this round, not from the beat that was due, so a long outage is not
            // followed by a burst of beats.
            nextBeat = now + BeatMilliseconds;
        }
        bool ok = true;
        std::vector<long long> heard(frames.size(), 0);
        // Starts as present, so an answer that is not an integer does not count as a missed beat.
        std::vector<bool> present(checked.size(), true);
        // With 2 frames, 1 note, the SET, the own beat and 3 checks, pending is 8 and the checks
        // start at answer 5.
        const size_t firstCheck = pending - checked.size();
        for (size_t i = 0; i < pending && ok; ++i) {
            void* raw = nullptr;
            ok = redisGetReply(_publisher, &raw) == REDIS_OK;
            Reply reply(raw);
            const bool integer = ok && reply.r && reply.r->type == REDIS_REPLY_INTEGER;
            if (integer && i < frames.size()) heard[i] = reply.r->integer;
            if (integer && beat && i >= firstCheck) present[i - firstCheck] = reply.r->integer != 0;
        }
        std::vector<std::string> lost;
        // One failed read voids the whole round: no frame is marked published, and LinkLost deals
        // with them after reconnecting.
        if (!ok) {
            Log::Warning(std::string("[Relay] lost Redis: ") + _publisher->errstr);
            redisFree(_publisher);
            _publisher = nullptr;
            _connected = false;
            if (resyncing) {
                std::lock_guard lock(_lock);
                _resync = true;  // told again once the link is back
            }
        } else {
            _connected = true;
            _lastAnswer = NowMs();
            std::lock_guard lock(_lock);
            for (size_t i = 0; i < frames.size(); ++i) {
                _outbox.Published(frames[i].to, frames[i].seq, heard[i], _lastAnswer);
                // Repeats are left out, so each message counts once.
                if (!frames[i].again) ++_posted;
            }
            for (size_t i = 0; i < checked.size(); ++i) {
                const auto it = _watched.find(checked[i]);
                if (it == _watched.end()) continue;
                // Only an unbroken run counts: gone, gone, present gives 1, 2, 0, while three in a
                // row reach MissedBeats.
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
            // The name is captured by value because the loop's list is gone before the callback
            // may finish. The thread is joined in Stop.
            _losing.emplace_back([this, l] { _lost(l); });
        }
        // Tested after the batch, so what was due when the stop was seen has been sent. Deleting
        // the key lets watchers miss this instance from their next check instead of waiting for it
        // to expire.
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
            // ["message", channel, frame]
            _lastHeard = NowMs();
            if (!reply.r || reply.r->type != REDIS_REPLY_ARRAY || reply.r->elements != 3 ||
                reply.r->element[2]->type != REDIS_REPLY_STRING || reply.r->element[2]->len == 0)
                continue;  // an answer to the subscription, or this instance's own beat
            // The text lies inside the reply, so it is handled completely before the reply is
            // freed; the receive callback must copy what it wants to keep.
            Heard(std::string_view(reply.r->element[2]->str, reply.r->element[2]->len));
            continue;
        }
        {
            std::unique_lock lock(_lock);
            if (_stopping) return;
            // _listening is still true only at the first failure, so repeated attempts do not log
            // this again.
            if (_listening) Log::Warning(std::string("[Relay] subscription lost: ") + _subscriber->errstr);
            _listening = false;
            // Waits on its own condition variable: on _wake it could swallow the single
            // notification that Post means for the publisher.
            if (_stopped.wait_for(lock, backoff, [this] { return _stopping; })) return;
        }
        backoff = std::min(backoff * 2, LastRetry);
        redisContext* fresh = Subscribe();
        if (!fresh) continue;  // the old connection fails again at once: the next attempt waits longer
        std::lock_guard lock(_lock);
        redisFree(_subscriber);
        _subscriber = fresh;
        // If Stop ran while this connection was being made, it shut down the old socket; without
        // this the next read could block and hold up the join.
        if (_stopping) ::shutdown(_subscriber->fd, SHUT_RDWR);
        _listening = true;
        _lastHeard = NowMs();
        // Asked for only once the new subscription is in place, so that what the peers send again
        // is heard.
        _resync = true;
        _wake.notify_one();
        backoff = FirstRetry;
        Log::Info("[Relay] subscribed again");
    }
}

void ClusterRelay::Heard(std::string_view text) {
    const auto frame = RelayFrame::Decode(text);
    if (!frame) {
        Log::Warning("[Relay] a message on the channel could not be read");
        return;
    }
    if (frame->kind != RelayFrame::Kind::Data) {
        const bool resync = frame->kind == RelayFrame::Kind::Resync;
        {
            std::lock_guard lock(_lock);
            _outbox.Acked(std::string(frame->from), frame->seq, resync);
        }
        // A resync may make frames due at once, so the publisher is woken rather than left to its
        // next beat.
        if (resync) _wake.notify_one();
        return;
    }
    {
        std::lock_guard lock(_lock);
        // A frame the inbox turns down is neither counted nor delivered.
        if (!_inbox.Accept(std::string(frame->from), frame->seq, frame->base)) return;
    }
    ++_received;
    // Called without the lock, which is not recursive, so the callback may itself call Post or
    // Watch.
    _receive(frame->payload);
}

}  // namespace keelwright
