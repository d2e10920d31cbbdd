#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "RatingOutbox.h"
#include "RatingStore.h"

namespace keelwright {

// The match server's way to its ratings store, off the event threads: a rating is read on one
// worker thread and results are written on another (the store's calls may wait for a database),
// so a slow or stopped database delays nothing but the reads and writes of ratings.
//
// A result the store cannot take (or takes over a second to answer for) is kept, in memory and,
// copied by a third thread, in the cluster's outbox when there is one, and tried again until it is
// stored; the store keeps each battle once, so a result retried after an answer that was lost, or
// stored by another instance from the outbox, still counts once.
// A store kept in this process (Immediate) is called in place, with no threads.
class RatingService {
public:
    // The stored ratings of a result's two players, once it is stored.
    using Landed = std::function<void(std::array<int32_t, 2> ratings)>;
    // A rating read: nullopt when the store did not answer in time.
    using Answer = std::function<void(std::optional<int32_t> rating)>;
    struct Health {
        std::string backend;  // "" for a store kept in this process
        bool reachable = true;
        size_t waiting = 0;  // results not stored yet
    };

    explicit RatingService(IRatingStore& store);
    // Spends a few seconds storing what still waits; what is left is logged (and stays in the
    // cluster's outbox when there is one).
    ~RatingService();
    RatingService(const RatingService&) = delete;
    RatingService& operator=(const RatingService&) = delete;

    // The results waiting here are copied to `outbox`, and results there that their instance left
    // for too long are stored from here. Set before the first result.
    void AttachOutbox(IRatingOutbox* outbox);

    // Reads the account's rating, with the changes of its results still waiting here added; `answer`
    // is called once, within `timeout`, on the reading thread (in place for an in-process store).
    // While the store does not answer, an account this instance read or stored before is given the
    // rating it had then (a ranked player plays on through a database stall).
    void Read(const std::string& accountId, std::chrono::milliseconds timeout, Answer answer);
    // Hands a result over and returns at once. An in-process store takes it in place: its ratings
    // are returned and `landed` is not called. Otherwise `landed` is called on the writing thread
    // once the result is stored (also when it was stored before).
    std::optional<std::array<int32_t, 2>> Submit(BattleResult result, Landed landed);
    // The sum of the changes of the account's results still waiting here.
    int32_t WaitingChange(const std::string& accountId) const;
    // Never waits for the store: what the last calls found, and whether one has been waiting too long.
    Health Check() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        BattleResult result;
        Landed landed;
        int failures = 0;
        Clock::time_point since = Clock::now();
        bool shared = false;  // in the outbox
        Clock::time_point shareAt{};  // not before, after the outbox failed
    };
    struct PendingRead {
        std::string accountId;
        Clock::time_point deadline;
        Answer answer;
    };

    void WriteLoop();
    void ReadLoop();
    // One attempt at the oldest result waiting (called with `lock` held; released meanwhile).
    void StoreOldest(std::unique_lock<std::mutex>& lock);
    // Copies to the outbox the results that wait for the store (on a thread of its own, so that a
    // store that hangs holds up no copy).
    void ShareLoop();
    // When a waiting result is to be copied (the time point's maximum for one that is not).
    Clock::time_point ShareTime(const Waiting& w) const;
    // Stores results other instances left in the outbox (with `lock`).
    void Adopt(std::unique_lock<std::mutex>& lock);
    // The account's rating as stored plus the changes waiting here, each counted once (with `lock`).
    std::optional<int32_t> ReadWhole(const PendingRead& read, std::unique_lock<std::mutex>& lock);
    // With _lock: whether a result of the account's is being stored, or waits after a write that
    // went unanswered (it may be stored already).
    bool Storing(const std::string& accountId) const;
    bool Unsure(const std::string& accountId) const;
    // With _lock, around each call that stores a result of this instance's.
    void MarkStoring(const std::array<std::string, 2>& accounts);
    void StoreAnswered();
    int32_t ChangeWaiting(const std::string& accountId) const;
    void Failed(Clock::time_point now);
    // The last rating seen for the account, for when the store does not answer (with _lock).
    void Remember(const std::string& accountId, int32_t rating);
    std::optional<int32_t> Known(const std::string& accountId) const;
    // Marks a call to the store in flight, for Check.
    template <typename Call>
    auto Timed(std::atomic<int64_t>& since, Call call);

    IRatingStore& _store;
    const bool _inPlace;
    mutable std::mutex _lock;
    std::condition_variable _writeWake;
    std::condition_variable _readWake;
    std::condition_variable _shareWake;
    // Oldest first (a result that failed goes to the back); only the writing thread removes any.
    std::deque<Waiting> _waiting;
    std::deque<PendingRead> _reads;
    std::unordered_map<std::string, int32_t> _known;
    // The accounts of the result being stored, the account being read, and whether a store of one
    // of its results began or answered while it was read.
    std::array<std::string, 2> _storing;
    std::string _reading;
    bool _readDisturbed = false;
    std::condition_variable _storeDone;
    IRatingOutbox* _outbox = nullptr;
    bool _stopping = false;
    Clock::time_point _drainUntil{};
    Clock::time_point _retryAt{};
    Clock::duration _retryDelay{};
    Clock::time_point _adoptAt{};
    Clock::time_point _probeAt{};
    std::atomic<bool> _reachable{true};
    std::atomic<int64_t> _writingSince{0};  // steady nanoseconds; 0 when no call is in flight
    std::atomic<int64_t> _readingSince{0};
    std::thread _writer;
    std::thread _reader;
    std::thread _sharer;
};

}  // namespace keelwright
