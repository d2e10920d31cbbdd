#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BattleJournal.h"
#include "RedisKeys.h"
#include "RelayDelivery.h"

struct redisContext;

namespace keelwright {

// What the match server needs to reach the other instances.
class IRelay {
public:
    virtual ~IRelay() = default;
    virtual const std::string& Instance() const = 0;
    // Queues `payload` for `instance`; messages to one instance arrive in the order posted.
    virtual void Post(const std::string& instance, std::string payload) = 0;
    // Asks to hear (once) when `instance` stops answering.
    virtual void Watch(const std::string& instance) = 0;
    // Where the battles hosted here are journaled so another instance can take them over; nullptr
    // when they are not.
    virtual IBattleJournal* Journal() const { return nullptr; }
};

// Messages between server instances through Redis pub/sub, each instance on its own channel, and
// instance liveness by an expiring key each instance renews. hiredis runs on the relay's own two
// threads only: one publishing (and renewing, and checking the watched instances), one subscribed.
// A lost connection is made again on either thread, waiting longer after each failure (up to two
// seconds). Pub/sub loses what is published while the receiver is not subscribed, and what is on its
// way when Redis restarts: each message is numbered on its link and kept until the receiver
// acknowledges it (RelayDelivery.h), so what was posted during an outage arrives, in order and once,
// soon after both links are back. Each beat also publishes an empty message to this instance's own
// channel, so the subscription hears something every beat and a silent link shows as a read
// time-out. A watched instance is lost only after several beats in a row found its liveness gone,
// counted afresh whenever the link to Redis is made again (a Redis that restarted lost every liveness
// key, and every instance announces itself again at its next beat).
class ClusterRelay final : public IRelay {
public:
    using Receive = std::function<void(std::string_view payload)>;
    using Lost = std::function<void(const std::string& instance)>;

    // nullptr (and a logged reason) when Redis cannot be reached.
    static std::unique_ptr<ClusterRelay> Open(const std::string& host, int port, std::string instance,
                                              std::string prefix = "kw:");
    ~ClusterRelay() override;

    // Starts the threads; `receive` runs on the subscribed one, `lost` on a thread of its own for each
    // instance lost (taking its battles over may take a while, and the beat must go on).
    void Start(Receive receive, Lost lost);
    // Stops the threads (what was posted before is sent first).
    void Stop();

    const std::string& Instance() const override { return _instance; }
    void Post(const std::string& instance, std::string payload) override;
    void Watch(const std::string& instance) override;
    IBattleJournal* Journal() const override { return _journal; }
    // Set before Start.
    void SetJournal(IBattleJournal* journal) { _journal = journal; }

    // Publishing and subscribed, with an answer from Redis on both links within the last beats.
    bool Connected() const { return Answering() && Hearing(); }
    // For /healthz: "connected", "degraded" (publishing but the subscription is being made again, or
    // silent) or "unreachable".
    const char* Health() const { return !Answering() ? "unreachable" : Hearing() ? "connected" : "degraded"; }
    // Messages published at least once, published again, and given up after waiting too long.
    uint64_t Posted() const { return _posted; }
    uint64_t Resent() const;
    uint64_t GivenUp() const;
    // Messages posted and not yet acknowledged by their receiver.
    size_t Waiting() const;
    // Beats done (liveness renewed and the watched instances checked).
    uint64_t Beats() const { return _beats; }
    uint64_t Received() const { return _received; }

    // Milliseconds an instance stays alive without renewing its key; it renews it three times as often.
    static constexpr int LivenessMilliseconds = 3000;
    static constexpr int BeatMilliseconds = LivenessMilliseconds / 3;
    // Beats in a row that must find a watched instance's liveness gone before it counts as lost.
    static constexpr int MissedBeats = 3;

private:
    ClusterRelay() = default;
    static redisContext* Connect(const std::string& host, int port);
    // A connection subscribed to this instance's channel, or nullptr.
    redisContext* Subscribe() const;
    void Publishing();
    void Subscribed();
    // A frame heard on the subscription (on its thread).
    void Heard(std::string_view text);
    std::string Channel(const std::string& instance) const { return _prefix + "relay:" + instance; }
    std::string AliveKey(const std::string& instance) const { return SharedKey(_prefix, "alive:", instance); }
    static int64_t NowMs();
    bool Answering() const { return _connected && NowMs() - _lastAnswer < LivenessMilliseconds; }
    bool Hearing() const { return _listening && NowMs() - _lastHeard < LivenessMilliseconds; }

    std::string _host;
    int _port = 0;
    std::string _instance;
    std::string _prefix;
    redisContext* _publisher = nullptr;
    redisContext* _subscriber = nullptr;
    IBattleJournal* _journal = nullptr;
    Receive _receive;
    Lost _lost;
    mutable std::mutex _lock;
    std::condition_variable _wake;
    std::condition_variable _stopped;
    RelayOutbox _outbox{""};  // under _lock, and so is _inbox
    RelayInbox _inbox;
    bool _resync = false;  // the subscription was made again: every sender is told how far it got
    std::map<std::string, int> _watched;  // each watched instance and the beats in a row it was missing
    bool _stopping = false;
    std::atomic<bool> _connected{false};
    std::atomic<bool> _listening{false};
    std::atomic<uint64_t> _posted{0};
    std::atomic<uint64_t> _received{0};
    std::atomic<uint64_t> _beats{0};
    std::atomic<int64_t> _lastAnswer{0};  // NowMs of the last answer on each link
    std::atomic<int64_t> _lastHeard{0};
    std::thread _publishing;
    std::thread _subscribed;
    std::vector<std::thread> _losing;  // under _lock
};

}  // namespace keelwright
