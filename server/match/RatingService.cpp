#include "RatingService.h"

#include <algorithm>

#include "core/Log.h"

namespace keelwright {

namespace {

using namespace std::chrono_literals;

// Each attempt at a result waits this long for the store at most.
constexpr auto WriteTime = 5s;
// After a failed attempt the next waits this long, doubling up to the most.
constexpr auto FirstRetry = 500ms;
constexpr auto MostRetry = 5s;
// A result its store has not taken after this long is copied to the outbox (it may never be taken).
constexpr auto ShareAfter = 1s;
// A result in the outbox this old has been left by its instance (which retries far more often).
constexpr auto AdoptAge = 15s;
constexpr auto AdoptEvery = 10s;
constexpr size_t AdoptAtOnce = 50;
// A store with nothing to do is asked a trivial question this often, so /healthz stays true.
constexpr auto ProbeEvery = 2s;
// A call in flight for longer than this makes the store count as unreachable.
constexpr auto StallAfter = 1s;
// What a stopping server spends on results still waiting.
constexpr auto DrainTime = 5s;
// The ratings remembered for a store that does not answer.
constexpr size_t KnownAtMost = 200000;

int64_t Ticks(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

std::string Describe(const BattleResult& r) { return "battle " + r.battleId; }

}  // namespace

RatingService::RatingService(IRatingStore& store) : _store(store), _inPlace(store.Immediate()) {
    _retryDelay = FirstRetry;
    if (_inPlace) return;
    // An instance starting stores at once what others left (it may be the same server restarted).
    _adoptAt = Clock::now();
    _probeAt = Clock::now() + ProbeEvery;
    _writer = std::thread([this] { WriteLoop(); });
    _reader = std::thread([this] { ReadLoop(); });
    _sharer = std::thread([this] { ShareLoop(); });
}

RatingService::~RatingService() {
    {
        std::lock_guard lock(_lock);
        _stopping = true;
        _drainUntil = Clock::now() + DrainTime;
    }
    _writeWake.notify_all();
    _readWake.notify_all();
    _shareWake.notify_all();
    if (_sharer.joinable()) _sharer.join();
    if (_writer.joinable()) _writer.join();
    if (_reader.joinable()) _reader.join();
}

void RatingService::AttachOutbox(IRatingOutbox* outbox) {
    {
        std::lock_guard lock(_lock);
        _outbox = outbox;
    }
    _writeWake.notify_one();
    _shareWake.notify_one();
}

template <typename Call>
auto RatingService::Timed(std::atomic<int64_t>& since, Call call) {
    since = Ticks(Clock::now());
    auto answer = call();
    since = 0;
    return answer;
}

void RatingService::Read(const std::string& accountId, std::chrono::milliseconds timeout, Answer answer) {
    const auto deadline = Clock::now() + timeout;
    if (_inPlace) {
        auto rating = _store.Load(accountId, deadline);
        if (rating) *rating += WaitingChange(accountId);
        answer(rating);
        return;
    }
    std::optional<int32_t> known;
    bool queued = false;
    {
        std::lock_guard lock(_lock);
        // While the store is not answering, a player seen before does not wait for it.
        if (!_reachable) known = Known(accountId);
        // Read together with the waiting changes, so a result landing meanwhile counts once.
        if (known) *known += ChangeWaiting(accountId);
        else if (!_stopping) {
            _reads.push_back(PendingRead{accountId, deadline, std::move(answer)});
            queued = true;
        }
    }
    if (queued) {
        _readWake.notify_one();
        return;
    }
    answer(known);
}

void RatingService::ReadLoop() {
    std::unique_lock lock(_lock);
    for (;;) {
        _readWake.wait(lock, [this] { return _stopping || !_reads.empty(); });
        if (_reads.empty()) return;
        PendingRead read = std::move(_reads.front());
        _reads.pop_front();
        // A request whose time ran out while an earlier one waited for the store is answered at once.
        const std::optional<int32_t> rating = _stopping ? std::nullopt : ReadWhole(read, lock);
        lock.unlock();
        read.answer(rating);
        lock.lock();
    }
}

std::optional<int32_t> RatingService::ReadWhole(const PendingRead& read, std::unique_lock<std::mutex>& lock) {
    // The stored rating counts exactly the player's results that no longer wait here only when none
    // of them was being stored meanwhile: one stored during the read may or may not be in it (and
    // one whose write went unanswered may be stored already), so the read waits for the store's
    // answer and is made again, or the last rating known to match what waits is taken.
    while (Clock::now() < read.deadline) {
        if (Storing(read.accountId)) {
            _storeDone.wait_until(lock, read.deadline);
            continue;
        }
        if (Unsure(read.accountId)) break;
        _reading = read.accountId;
        _readDisturbed = false;
        lock.unlock();
        const auto rating = Timed(_readingSince, [&] { return _store.Load(read.accountId, read.deadline); });
        _reachable = rating.has_value();
        lock.lock();
        _reading.clear();
        if (!rating) break;
        if (_readDisturbed) continue;
        Remember(read.accountId, *rating);
        return *rating + ChangeWaiting(read.accountId);
    }
    auto known = Known(read.accountId);
    if (known) *known += ChangeWaiting(read.accountId);
    return known;
}

bool RatingService::Storing(const std::string& accountId) const {
    return _storing[0] == accountId || _storing[1] == accountId;
}

bool RatingService::Unsure(const std::string& accountId) const {
    return std::any_of(_waiting.begin(), _waiting.end(), [&](const Waiting& w) {
        return w.failures > 0 && (w.result.accounts[0] == accountId || w.result.accounts[1] == accountId);
    });
}

void RatingService::MarkStoring(const std::array<std::string, 2>& accounts) {
    _storing = accounts;
    if (!_reading.empty() && Storing(_reading)) _readDisturbed = true;
}

void RatingService::StoreAnswered() {
    if (!_reading.empty() && Storing(_reading)) _readDisturbed = true;
    _storing = {};
    _storeDone.notify_all();
}

void RatingService::Remember(const std::string& accountId, int32_t rating) {
    // A few bytes an account; forgotten all at once should a server meet a great many.
    if (_known.size() >= KnownAtMost) _known.clear();
    _known[accountId] = rating;
}

std::optional<int32_t> RatingService::Known(const std::string& accountId) const {
    const auto it = _known.find(accountId);
    if (it == _known.end()) return std::nullopt;
    return it->second;
}

std::optional<std::array<int32_t, 2>> RatingService::Submit(BattleResult result, Landed landed) {
    if (_inPlace) {
        const RatingWrite write = _store.Store(result, Clock::now() + WriteTime);
        if (write.Ok()) return write.ratings;
        Log::Error("[Ratings] " + Describe(result) + ": the result could not be stored");
        return std::nullopt;
    }
    {
        std::lock_guard lock(_lock);
        _waiting.push_back(Waiting{std::move(result), std::move(landed)});
    }
    _writeWake.notify_one();
    _shareWake.notify_one();
    return std::nullopt;
}

int32_t RatingService::WaitingChange(const std::string& accountId) const {
    std::lock_guard lock(_lock);
    return ChangeWaiting(accountId);
}

int32_t RatingService::ChangeWaiting(const std::string& accountId) const {
    int32_t change = 0;
    for (const Waiting& w : _waiting)
        for (int s = 0; s < 2; ++s)
            if (w.result.accounts[s] == accountId) change += w.result.deltas[s];
    return change;
}

RatingService::Health RatingService::Check() const {
    Health health;
    health.backend = _store.Backend();
    const int64_t now = Ticks(Clock::now());
    const int64_t stall = std::chrono::duration_cast<std::chrono::nanoseconds>(StallAfter).count();
    auto stalled = [&](const std::atomic<int64_t>& since) {
        const int64_t at = since;
        return at != 0 && now - at > stall;
    };
    health.reachable = _reachable && !stalled(_writingSince) && !stalled(_readingSince);
    std::lock_guard lock(_lock);
    health.waiting = _waiting.size();
    return health;
}

void RatingService::Failed(Clock::time_point now) {
    _retryAt = now + _retryDelay;
    _retryDelay = std::min<Clock::duration>(_retryDelay * 2, MostRetry);
}

void RatingService::WriteLoop() {
    std::unique_lock lock(_lock);
    for (;;) {
        const auto now = Clock::now();
        if (_stopping && (_waiting.empty() || now >= _drainUntil)) break;
        if (!_waiting.empty() && now >= _retryAt) {
            StoreOldest(lock);
            continue;
        }
        if (_stopping) {
            _writeWake.wait_until(lock, std::min(_retryAt, _drainUntil));
            continue;
        }
        if (_outbox && now >= _adoptAt && now >= _retryAt) {
            Adopt(lock);
            _adoptAt = Clock::now() + AdoptEvery;
            continue;
        }
        if (_waiting.empty() && now >= _probeAt) {
            lock.unlock();
            _reachable = Timed(_writingSince, [this] { return _store.Ping(Clock::now() + StallAfter * 2); });
            lock.lock();
            _probeAt = Clock::now() + ProbeEvery;
            continue;
        }
        auto wake = _probeAt;
        if (!_waiting.empty()) wake = std::min(wake, _retryAt);
        if (_outbox) wake = std::min(wake, _adoptAt);
        _writeWake.wait_until(lock, wake);
    }
    if (_waiting.empty()) return;
    for (const Waiting& w : _waiting)
        Log::Error("[Ratings] " + Describe(w.result) + ": the result was not stored before stopping" +
                   (w.shared ? "; another instance stores it from the outbox" : "; it is lost"));
}

void RatingService::StoreOldest(std::unique_lock<std::mutex>& lock) {
    // Only this thread removes results, so the oldest stays where it is while the lock is let go.
    Waiting& oldest = _waiting.front();
    const BattleResult result = oldest.result;
    MarkStoring(result.accounts);
    lock.unlock();
    const RatingWrite write = Timed(_writingSince, [&] { return _store.Store(result, Clock::now() + WriteTime); });
    _reachable = write.Ok();
    lock.lock();
    // In the same hold of the lock as the result leaving the waiting ones (or counting as unsure).
    StoreAnswered();
    if (!write.Ok()) {
        if (oldest.failures++ == 0)
            Log::Warning("[Ratings] " + Describe(result) + ": the ratings store did not take the result; kept and " +
                         "tried again until it does");
        // The next attempt is at the next result: one the store refuses for good holds up no other.
        if (_waiting.size() > 1) {
            _waiting.push_back(std::move(oldest));
            _waiting.pop_front();
        }
        Failed(Clock::now());
        _shareWake.notify_one();
        return;
    }
    Waiting done = std::move(oldest);
    _waiting.pop_front();
    for (int s = 0; s < 2; ++s)
        if (write.ratings[s] >= 0) Remember(result.accounts[s], write.ratings[s]);
    _retryDelay = FirstRetry;
    _retryAt = {};
    IRatingOutbox* outbox = _outbox;
    lock.unlock();
    if (done.shared && outbox) outbox->Remove(result.battleId);
    if (done.failures > 0)
        Log::Info("[Ratings] " + Describe(result) + ": the result is stored, after " + std::to_string(done.failures) +
                  (done.failures == 1 ? " failed attempt" : " failed attempts"));
    if (done.landed) done.landed(write.ratings);
    lock.lock();
}

RatingService::Clock::time_point RatingService::ShareTime(const Waiting& w) const {
    if (w.shared) return Clock::time_point::max();
    // A result that failed, or one that arrived while the store is failing, at once; one whose store
    // takes long (it may hang), after a while.
    if (w.failures > 0 || !_reachable) return w.shareAt;
    return std::max(w.shareAt, w.since + ShareAfter);
}

void RatingService::ShareLoop() {
    std::unique_lock lock(_lock);
    for (;;) {
        const auto now = Clock::now();
        auto wake = Clock::time_point::max();
        const Waiting* due = nullptr;
        if (_outbox)
            for (const Waiting& w : _waiting) {
                // A stopping server leaves every result it still holds to the other instances (one
                // try each).
                const auto at = _stopping ? (w.shared ? Clock::time_point::max() : w.shareAt) : ShareTime(w);
                if (at <= now) {
                    due = &w;
                    break;
                }
                wake = std::min(wake, at);
            }
        if (!due && _stopping) return;
        if (!due) {
            // Woken by a new result, a failed attempt, or the time the next one is due.
            if (wake == Clock::time_point::max()) _shareWake.wait(lock);
            else _shareWake.wait_until(lock, wake);
            continue;
        }
        // Results move while the lock is let go (the writer stores them, or puts one that failed at
        // the back): the copy is found again by its battle.
        const BattleResult result = due->result;
        IRatingOutbox* outbox = _outbox;
        lock.unlock();
        const bool put = outbox->Put(result);
        lock.lock();
        const auto it = std::find_if(_waiting.begin(), _waiting.end(),
                                     [&](const Waiting& w) { return w.result.battleId == result.battleId; });
        if (it == _waiting.end()) {
            // Stored meanwhile: the copy goes.
            lock.unlock();
            if (put) outbox->Remove(result.battleId);
            lock.lock();
            continue;
        }
        it->shared = put;
        if (!put) it->shareAt = Clock::now() + MostRetry;
    }
}

void RatingService::Adopt(std::unique_lock<std::mutex>& lock) {
    IRatingOutbox* outbox = _outbox;
    lock.unlock();
    std::vector<BattleResult> left = outbox->Older(AdoptAge, AdoptAtOnce);
    lock.lock();
    for (const BattleResult& result : left) {
        const bool mine = std::any_of(_waiting.begin(), _waiting.end(),
                                      [&](const Waiting& w) { return w.result.battleId == result.battleId; });
        if (mine) continue;
        lock.unlock();
        const RatingWrite write = Timed(_writingSince, [&] { return _store.Store(result, Clock::now() + WriteTime); });
        _reachable = write.Ok();
        if (write.Ok()) {
            outbox->Remove(result.battleId);
            Log::Info("[Ratings] " + Describe(result) + ": stored the result another instance left in the outbox");
        }
        lock.lock();
        if (!write.Ok()) {
            Failed(Clock::now());
            return;
        }
    }
}

}  // namespace keelwright
