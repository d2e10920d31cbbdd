// Three match server instances in one process, sharing a queue, a battle journal and a rating store,
// with their relay messages delivered in order by the test: a battle whose host dies is taken over by
// one of the others, and its players follow it there from wherever they are connected.
#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "MatchQueue.h"
#include "MatchServer.h"
#include "RedisBattleJournal.h"
#include "RedisKeys.h"
#include "RedisMatchQueue.h"
#include "RelayMessage.h"
#include "ServerTestSupport.h"
#include "ServiceFixtures.h"

using namespace keelwright;
using namespace keelwright::testing;

namespace {

struct Links final : IServerLinks {
    std::map<uint64_t, std::vector<NetMessage>> sent;
    std::set<uint64_t> closed;
    void Send(uint64_t conn, const NetMessage& m) override { sent[conn].push_back(m); }
    void Close(uint64_t conn) override { closed.insert(conn); }
};

// Tokens "token-<name>" name the account "acct-<name>". Answers wait until the test runs them, as
// the sign-in service answers on a thread of its own, with no server lock held.
struct Verifier final : ITokenVerifier {
    std::deque<std::pair<std::string, std::function<void(TokenCheck)>>> pending;
    void Verify(const std::string& token, std::function<void(TokenCheck)> done) override {
        pending.emplace_back(token, std::move(done));
    }
    void Answer() {
        while (!pending.empty()) {
            auto [token, done] = std::move(pending.front());
            pending.pop_front();
            done({TokenCheck::Status::Valid, "acct-" + token.substr(6)});
        }
    }
};

// One queue for every instance: each instance sees the players waiting elsewhere with their instance.
struct SharedQueue {
    MemoryMatchQueue waiting;
    std::map<uint64_t, std::string> owners;  // connection ids are unique across the instances here
};
struct InstanceQueue final : IMatchQueue {
    InstanceQueue(SharedQueue& s, std::string me) : shared(s), instance(std::move(me)) {}
    SharedQueue& shared;
    std::string instance;
    void Add(const QueueEntry& entry) override {
        shared.owners[entry.player] = instance;
        shared.waiting.Add(entry);
    }
    bool Remove(uint64_t player) override {
        const auto it = shared.owners.find(player);
        return it != shared.owners.end() && it->second == instance && shared.waiting.Remove(player);
    }
    bool Contains(uint64_t player) const override { return shared.waiting.Contains(player); }
    size_t Count(GameMode mode, MatchType type) const override { return shared.waiting.Count(mode, type); }
    std::vector<std::pair<QueueEntry, QueueEntry>> Pair(double now) override {
        auto pairs = shared.waiting.Pair(now);
        for (auto& pair : pairs)
            for (QueueEntry* e : {&pair.first, &pair.second})
                if (shared.owners[e->player] != instance) e->instance = shared.owners[e->player];
        return pairs;
    }
};

// The battles of every instance, kept by the rules of RedisBattleJournal: a battle's record names its
// host and epoch; only the host at the current epoch appends, rewrites and ends it; a battle is
// claimed from a host that no longer answers, the first claimer winning and the epoch growing; an
// ended battle cannot be written again; seats point at the battle of each ranked account.
struct SharedJournal {
    struct Battle {
        BattleRecord record;
        std::string host;
        uint64_t epoch = 1;
        std::vector<std::string> entries;
    };
    std::map<std::string, Battle> battles;
    std::map<std::string, uint64_t> ended;                // by battle: the epoch it ended at
    std::map<std::string, std::set<std::string>> hosted;  // by instance
    std::map<std::string, std::string> seats;             // account -> battle
    std::set<std::string> dead;                           // instances whose liveness ran out
    std::map<std::string, int> claims;                    // successful claims, by claimer
    std::map<std::string, int> refused;                   // writes refused as stale, by instance
    uint64_t generation = 0;                              // grows when Redis was reached again
    // Runs once, inside the next successful claim, once the battle is recorded as the claimer's: what
    // the other instances do while the claimer rebuilds the battle.
    std::function<void()> duringClaim;
    bool Alive(const std::string& instance) const { return !dead.contains(instance); }
};
struct InstanceJournal final : IBattleJournal {
    InstanceJournal(SharedJournal& s, std::string me) : shared(s), instance(std::move(me)) {}
    SharedJournal& shared;
    std::string instance;
    bool Begin(const BattleRecord& b) override { return Restore(b) == JournalWrite::Written; }
    JournalWrite Restore(const BattleRecord& b) override {
        const auto it = shared.battles.find(b.id);
        if (shared.ended.contains(b.id) ||
            (it != shared.battles.end() && (it->second.host != instance || it->second.epoch > b.epoch))) {
            ++shared.refused[instance];
            return JournalWrite::Moved;
        }
        shared.battles[b.id] = {b, instance, b.epoch, b.entries};
        shared.hosted[instance].insert(b.id);
        for (const auto& account : b.accounts)
            if (!account.empty()) shared.seats[account] = b.id;
        return JournalWrite::Written;
    }
    JournalWrite Append(const std::string& id, uint64_t epoch, std::string_view entry) override {
        if (shared.ended.contains(id)) return ++shared.refused[instance], JournalWrite::Moved;
        const auto it = shared.battles.find(id);
        if (it == shared.battles.end()) return JournalWrite::Missing;
        if (it->second.host != instance || it->second.epoch != epoch) return ++shared.refused[instance], JournalWrite::Moved;
        it->second.entries.emplace_back(entry);
        return JournalWrite::Written;
    }
    bool End(const std::string& id, uint64_t epoch) override {
        const auto it = shared.battles.find(id);
        if (it != shared.battles.end()) {
            if (it->second.host != instance || it->second.epoch != epoch) return true;  // another's now: left alone
            for (const auto& account : it->second.record.accounts)
                if (!account.empty() && shared.seats[account] == id) shared.seats.erase(account);
            shared.battles.erase(it);
        }
        shared.ended[id] = epoch;
        shared.hosted[instance].erase(id);
        return true;
    }
    std::string HostOf(const std::string& id) override {
        const auto it = shared.battles.find(id);
        return it == shared.battles.end() ? std::string() : it->second.host;
    }
    std::vector<std::string> HostedBy(const std::string& host) override {
        const auto& ids = shared.hosted[host];
        return {ids.begin(), ids.end()};
    }
    std::optional<BattleRecord> Claim(const std::string& id, std::string& host) override {
        host.clear();
        const auto it = shared.battles.find(id);
        if (it == shared.battles.end()) return std::nullopt;
        SharedJournal::Battle& b = it->second;
        if (b.host == instance || shared.Alive(b.host)) {
            host = b.host;
            return std::nullopt;
        }
        shared.hosted[b.host].erase(id);
        shared.hosted[instance].insert(id);
        BattleRecord claimed = b.record;
        claimed.host = b.host;
        claimed.entries = b.entries;
        claimed.epoch = ++b.epoch;
        b.host = instance;
        host = instance;
        ++shared.claims[instance];
        if (auto during = std::exchange(shared.duringClaim, nullptr)) during();
        return claimed;
    }
    std::optional<SeatRecord> SeatOf(const std::string& accountId) override {
        const auto seat = shared.seats.find(accountId);
        if (seat == shared.seats.end()) return std::nullopt;
        const auto battle = shared.battles.find(seat->second);
        if (battle == shared.battles.end()) return std::nullopt;
        return SeatRecord{seat->second, battle->second.host, shared.Alive(battle->second.host)};
    }
    bool Connected() const override { return true; }
    uint64_t Generation() const override { return shared.generation; }
};

// Ratings stored at most once per battle, as the real stores keep them; every attempt is counted.
struct OnceRatings final : IRatingStore {
    MemoryRatingStore stored;
    std::map<std::string, int> attempts;  // by battle
    std::set<std::string> battles;
    std::optional<int32_t> Load(const std::string& accountId, Deadline deadline = {}) override {
        return stored.Load(accountId, deadline);
    }
    RatingWrite Store(const BattleResult& result, Deadline deadline) override {
        ++attempts[result.battleId];
        return stored.Store(result, deadline);
    }
    bool SaveResult(const std::string& a, int32_t ra, const std::string& b, int32_t rb) {
        return stored.SaveResult(a, ra, b, rb);
    }
    bool Immediate() const override { return true; }
};

// Posts wait in their target's inbox until the test pumps them.
struct Mail {
    std::map<std::string, std::deque<std::string>> inbox;
    std::map<std::string, std::set<std::string>> watched;  // by watcher
};
struct QueuedRelay final : IRelay {
    QueuedRelay(Mail& m, std::string me, IBattleJournal& j) : mail(m), instance(std::move(me)), journal(j) {}
    Mail& mail;
    std::string instance;
    IBattleJournal& journal;
    const std::string& Instance() const override { return instance; }
    void Post(const std::string& to, std::string payload) override { mail.inbox[to].push_back(std::move(payload)); }
    void Watch(const std::string& other) override { mail.watched[instance].insert(other); }
    IBattleJournal* Journal() const override { return &journal; }
};

struct Instance {
    Instance(const std::string& name, SharedQueue& q, SharedJournal& j, Mail& mail, IRatingStore& ratings)
        : queue(q, name), journal(j, name), relay(mail, name, journal) {
        server = std::make_unique<MatchServer>(ServerSettings{}, links, ratings, queue, &verifier);
        server->AttachRelay(&relay);
    }
    Links links;
    Verifier verifier;
    InstanceQueue queue;
    InstanceJournal journal;
    QueuedRelay relay;
    std::unique_ptr<MatchServer> server;
};

// Where a player is connected now, and every snapshot number it was sent, on any connection.
struct Captain {
    std::string token;
    Instance* at = nullptr;
    uint64_t conn = 0;
    int slot = -1;
    std::string session;
    std::vector<int32_t> seqs;
    size_t seen = 0;  // of the messages sent to the connection
    void MoveTo(Instance& instance, uint64_t id) {
        at = &instance;
        conn = id;
        seen = 0;
    }
    std::vector<NetMessage>& Sent() const { return at->links.sent[conn]; }
    std::optional<NetMessage> Last(std::string_view type) const {
        const auto& list = Sent();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->type == type) return *it;
        return std::nullopt;
    }
    size_t Count(std::string_view type) const {
        return static_cast<size_t>(std::count_if(Sent().begin(), Sent().end(),
                                                 [type](const NetMessage& m) { return m.type == type; }));
    }
    MatchSnapshot Snapshot() const {
        const auto m = Last(NetMessage::Snapshot);
        EXPECT_TRUE(m) << token;
        auto s = m ? SnapshotIn(*m) : std::nullopt;
        return s ? *s : MatchSnapshot{};
    }
};

// Ann joins north, Bob joins south; north pairs them and hosts their ranked battle.
class ClusterTakeover : public ::testing::Test {
protected:
    ClusterTakeover() {
        for (const char* name : {"north", "south", "west"})
            instances[name] = std::make_unique<Instance>(name, queue, journal, mail, ratings);
        ratings.SaveResult("acct-ann", 1000, "acct-bob", 1000);
        ann.token = "token-ann";
        bob.token = "token-bob";
    }
    Instance& I(const std::string& name) { return *instances.at(name); }

    // Delivers every post in order, one inbox after another until all are empty; posts to a dead
    // instance are lost.
    void Pump() {
        for (bool any = true; any;) {
            any = false;
            for (auto& [name, inbox] : mail.inbox) {
                if (inbox.empty()) continue;
                std::string payload = std::move(inbox.front());
                inbox.pop_front();
                any = true;
                if (!journal.dead.contains(name)) I(name).server->OnRelayed(payload, now);
                break;
            }
        }
    }
    // Every instance's sign-in checks answer, then the relays deliver.
    void Settle() {
        for (auto& [name, instance] : instances)
            if (!journal.dead.contains(name)) instance->verifier.Answer();
        Pump();
    }
    // The snapshot numbers the players' connections were sent since last seen.
    void Record() {
        for (Captain* c : {&ann, &bob}) {
            if (!c->at) continue;
            for (const auto& sent = c->Sent(); c->seen < sent.size(); ++c->seen)
                if (sent[c->seen].type == NetMessage::Snapshot) c->seqs.push_back(sent[c->seen].seq);
        }
    }
    // Runs `step` and everything it sets off.
    void Watching(const std::function<void()>& step) {
        step();
        Settle();
        Record();
    }
    // The player's message.
    void Say(Captain& c, const NetMessage& m) {
        now += 0.05;
        Watching([&] { c.at->server->OnText(c.conn, m.Encode(), now); });
    }
    // Connects the player to an instance and asks for a ranked match there.
    void Connect(Captain& c, const std::string& instance, uint64_t conn) {
        Record();
        c.MoveTo(I(instance), conn);
        ASSERT_TRUE(c.at->server->OnOpen(conn, now));
        c.at->server->OnText(c.conn, JoinOf(c.token.substr(6), GameMode::Classic, MatchType::Ranked, c.token).Encode(),
                             now);
    }
    void SignIn(Captain& c, const std::string& instance, uint64_t conn) {
        ASSERT_NO_FATAL_FAILURE(Connect(c, instance, conn));
        Watching([] {});
    }
    void Tick(const std::string& instance) {
        Watching([&] {
            now += 0.1;
            I(instance).server->Tick(now);
        });
    }
    void Start() {
        ASSERT_NO_FATAL_FAILURE(SignIn(ann, "north", 1));
        ASSERT_NO_FATAL_FAILURE(SignIn(bob, "south", 2));
        Tick("south");  // Bob waits in the shared queue
        Tick("north");  // north pairs them
        for (Captain* c : {&ann, &bob}) {
            const auto found = c->Last(NetMessage::MatchFound);
            ASSERT_TRUE(found) << c->token;
            c->slot = found->Read<MatchFoundPayload>()->slot;
            c->session = found->Read<MatchFoundPayload>()->sessionId;
        }
        ASSERT_EQ(ann.session, bob.session);
        ASSERT_NE(ann.slot, bob.slot);
        Say(ann, FleetOf(RandomLayout(11)));
        Say(bob, FleetOf(RandomLayout(22)));
        for (int shot = 0; shot < 6; ++shot) ASSERT_NO_FATAL_FAILURE(Fire());
        ASSERT_EQ(journal.battles.at(ann.session).host, "north");
        ASSERT_EQ(journal.battles.at(ann.session).entries.size(), 8u);
        ASSERT_TRUE(mail.watched["south"].contains("north"));
    }
    // Redis restarts without persistence: every key is gone, and once it is back the instances
    // reach it again.
    void RestartRedis() {
        journal.battles.clear();
        journal.ended.clear();
        journal.hosted.clear();
        journal.seats.clear();
        ++journal.generation;
    }
    // The messages waiting for `instance`, as read.
    std::vector<RelayMessage> Inbox(const std::string& instance) {
        std::vector<RelayMessage> out;
        for (const auto& text : mail.inbox[instance])
            if (auto m = RelayMessage::Decode(text)) out.push_back(*m);
        return out;
    }
    // North stops answering: its liveness runs out, and what is posted to it is lost.
    void KillNorth() {
        journal.dead.insert("north");
        mail.inbox["north"].clear();
    }
    // The player whose turn it is fires at the next unknown cell.
    void Fire() {
        const MatchSnapshot view = ann.Snapshot();
        ASSERT_EQ(view.phase, MatchPhase::Battle);
        Captain& shooter = SlotIndex(view.current) == ann.slot ? ann : bob;
        const MatchSnapshot mine = shooter.Snapshot();
        Say(shooter, ActionOf(BattleAction::Fire(mine.current, NextShot(mine))));
    }
    void PlayOut() {
        for (int guard = 0; guard < 400; ++guard) {
            if (ann.Snapshot().phase == MatchPhase::Over) return;
            ASSERT_NO_FATAL_FAILURE(Fire());
        }
        FAIL() << "the battle did not end";
    }
    // Both players on `host` now, the battle played to its end there and rated once.
    void ExpectFinishedOn(const std::string& host) {
        EXPECT_EQ(ann.Count(NetMessage::Error), 0u);
        EXPECT_EQ(bob.Count(NetMessage::Error), 0u);
        ASSERT_NO_FATAL_FAILURE(PlayOut());
        const MatchSnapshot a = ann.Snapshot(), b = bob.Snapshot();
        ASSERT_EQ(b.phase, MatchPhase::Over);
        EXPECT_FALSE(a.forfeit);
        EXPECT_EQ(a.winner, b.winner);
        for (const auto& [c, s] : {std::pair{&ann, a}, std::pair{&bob, b}}) {
            // Every snapshot, numbered on without a gap or a repeat across the change of host.
            ASSERT_GT(c->seqs.size(), 10u) << c->token;
            for (size_t i = 0; i < c->seqs.size(); ++i) EXPECT_EQ(c->seqs[i], static_cast<int32_t>(i + 1)) << c->token;
            EXPECT_EQ(c->seqs.back(), c->Last(NetMessage::Snapshot)->seq) << c->token;
            EXPECT_EQ(s.ratingDelta, (s.winner == c->slot ? 25 : -18)) << c->token;
            EXPECT_EQ(ratings.Load("acct-" + c->token.substr(6)), s.rating) << c->token;
        }
        EXPECT_EQ(ratings.attempts, (std::map<std::string, int>{{ann.session, 1}}));
        EXPECT_EQ(journal.claims, (std::map<std::string, int>{{host, 1}}));
        EXPECT_FALSE(journal.battles.contains(ann.session));
        EXPECT_TRUE(journal.seats.empty());
        for (const char* name : {"south", "west"}) {
            Tick(name);
            EXPECT_EQ(I(name).server->LiveBattles(), 0u) << name;
            const std::string taken = "keelwright_battles_taken_over_total " + std::to_string(name == host ? 1 : 0);
            EXPECT_NE(I(name).server->MetricsText().find(taken), std::string::npos) << name;
        }
    }
    // North was only thought dead: its copy of the battle wakes up and its turn clock runs out. It
    // learns the battle is hosted elsewhere and ends its copy, telling its players to match again; what
    // it posts reaches the other instances, but neither player, and nothing is rated.
    void NorthWakesUp() {
        const size_t annSent = ann.Sent().size(), bobSent = bob.Sent().size();
        journal.dead.erase("north");
        Watching([&] { I("north").server->Tick(now + 30); });
        journal.dead.insert("north");
        EXPECT_TRUE(I("north").links.closed.contains(1));  // Ann's old connection there
        EXPECT_EQ(ann.Sent().size(), annSent);
        EXPECT_EQ(bob.Sent().size(), bobSent);
        EXPECT_EQ(I("north").server->LiveBattles(), 0u);
        EXPECT_TRUE(ratings.attempts.empty());
    }

    SharedQueue queue;
    SharedJournal journal;
    Mail mail;
    OnceRatings ratings;
    std::map<std::string, std::unique_ptr<Instance>> instances;
    Captain ann, bob;
    double now = 0.0;
};

// North dies. Ann signs in again on west, which finds her seat's host dead and takes the battle over;
// south, hearing north is lost after that, finds the battle claimed by west and Bob follows it there.
TEST_F(ClusterTakeover, ThePlayerOfAThirdInstanceFollowsTheBattleToItsNewHost) {
    ASSERT_NO_FATAL_FAILURE(Start());
    KillNorth();
    ASSERT_NO_FATAL_FAILURE(SignIn(ann, "west", 11));
    const auto found = ann.Last(NetMessage::MatchFound);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Read<MatchFoundPayload>()->sessionId, bob.session);
    EXPECT_EQ(found->Read<MatchFoundPayload>()->slot, ann.slot);
    Say(ann, NetMessage::Make(NetMessage::Ready));
    EXPECT_EQ(journal.battles.at(ann.session).host, "west");

    Watching([&] { I("south").server->OnInstanceLost("north", now); });
    EXPECT_EQ(I("west").server->RelayedPlayers(), 1u);  // Bob, seated once
    EXPECT_EQ(bob.Count(NetMessage::MatchFound), 1u);   // he kept his seat: the battle just goes on
    EXPECT_EQ(bob.Snapshot().current, ann.Snapshot().current);
    ASSERT_NO_FATAL_FAILURE(Fire());
    ASSERT_NO_FATAL_FAILURE(NorthWakesUp());
    ASSERT_NO_FATAL_FAILURE(ExpectFinishedOn("west"));
    EXPECT_FALSE(I("south").links.closed.contains(bob.conn));
}

// North dies. South hears it first and takes the battle over; Ann signing in again on west is relayed
// to south, which seats her again.
TEST_F(ClusterTakeover, APlayerSigningInOnAThirdInstanceIsRelayedToTheNewHost) {
    ASSERT_NO_FATAL_FAILURE(Start());
    KillNorth();
    Watching([&] { I("south").server->OnInstanceLost("north", now); });
    EXPECT_EQ(journal.battles.at(ann.session).host, "south");
    EXPECT_EQ(bob.Snapshot().phase, MatchPhase::Battle);  // the battle as it stands, from south
    ASSERT_NO_FATAL_FAILURE(SignIn(ann, "west", 11));
    const auto found = ann.Last(NetMessage::MatchFound);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Read<MatchFoundPayload>()->slot, ann.slot);
    Say(ann, NetMessage::Make(NetMessage::Ready));
    EXPECT_EQ(I("south").server->RelayedPlayers(), 1u);
    EXPECT_EQ(ann.Snapshot().current, bob.Snapshot().current);
    ASSERT_NO_FATAL_FAILURE(Fire());
    ASSERT_NO_FATAL_FAILURE(NorthWakesUp());
    ASSERT_NO_FATAL_FAILURE(ExpectFinishedOn("south"));
}

// A seat asked for while the battle is being rebuilt waits for it, and is given once it stands: Bob
// following the battle to west while west takes it over for Ann, or Ann relayed from west while south
// takes it over on hearing north is lost.
class SeatDuringTakeOver : public ClusterTakeover, public ::testing::WithParamInterface<const char*> {};

TEST_P(SeatDuringTakeOver, WaitsForTheBattleAndIsGivenOnceItStands) {
    const std::string host = GetParam();
    const bool westClaims = host == "west";
    ASSERT_NO_FATAL_FAILURE(Start());
    KillNorth();
    bool waited = false;
    journal.duringClaim = [&] {
        const size_t before = mail.inbox[host].size();
        if (westClaims) {
            I("south").server->OnInstanceLost("north", now);
        } else {
            ASSERT_NO_FATAL_FAILURE(Connect(ann, "west", 11));
            I("west").verifier.Answer();
        }
        // The seat request reaches the claimer before it has the battle.
        ASSERT_EQ(mail.inbox[host].size(), before + 1);
        EXPECT_TRUE(mail.inbox[host].back().starts_with("J ")) << mail.inbox[host].back();
        Pump();
        waited = I(host).server->LiveBattles() == 0;
    };
    if (westClaims) ASSERT_NO_FATAL_FAILURE(SignIn(ann, "west", 11));
    else Watching([&] { I("south").server->OnInstanceLost("north", now); });
    EXPECT_FALSE(static_cast<bool>(journal.duringClaim));
    EXPECT_TRUE(waited);
    EXPECT_EQ(journal.battles.at(ann.session).host, host);
    const auto found = ann.Last(NetMessage::MatchFound);
    ASSERT_TRUE(found);
    EXPECT_EQ(ann.Count(NetMessage::MatchFound), 1u);
    EXPECT_EQ(found->Read<MatchFoundPayload>()->slot, ann.slot);
    Say(ann, NetMessage::Make(NetMessage::Ready));
    EXPECT_EQ(I(host).server->RelayedPlayers(), 1u);
    EXPECT_EQ(bob.Count(NetMessage::MatchFound), 1u);
    EXPECT_EQ(ann.Snapshot().current, bob.Snapshot().current);
    ASSERT_NO_FATAL_FAILURE(ExpectFinishedOn(host));
}

INSTANTIATE_TEST_SUITE_P(ClusterTakeover, SeatDuringTakeOver, ::testing::Values("west", "south"));

// Split brain: north stalls long enough to be thought dead and south takes the battle over (its epoch
// grows). North wakes with Ann still connected to it and applies her input: the journal refuses it,
// so north sends nothing (not even that input's snapshots), ends its copy unrated and points Ann at
// south, where the battle goes on; one winner, rated once.
TEST_F(ClusterTakeover, AStaleHostIsRefusedSendsNothingAndPointsItsPlayersAtTheNewHost) {
    ASSERT_NO_FATAL_FAILURE(Start());
    KillNorth();
    Watching([&] { I("south").server->OnInstanceLost("north", now); });
    ASSERT_EQ(journal.battles.at(ann.session).host, "south");
    ASSERT_EQ(journal.battles.at(ann.session).epoch, 2u);
    ASSERT_EQ(bob.Snapshot().phase, MatchPhase::Battle);

    journal.dead.erase("north");  // the stall ends
    const size_t annSent = ann.Sent().size(), bobSent = bob.Sent().size();
    const size_t entries = journal.battles.at(ann.session).entries.size();
    now += 0.05;
    I("north").server->OnText(ann.conn, NetMessage::Make(NetMessage::Ready).Encode(), now);
    EXPECT_EQ(journal.refused["north"], 1);
    EXPECT_EQ(ann.Sent().size(), annSent);  // nothing from the stale copy
    EXPECT_EQ(journal.battles.at(ann.session).entries.size(), entries);
    now += 30;  // its turn clock runs out too: nothing more is tried
    I("north").server->Tick(now);
    Settle();
    Record();
    EXPECT_EQ(journal.refused["north"], 1);
    EXPECT_EQ(I("north").server->LiveBattles(), 0u);
    EXPECT_EQ(bob.Sent().size(), bobSent);  // Ann taking her seat on south is no news to Bob
    // Ann plays on from north, relayed to south: the battle as it stands, numbered on.
    EXPECT_FALSE(I("north").links.closed.contains(ann.conn));
    EXPECT_EQ(I("south").server->RelayedPlayers(), 1u);
    EXPECT_EQ(ann.Snapshot().current, bob.Snapshot().current);
    EXPECT_EQ(ann.Count(NetMessage::Error), 0u);
    ASSERT_NO_FATAL_FAILURE(PlayOut());
    const MatchSnapshot a = ann.Snapshot(), b = bob.Snapshot();
    EXPECT_EQ(a.winner, b.winner);
    EXPECT_EQ(ratings.attempts, (std::map<std::string, int>{{ann.session, 1}}));
    for (Captain* c : {&ann, &bob})
        for (size_t i = 0; i < c->seqs.size(); ++i) EXPECT_EQ(c->seqs[i], static_cast<int32_t>(i + 1)) << c->token;
}

// Redis restarts and loses every key while the battle runs: the host keeps it going, writes its
// journal whole again once Redis is back (with no input needed), so a later death of the host still
// loses nothing: south takes it over with every input.
TEST_F(ClusterTakeover, ABattleSurvivesARedisRestartThatLostItsJournal) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto before = journal.battles.at(ann.session).entries;
    RestartRedis();
    Tick("north");
    ASSERT_TRUE(journal.battles.contains(ann.session));
    EXPECT_EQ(journal.battles.at(ann.session).entries, before);
    EXPECT_EQ(journal.battles.at(ann.session).host, "north");
    EXPECT_EQ(journal.seats.at("acct-bob"), ann.session);
    ASSERT_NO_FATAL_FAILURE(Fire());
    RestartRedis();  // again, and this time an input comes first
    ASSERT_NO_FATAL_FAILURE(Fire());
    EXPECT_EQ(journal.battles.at(ann.session).entries.size(), before.size() + 2);
    KillNorth();
    Watching([&] { I("south").server->OnInstanceLost("north", now); });
    ASSERT_NO_FATAL_FAILURE(SignIn(ann, "west", 11));
    Say(ann, NetMessage::Make(NetMessage::Ready));
    ASSERT_NO_FATAL_FAILURE(ExpectFinishedOn("south"));
}

// The host thinks Bob's instance is gone (its liveness missed while it stalled) while it is not: Bob's
// seat waits out the grace period, and south speaking for him again takes it back, with the battle as
// it stands. Once the grace period ran out, the seat is forfeited and south's next word for Bob is
// answered by telling him to match again: both instances agree.
TEST_F(ClusterTakeover, AHostNeverDropsARelayedPlayerOnItsSideOnly) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Watching([&] { I("north").server->OnInstanceLost("south", now); });
    EXPECT_EQ(bob.Count(NetMessage::Error), 0u);
    EXPECT_FALSE(I("south").links.closed.contains(bob.conn));
    const size_t snapshots = bob.Count(NetMessage::Snapshot);
    Say(bob, NetMessage::Make(NetMessage::Ready));
    EXPECT_EQ(bob.Count(NetMessage::Snapshot), snapshots + 2);  // his ready's answer and the battle as it stands
    EXPECT_EQ(bob.Snapshot().current, ann.Snapshot().current);
    ASSERT_NO_FATAL_FAILURE(Fire());
    ASSERT_NO_FATAL_FAILURE(Fire());

    Watching([&] { I("north").server->OnInstanceLost("south", now); });
    now += ServerSettings{}.graceSeconds;
    Tick("north");
    EXPECT_EQ(ann.Snapshot().phase, MatchPhase::Over);
    EXPECT_TRUE(ann.Snapshot().forfeit);
    EXPECT_EQ(ann.Snapshot().winner, ann.slot);
    Say(bob, NetMessage::Make(NetMessage::Ready));
    EXPECT_EQ(bob.Last(NetMessage::Error)->Read<ErrorPayload>()->message, MatchServer::ShutdownMessage);
    EXPECT_TRUE(I("south").links.closed.contains(bob.conn));
    EXPECT_EQ(I("north").server->RelayedPlayers(), 0u);
    EXPECT_EQ(ratings.attempts, (std::map<std::string, int>{{ann.session, 1}}));
}

// A relay message lost on the way (Redis restarted under the subscription) shows as a gap in the
// numbers: a snapshot lost towards Bob is made up for by a fresh one, and so is a move of Bob's lost
// towards the host.
TEST_F(ClusterTakeover, ARelayGapIsRepairedByAFullSnapshot) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto bobSaysReady = [&] {
        now += 0.05;
        I("south").server->OnText(bob.conn, NetMessage::Make(NetMessage::Ready).Encode(), now);
    };
    auto gaps = [&](const std::string& instance) {
        const std::string text = I(instance).server->MetricsText();
        const std::string name = "\nkeelwright_relay_gaps_total ";
        const auto at = text.find(name);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size());
    };
    const int32_t seen = bob.Last(NetMessage::Snapshot)->seq;
    const size_t count = bob.Count(NetMessage::Snapshot);

    // The answer to Bob's ready is lost on its way back to south.
    bobSaysReady();
    ASSERT_EQ(mail.inbox["north"].size(), 1u);
    const std::string ready = mail.inbox["north"].front();
    mail.inbox["north"].clear();
    I("north").server->OnRelayed(ready, now);
    ASSERT_EQ(mail.inbox["south"].size(), 1u);
    mail.inbox["south"].clear();
    EXPECT_EQ(bob.Count(NetMessage::Snapshot), count);
    // The next answer shows the gap: south asks, north sends the battle as it stands.
    Watching(bobSaysReady);
    EXPECT_EQ(gaps("south"), 1);
    EXPECT_EQ(bob.Count(NetMessage::Snapshot), count + 2);
    EXPECT_EQ(bob.Last(NetMessage::Snapshot)->seq, seen + 3);
    EXPECT_EQ(bob.Snapshot().current, ann.Snapshot().current);

    // Bob's ready is lost on its way to north: his next one shows the gap there, and he is sent the
    // battle as it stands as well as the answer.
    bobSaysReady();
    mail.inbox["north"].clear();
    Watching(bobSaysReady);
    EXPECT_EQ(gaps("north"), 1);
    EXPECT_EQ(bob.Count(NetMessage::Snapshot), count + 4);
    EXPECT_EQ(bob.Last(NetMessage::Snapshot)->seq, seen + 5);
    EXPECT_EQ(gaps("south"), 1);  // nothing lost towards Bob this time
    ASSERT_NO_FATAL_FAILURE(PlayOut());
    EXPECT_EQ(ann.Snapshot().winner, bob.Snapshot().winner);
}

// The same account signed in on two instances at once, on the real Redis queue and journal: it never
// meets itself, and the battle it is paired into is its one seat: its other request is told the
// account plays elsewhere, and once the first connection drops, signing in again takes that seat.
TEST(ClusterSeats, AnAccountOnTwoInstancesNeverMeetsItselfAndHoldsOneSeat) {
    keelwright::testing::RedisFixture redis;
    if (!redis.Ready()) GTEST_SKIP() << redis.Why();
    const std::string prefix = "seats:";
    Mail mail;
    MemoryRatingStore ratings;
    struct Node {
        Links links;
        Verifier verifier;
        std::unique_ptr<RedisMatchQueue> queue;
        std::unique_ptr<RedisBattleJournal> journal;
        std::unique_ptr<QueuedRelay> relay;
        std::unique_ptr<MatchServer> server;
    };
    std::map<std::string, Node> nodes;
    redisContext* admin = redisConnect("127.0.0.1", redis.Port());
    ASSERT_TRUE(admin && !admin->err);
    for (const char* name : {"north", "south"}) {
        Node& n = nodes[name];
        n.queue = RedisMatchQueue::Open("127.0.0.1", redis.Port(), name, {}, prefix);
        n.journal = RedisBattleJournal::Open("127.0.0.1", redis.Port(), name, prefix);
        ASSERT_TRUE(n.queue && n.journal);
        n.relay = std::make_unique<QueuedRelay>(mail, name, *n.journal);
        n.server = std::make_unique<MatchServer>(ServerSettings{}, n.links, ratings, *n.queue, &n.verifier);
        n.server->AttachRelay(n.relay.get());
        freeReplyObject(redisCommand(admin, "SET %s 1", SharedKey(prefix, "alive:", name).c_str()));
    }
    redisFree(admin);
    double now = 0.0;
    auto settle = [&] {
        for (auto& [name, n] : nodes) n.verifier.Answer();
        for (bool any = true; any;) {
            any = false;
            for (auto& [name, inbox] : mail.inbox)
                while (!inbox.empty()) {
                    const std::string payload = std::move(inbox.front());
                    inbox.pop_front();
                    nodes.at(name).server->OnRelayed(payload, now);
                    any = true;
                }
        }
    };
    auto tick = [&](const char* name) {
        now += 0.1;
        nodes.at(name).server->Tick(now);
        settle();
    };
    auto join = [&](const char* name, uint64_t conn, const std::string& who) {
        ASSERT_TRUE(nodes.at(name).server->OnOpen(conn, now));
        nodes.at(name).server->OnText(conn, JoinOf(who, GameMode::Classic, MatchType::Ranked, "token-" + who).Encode(), now);
        settle();
    };
    auto sent = [&](const char* name, uint64_t conn, std::string_view type) {
        size_t count = 0;
        for (const auto& m : nodes.at(name).links.sent[conn]) count += m.type == type ? 1 : 0;
        return count;
    };
    auto error = [&](const char* name, uint64_t conn) {
        std::string last;
        for (const auto& m : nodes.at(name).links.sent[conn])
            if (m.type == NetMessage::Error) last = m.Read<ErrorPayload>()->message;
        return last;
    };

    ASSERT_NO_FATAL_FAILURE(join("north", 1, "ann"));
    ASSERT_NO_FATAL_FAILURE(join("south", 2, "ann"));
    for (int i = 0; i < 3; ++i) {
        tick("north");
        tick("south");
    }
    EXPECT_EQ(sent("north", 1, NetMessage::MatchFound) + sent("south", 2, NetMessage::MatchFound), 0u);
    ASSERT_NO_FATAL_FAILURE(join("south", 3, "bob"));
    tick("south");
    tick("north");
    tick("south");
    // Ann's request on south met Bob there; the one on north is told the account plays elsewhere.
    EXPECT_EQ(sent("south", 2, NetMessage::MatchFound), 1u);
    EXPECT_EQ(sent("south", 3, NetMessage::MatchFound), 1u);
    EXPECT_EQ(sent("north", 1, NetMessage::MatchFound), 0u);
    EXPECT_EQ(error("north", 1), MatchServer::AlreadyPlayingMessage);
    EXPECT_EQ(nodes.at("south").server->LiveBattles(), 1u);
    EXPECT_EQ(nodes.at("north").server->LiveBattles(), 0u);
    for (int i = 0; i < 3; ++i) {
        tick("north");
        tick("south");
    }
    EXPECT_EQ(nodes.at("south").server->Counters().battlesStarted + nodes.at("north").server->Counters().battlesStarted,
              1u);

    // Ann's connection to south drops; she signs in again on north and takes her seat, relayed.
    nodes.at("south").server->OnText(2, NetMessage::Make(NetMessage::Ready).Encode(), now);
    nodes.at("south").server->OnClosed(2, now);
    nodes.at("north").server->OnText(1, JoinOf("ann", GameMode::Classic, MatchType::Ranked, "token-ann").Encode(), now);
    settle();
    ASSERT_EQ(sent("north", 1, NetMessage::MatchFound), 1u);
    EXPECT_EQ(nodes.at("north").links.sent[1].back().Read<MatchFoundPayload>()->opponentName, "bob");
    EXPECT_EQ(nodes.at("south").server->RelayedPlayers(), 1u);
    EXPECT_EQ(nodes.at("south").server->LiveBattles(), 1u);
    for (auto& [name, n] : nodes) n.server->Shutdown();
}

}  // namespace
