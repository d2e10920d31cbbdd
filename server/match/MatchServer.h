#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BattleJournal.h"
#include "BattleSession.h"
#include "ClusterRelay.h"
#include "MatchQueue.h"
#include "RateLimiter.h"
#include "RatingOutbox.h"
#include "RatingService.h"
#include "RatingStore.h"
#include "RelayMessage.h"
#include "ServerSettings.h"
#include "TokenVerifier.h"
#include "network/MatchMessages.h"
#include "network/NetMessage.h"

namespace keelwright {

// What the match server's logic needs of the connections it serves.
class IServerLinks {
public:
    virtual ~IServerLinks() = default;
    virtual void Send(uint64_t conn, const NetMessage& message) = 0;
    // A message already encoded as its envelope's text (battles write snapshots straight into it).
    virtual void SendEncoded(uint64_t conn, std::string envelope) {
        if (auto message = NetMessage::Decode(envelope)) Send(conn, *message);
    }
    // Closes the connection once what was sent before has gone out.
    virtual void Close(uint64_t conn) = 0;
    // The event thread serving the connection: a battle whose two players share one is served
    // without handing its snapshots between threads.
    virtual size_t Home(uint64_t /*conn*/) const { return 0; }
    // Serves `conn` from now on by the event thread serving `with` (the two players of a battle).
    virtual void ServeTogether(uint64_t /*conn*/, uint64_t /*with*/) {}
};

// Counters the server reports on /metrics.
struct ServerCounters {
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;
    uint64_t battlesStarted = 0;
    uint64_t battlesFinished = 0;
    std::unordered_map<std::string, uint64_t> refusals;  // by reason
};

// The ranked match server's logic, with no sockets: connections come and go by id, texts arrive,
// the queue pairs players, battles run, ratings are stored.
//
// Safe to call from several event threads at once. The players, the queue and the table of
// battles sit behind one lock held only for bookkeeping; each battle has its own lock, so battles
// run side by side while one battle's requests and clock are handled one at a time, in the order
// they arrive. Locks are taken in that order (the table, then a battle), and a
// battle's work (rules, snapshots) never holds the table's lock except when the table itself
// ends the battle (a forfeit on leaving). `links` must be safe to call from any thread. The round
// trips to shared services (a shared queue, the battle journal's seats and take-overs) run outside
// the table's lock; a shared queue's calls hold a lock of their own, taken before the table's, and
// a battle's journal is written under the battle's lock. Ratings are read and stored on the ratings'
// own threads, which call back without holding any lock of theirs.
class MatchServer {
public:
    MatchServer(ServerSettings settings, IServerLinks& links, IRatingStore& ratings, IMatchQueue& queue,
                ITokenVerifier* verifier);
    ~MatchServer();

    // A connection was accepted; false when the server is full (it was told and closed).
    bool OnOpen(uint64_t conn, double now);
    void OnText(uint64_t conn, std::string_view text, double now);
    // The connection is gone (dropped or closed by either side).
    void OnClosed(uint64_t conn, double now);
    // Pairs waiting players, runs battle clocks, forfeits players whose grace ran out, closes idle
    // connections.
    void Tick(double now);
    // Tells every player the server is stopping and closes every connection.
    void Shutdown();
    // Counts a refusal made by the transport (an oversized or binary frame).
    void CountRefusal(std::string_view reason);

    // Several instances: the queue is shared, and a battle runs on the instance that paired it while
    // a player connected to another instance is relayed. With the relay's journal, every battle
    // hosted here is journaled, and a battle whose host died is taken over by another instance.
    // Set before the first connection.
    void AttachRelay(IRelay* relay) {
        _relay = relay;
        _journal = relay ? relay->Journal() : nullptr;
    }
    // Ranked results the ratings store cannot take yet wait in `outbox` too, where another instance
    // stores them should this one die first. Set before the first connection.
    void AttachRatingOutbox(IRatingOutbox* outbox) { _ratings.AttachOutbox(outbox); }
    // A message from another instance (from the relay's thread).
    void OnRelayed(std::string_view payload, double now);
    // Another instance stopped answering: its relayed players count as dropped.
    void OnInstanceLost(const std::string& instance, double now);
    size_t RelayedPlayers() const;
    // Rebuilds a battle whose host stopped answering from its journal and hosts it here; false when
    // another instance hosts it (`host` names it) or it is gone (`host` empty). Called without the
    // players' lock.
    bool TakeOver(const std::string& id, double now, std::string& host);

    std::string MetricsText() const;
    // The lines /healthz adds for the shared services this server depends on ("" when it has none),
    // and whether they all answer.
    std::pair<bool, std::string> ServicesHealth();
    size_t Connections() const;
    size_t LiveBattles() const;
    ServerCounters Counters() const;

    // The sentences players see.
    static constexpr std::string_view OutdatedMessage = "This version of the game is out of date. Please update to play online.";
    static constexpr std::string_view UnreadableMessage = "The match request could not be read. Please update the game.";
    static constexpr std::string_view UnknownTypeMessage = "This kind of match is not played online. Choose Casual or Ranked.";
    static constexpr std::string_view SignInMessage = "Please sign in to play Ranked.";
    static constexpr std::string_view TokenRejectedMessage = "Your sign-in has expired. Please sign in again to play Ranked.";
    static constexpr std::string_view SignInUnavailableMessage = "Ranked sign-in is unavailable right now. Please try again soon.";
    static constexpr std::string_view RatingsUnavailableMessage = "Ranked ratings are unavailable right now. Please try again soon.";
    static constexpr std::string_view AlreadyPlayingMessage = "This account is already searching or playing a match.";
    static constexpr std::string_view InMatchMessage = "You are already in a match.";
    static constexpr std::string_view FloodMessage = "Too many messages. Please wait a moment and match again.";
    static constexpr std::string_view FullMessage = "The server is full. Please try again soon.";
    static constexpr std::string_view IdleMessage = "Disconnected for inactivity.";
    static constexpr std::string_view ShutdownMessage = "The server is restarting. Please match again in a moment.";
    static constexpr std::string_view RejectedMessage = "Request rejected";

    static constexpr std::string_view SlotOneColor = "#5DA9E8";
    static constexpr std::string_view SlotTwoColor = "#FF816A";

private:
    enum class Stage { Idle, Verifying, Queued, Playing, Relayed };
    struct Player {
        uint64_t conn = 0;
        Stage stage = Stage::Idle;
        std::string name;
        int32_t trophies = 0;
        GameMode mode = GameMode::Classic;
        MatchType type = MatchType::Casual;
        std::string accountId;  // ranked only
        uint64_t verification = 0;  // the token check in flight; a stale answer is ignored
        std::string sessionId;
        PlayerSlot slot = PlayerSlot::One;
        double lastActivity = 0.0;
        RateLimiter limiter;
        // Relayed: the instance hosting this connection's battle and the player's handle there, the
        // battle's epoch there, the last message numbered by the host and the last sent to it.
        std::string host;
        uint64_t hostHandle = 0;
        uint64_t hostEpoch = 0;
        uint64_t hostSeq = 0;
        uint64_t sentSeq = 0;
        bool following = false;  // asked the host for its seat by number, following the battle there
    };
    // A player of a battle hosted here who is connected to another instance, with the battle's epoch
    // and the numbers of the messages each way.
    struct Remote {
        std::string instance;
        uint64_t conn = 0;  // the connection there
        uint64_t epoch = 0;
        uint64_t sentSeq = 0;
        uint64_t receivedSeq = 0;
        // The battle whose seat it held when its instance was thought lost: the seat waits out the
        // grace period, and is taken again if the instance speaks for the player meanwhile.
        std::string suspendedIn = {};
    };
    struct Match {
        std::mutex lock;  // the battle; conns and droppedAt change under both this and the table's lock
        std::atomic<bool> over{false};  // set once the battle ended: the table reads it without the lock
        std::atomic<bool> moved{false};  // another instance took it over: this copy ends without a result
        std::unique_ptr<BattleSession> battle;
        // Under the battle's lock: the epoch this instance hosts it at, every input it accepted (to
        // write the journal again should the store lose it), and whether the store missed any.
        uint64_t epoch = 1;
        std::vector<std::string> entries;
        bool behind = true;  // a new battle is written with its first input
        std::array<uint64_t, 2> conns{};      // 0 once the player is gone
        std::array<double, 2> droppedAt{-1.0, -1.0};
        std::array<std::string, 2> accounts;  // ranked only
        std::array<int32_t, 2> ratings{};     // the trophies shown to the opponent
        std::array<std::string, 2> names;
        int32_t seed = 0;
        // A player has played in the battle (ready, fleet or action). A battle started here that ends
        // before either did was never on anyone's screen (both games gone, or both back after a
        // restart of the server and paired anew by their attempts to take their old seats back): it
        // is not rated. One rebuilt from a journal was played before.
        std::array<bool, 2> played{true, true};
    };

    void Refuse(uint64_t conn, std::string_view message, std::string_view reason);
    void Refuse(Player& p, std::string_view message, std::string_view reason) { Refuse(p.conn, message, reason); }
    void SendTo(uint64_t conn, const NetMessage& message);
    // Every message to a player goes through these: straight to the connection, or to its instance.
    void Deliver(uint64_t conn, std::string envelope);
    void CloseLink(uint64_t conn);
    void LeaveRelay(Player& p);
    static bool IsRemote(uint64_t conn) { return (conn & RemoteBit) != 0; }
    static constexpr uint64_t RemoteBit = uint64_t{1} << 62;
    void Disconnect(uint64_t conn, std::string_view message);
    void Join(Player& p, const NetMessage& message, double now);
    void Enqueue(Player& p, double now);
    // Queue changes go through these: made at once on the in-process queue; a shared queue (a round
    // trip each) gets them in order on the next Tick, outside the players' lock.
    void QueueAdd(const QueueEntry& entry);
    void QueueRemove(uint64_t conn);
    void FlushQueue();
    bool SharedQueue() const { return _relay != nullptr; }
    void Cancel(Player& p);
    void StartMatch(const QueueEntry& a, const QueueEntry& b);
    void PairAtHome(std::vector<std::pair<QueueEntry, QueueEntry>>& pairs) const;
    // The battle's session, sending to its seats and rating its end.
    void OpenBattle(Match& m, const std::string& id, GameMode mode, MatchType type);
    // Journals a battle starting here: its set-up and inputs.
    void JournalBattle(Match& m, const std::string& id);
    // Appends to the battle's journal at the battle's epoch (under the battle's lock, not the players').
    BattleSession::JournalFn JournalTo(Match& m, const std::string& id);
    // Writes the whole journal of a battle from this instance's copy (under the battle's lock).
    JournalWrite RestoreJournal(Match& m, const std::string& id);
    // Ends the battles another instance took over from this one (it was thought dead) and points
    // their players at the battle's current host (`hosts`, by battle), or tells them to match again.
    void DropMovedBattles(const std::unordered_map<std::string, std::string>& hosts);
    // The player follows its battle to `host`, asking there for its seat by number, or by its account
    // (a ranked player signing in again).
    void Follow(Player& p, const std::string& host, bool byAccount);
    // A player connected to `instance` seated here under a handle of its own, at the battle's epoch.
    Player& AddRemote(const std::string& instance, uint64_t conn, uint64_t epoch);
    // A relayed player whose instance was thought lost speaks again: back to its seat if it is still
    // free (under the players' lock).
    bool ResumeRemote(uint64_t handle);
    // A relay message to another instance, from this one.
    void PostTo(const std::string& instance, RelayMessage message);
    // Addresses `message` to the remote player `conn` (its instance, its connection there, the
    // battle's epoch and the player's next sequence number) and posts it; `forget` drops the remote.
    void PostToRemote(uint64_t conn, RelayMessage message, bool forget);
    // Players waiting here whose account the shared queue found seated in another battle.
    void RefuseSeated(const std::vector<QueueEntry>& seated);
    // Where an account is seated in the journal, its battle taken over first when its host died
    // (round trips: called without the players' lock).
    std::optional<SeatRecord> FindSeat(const std::string& accountId, double now);
    // Seats the player there: here, or relayed to the battle's host.
    bool TakeSeat(Player& p, const std::string& accountId, const SeatRecord& seat);
    void OnSeatRequest(const RelayMessage& request);
    std::optional<std::array<RatingChange, 2>> Rate(Match& m, PlayerSlot winner);
    // Reads a verified ranked player's rating (on the ratings' worker) and queues the player with it,
    // unless the request changed meanwhile.
    void EnqueueRanked(uint64_t conn, uint64_t ticket, const std::string& accountId);
    // A result stored after its battle reported it: its players see the ratings as stored.
    void ReportStored(const std::string& id, std::array<RatingChange, 2> shown, std::array<int32_t, 2> stored);
    bool Resume(Player& p, const std::string& accountId);
    MatchFoundPayload FoundFor(const Match& m, const std::string& id, int slot) const;
    bool AccountBusy(const std::string& accountId, uint64_t except) const;
    void LeaveMatch(Player& p, double now, bool dropped);
    std::string NewSessionId();

    ServerSettings _settings;
    IServerLinks& _links;
    IMatchQueue& _queue;
    ITokenVerifier* _verifier;
    mutable std::recursive_mutex _lobby;  // a token check may answer inside the call that asked
    std::unordered_map<uint64_t, Player> _players;
    std::unordered_map<std::string, std::shared_ptr<Match>> _matches;
    std::atomic<uint64_t> _messagesIn{0};
    std::atomic<uint64_t> _messagesOut{0};
    std::atomic<uint64_t> _battlesStarted{0};
    std::atomic<uint64_t> _battlesFinished{0};
    mutable std::mutex _refusalsLock;
    std::unordered_map<std::string, uint64_t> _refusals;
    struct QueueChange {
        bool add = false;
        QueueEntry entry;
    };
    std::vector<QueueChange> _queueChanges;  // under _lobby, for a shared queue
    mutable std::mutex _queueLock;  // a shared queue's calls: taken before _lobby, never while holding it
    IRelay* _relay = nullptr;
    IBattleJournal* _journal = nullptr;
    // Battles being taken over here, and the seat requests that came for them meanwhile (under _lobby).
    std::unordered_map<std::string, std::vector<RelayMessage>> _claiming;
    std::condition_variable_any _claimed;  // a take-over ended
    std::atomic<uint64_t> _battlesTakenOver{0};
    std::atomic<uint64_t> _replaysDiverged{0};
    std::atomic<uint64_t> _relayGaps{0};
    std::atomic<uint64_t> _journalGeneration{0};  // the journal's, when its battles were last written again
    mutable std::mutex _remotesLock;  // the last lock taken: nothing else is locked while it is held
    std::unordered_map<uint64_t, Remote> _remotes;
    uint64_t _nextRemote = RemoteBit;
    std::mt19937_64 _random;
    uint64_t _verifications = 0;
    double _now = 0.0;
    double _lastTick = -1.0;
    bool _stopping = false;
    // Last, so that its threads (which call back into the server) stop first.
    RatingService _ratings;
};

}  // namespace keelwright
