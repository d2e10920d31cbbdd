#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BattleJournal.h"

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
// seconds); what is published to this instance while its subscription is down is lost.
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

    // Publishing and subscribed.
    bool Connected() const { return _connected && _listening; }
    // For /healthz: "connected", "degraded" (publishing but the subscription is being made again) or
    // "unreachable".
    const char* Health() const { return !_connected ? "unreachable" : _listening ? "connected" : "degraded"; }
    uint64_t Posted() const { return _posted; }
    uint64_t Received() const { return _received; }

    // Seconds an instance stays alive without renewing its key.
    static constexpr int LivenessMilliseconds = 3000;

private:
    ClusterRelay() = default;
    static redisContext* Connect(const std::string& host, int port);
    // A connection subscribed to this instance's channel, or nullptr.
    redisContext* Subscribe() const;
    void Publishing();
    void Subscribed();
    std::string Channel(const std::string& instance) const { return _prefix + "relay:" + instance; }
    std::string AliveKey(const std::string& instance) const { return _prefix + "alive:" + instance; }

    std::string _host;
    int _port = 0;
    std::string _instance;
    std::string _prefix;
    redisContext* _publisher = nullptr;
    redisContext* _subscriber = nullptr;
    IBattleJournal* _journal = nullptr;
    Receive _receive;
    Lost _lost;
    std::mutex _lock;
    std::condition_variable _wake;
    std::condition_variable _stopped;
    std::deque<std::pair<std::string, std::string>> _outbox;
    std::set<std::string> _watched;
    bool _stopping = false;
    std::atomic<bool> _connected{false};
    std::atomic<bool> _listening{false};
    std::atomic<uint64_t> _posted{0};
    std::atomic<uint64_t> _received{0};
    std::thread _publishing;
    std::thread _subscribed;
    std::vector<std::thread> _losing;  // under _lock
};

}  // namespace keelwright
