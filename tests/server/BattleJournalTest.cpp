#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "BattleSession.h"
#include "RedisBattleJournal.h"
#include "RedisKeys.h"
#include "RedisMatchQueue.h"
#include "ServerTestSupport.h"
#include "ServiceFixtures.h"
#include "cards/CardRules.h"

using namespace keelwright;
using namespace keelwright::testing;

namespace {

// A session that keeps what it sends and what it journals.
struct Recorded {
    std::vector<std::string> sent;  // snapshots and refusals, in order
    std::vector<std::string> journal;
    int overs = 0;
    std::array<MatchSnapshot, 2> last;
    std::unique_ptr<BattleSession> session;

    Recorded(GameMode mode, int32_t seed) {
        session = std::make_unique<BattleSession>(
            "b1", mode, MatchType::Ranked, seed, std::array<BattleSession::Seat, 2>{{{"Ann"}, {"Bob"}}},
            [this](PlayerSlot slot, std::string_view, std::string envelope) {
                if (auto m = NetMessage::Decode(envelope))
                    if (auto s = SnapshotIn(*m)) last[SlotIndex(slot)] = *s;
                sent.push_back(std::to_string(SlotIndex(slot)) + envelope);
            },
            [this](PlayerSlot, bool) {
                ++overs;
                return std::optional<std::array<RatingChange, 2>>(std::array<RatingChange, 2>{{{31, 31}, {0, 0}}});
            });
        session->SetJournal([this](std::string_view entry) {
            journal.emplace_back(entry);
            return true;
        });
    }
    void Say(PlayerSlot from, const NetMessage& m) { session->Receive(from, m); }
};

// What a battle sent, without the refusals (a refused input is not journaled and changes nothing).
std::vector<std::string> Accepted(const std::vector<std::string>& sent) {
    std::vector<std::string> out;
    for (const auto& s : sent)
        if (s.find(R"("type":"error")") == std::string::npos) out.push_back(s);
    return out;
}

// A whole battle with every kind of input (readies, a refused fleet and action, cards, emotes, the
// clock running out in placement and in battle, and a last forfeit or the last shot), then its
// journal replayed into a new session: the same snapshots, byte for byte, and the same end.
TEST(BattleJournal, ReplayingTheJournalRebuildsTheBattleExactly) {
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme})
        for (bool endByLeave : {false, true}) {
            SCOPED_TRACE(std::string(EnumName(mode)) + (endByLeave ? " leave" : " sunk"));
            Recorded played(mode, 4242);
            played.Say(PlayerSlot::One, NetMessage::Make(NetMessage::Ready));
            played.Say(PlayerSlot::Two, NetMessage::Make(NetMessage::Ready));
            played.Say(PlayerSlot::One, NetMessage{std::string(NetMessage::Fleet), "{}", 0});  // refused
            std::vector<std::string> deck;
            for (CardId card : CardRules::DefaultDeck()) deck.emplace_back(EnumName(card));
            played.Say(PlayerSlot::One, FleetOf(RandomLayout(7), deck));
            played.session->Tick(1.0e6);  // placement runs out: Bob's fleet is placed at random
            ASSERT_EQ(played.last[0].phase, MatchPhase::Battle);
            for (int turn = 0; turn < 400 && played.last[0].phase != MatchPhase::Over; ++turn) {
                const PlayerSlot mover = played.last[0].current;
                const MatchSnapshot& view = played.last[SlotIndex(mover)];
                if (endByLeave && turn == 30) {
                    played.Say(mover, NetMessage::Make(NetMessage::Leave));
                    break;
                }
                if (turn % 9 == 4) {
                    played.session->Tick(1.0e6);  // the turn runs out: an automatic shot
                    continue;
                }
                if (turn % 5 == 1) played.Say(mover, ActionOf(BattleAction::Emote(mover, 2)));
                if (turn == 3) played.Say(Other(mover), ActionOf(BattleAction::Fire(Other(mover), {0, 0})));  // not its turn
                if (!view.hand.empty()) played.Say(mover, ActionOf(BattleAction::Play(mover, view.hand[0], NextShot(view))));
                if (played.last[0].current != mover || played.last[0].phase == MatchPhase::Over) continue;
                played.Say(mover, ActionOf(BattleAction::Fire(mover, NextShot(played.last[SlotIndex(mover)]))));
            }
            ASSERT_EQ(played.last[0].phase, MatchPhase::Over);
            ASSERT_EQ(played.overs, 1);
            EXPECT_NE(played.sent.size(), Accepted(played.sent).size());  // refusals were sent
            std::string kinds;
            for (const auto& entry : played.journal)
                if (kinds.find(entry[0]) == std::string::npos) kinds += entry[0];
            std::sort(kinds.begin(), kinds.end());
            EXPECT_EQ(kinds, endByLeave ? "AFLRT" : "AFRT");

            Recorded replayed(mode, 4242);
            for (const auto& entry : played.journal)
                ASSERT_EQ(replayed.session->Replay(entry), BattleSession::ReplayResult::Replayed) << entry;
            EXPECT_TRUE(replayed.journal.empty());  // replaying journals nothing again
            EXPECT_EQ(replayed.overs, 1);
            EXPECT_EQ(replayed.sent, Accepted(played.sent));
            EXPECT_EQ(replayed.session->StateHash(), played.session->StateHash());
            EXPECT_EQ(replayed.session->Replay("Q0 {}"), BattleSession::ReplayResult::Unreadable);
            EXPECT_EQ(replayed.session->Replay("A"), BattleSession::ReplayResult::Unreadable);
            EXPECT_EQ(replayed.session->Replay("A0:12345678 {}"), BattleSession::ReplayResult::Unreadable);
        }
}

// The placement and the first shots of a battle, journaled.
void Opening(Recorded& played) {
    played.Say(PlayerSlot::One, NetMessage::Make(NetMessage::Ready));
    played.Say(PlayerSlot::Two, NetMessage::Make(NetMessage::Ready));
    played.Say(PlayerSlot::One, FleetOf(RandomLayout(7)));
    played.Say(PlayerSlot::Two, FleetOf(RandomLayout(8)));
    for (int shot = 0; shot < 4; ++shot) {
        const PlayerSlot mover = played.last[0].current;
        played.Say(mover, ActionOf(BattleAction::Fire(mover, NextShot(played.last[SlotIndex(mover)]))));
    }
}

// Each entry carries the digest of the state it led to: a replay that leads elsewhere (another
// seed, another build of the rules, a tampered entry) is told apart from one that rebuilds the
// battle.
TEST(BattleJournal, AReplayThatLeadsToAnotherStateIsDetected) {
    Recorded played(GameMode::Classic, 4242);
    Opening(played);
    ASSERT_EQ(played.journal.size(), 8u);
    for (const auto& entry : played.journal) ASSERT_EQ(entry[2], ':') << entry;

    Recorded elsewhere(GameMode::Classic, 4243);  // another seed: other ships, other first player
    size_t diverged = 0;
    for (const auto& entry : played.journal)
        diverged += elsewhere.session->Replay(entry) == BattleSession::ReplayResult::Diverged ? 1 : 0;
    EXPECT_GT(diverged, 0u);

    auto tampered = played.journal;
    tampered[5][3] = tampered[5][3] == '0' ? '1' : '0';
    Recorded replayed(GameMode::Classic, 4242);
    for (size_t i = 0; i < tampered.size(); ++i)
        EXPECT_EQ(replayed.session->Replay(tampered[i]),
                  i == 5 ? BattleSession::ReplayResult::Diverged : BattleSession::ReplayResult::Replayed)
            << tampered[i];
    // An entry without a digest (journaled before digests were kept) replays as it did.
    Recorded old(GameMode::Classic, 4242);
    for (const auto& entry : played.journal)
        EXPECT_EQ(old.session->Replay(entry.substr(0, 2) + entry.substr(19)), BattleSession::ReplayResult::Replayed);
    EXPECT_EQ(old.session->StateHash(), played.session->StateHash());
}

// A copy of the battle whose journal refuses an input (another instance holds the battle now) stops
// at once: not even the snapshots of the input it just applied go out, and it never ends or rates.
TEST(BattleJournal, ACopyWhoseInputIsRefusedSendsNothingMore) {
    Recorded played(GameMode::Classic, 4242);
    size_t allowed = 6;
    played.session->SetJournal([&](std::string_view entry) {
        played.journal.emplace_back(entry);
        return played.journal.size() <= allowed;
    });
    Opening(played);
    ASSERT_TRUE(played.session->Halted());
    EXPECT_EQ(played.journal.size(), 7u);  // the refused one, then nothing more was tried
    const size_t sent = played.sent.size();
    played.Say(PlayerSlot::One, NetMessage::Make(NetMessage::Leave));
    played.session->Forfeit(PlayerSlot::Two);
    played.session->Tick(1.0e6);
    played.session->Resend(PlayerSlot::One);
    EXPECT_EQ(played.sent.size(), sent);
    EXPECT_EQ(played.overs, 0);
    EXPECT_EQ(played.journal.size(), 7u);

    // What went out is exactly what a battle of the first six inputs sent.
    Recorded six(GameMode::Classic, 4242);
    for (size_t i = 0; i < allowed; ++i) six.session->Replay(played.journal[i]);
    EXPECT_EQ(played.sent, six.sent);
}

// A journal of this test's own keys in the fixture's Redis, with a way to set liveness keys.
class RedisBattleJournalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { _redis = new RedisFixture(); }
    static void TearDownTestSuite() {
        delete _redis;
        _redis = nullptr;
    }
    void SetUp() override {
        if (!_redis->Ready()) GTEST_SKIP() << _redis->Why();
    }
    static std::string Prefix() {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ":";
    }
    static std::string Key(const std::string& name) { return SharedKey(Prefix(), name); }
    static std::unique_ptr<RedisBattleJournal> Journal(const std::string& instance) {
        return RedisBattleJournal::Open("127.0.0.1", _redis->Port(), instance, Prefix());
    }
    static void Command(const std::vector<std::string>& words) {
        redisContext* c = redisConnect("127.0.0.1", _redis->Port());
        ASSERT_TRUE(c && !c->err);
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (const auto& w : words) {
            argv.push_back(w.data());
            lengths.push_back(w.size());
        }
        freeReplyObject(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data()));
        redisFree(c);
    }
    static RedisFixture* _redis;
};

RedisFixture* RedisBattleJournalTest::_redis = nullptr;

TEST_F(RedisBattleJournalTest, ABattleIsTakenOverOnceAndOnlyFromADeadHost) {
    auto north = Journal("north");
    auto south = Journal("south");
    auto west = Journal("west");
    ASSERT_TRUE(north && south && west);
    Command({"SET", Key("alive:north"), "1"});
    BattleRecord b;
    b.id = "b7";
    b.mode = GameMode::Extreme;
    b.type = MatchType::Ranked;
    b.seed = 99;
    b.names = {"Ann", "Bob"};
    b.accounts = {"acct-ann", "acct-bob"};
    b.ratings = {120, 80};
    ASSERT_TRUE(north->Begin(b));
    ASSERT_EQ(north->Append("b7", 1, "R0 "), JournalWrite::Written);
    ASSERT_EQ(north->Append("b7", 1, R"(A1 {"x":1})"), JournalWrite::Written);
    EXPECT_EQ(north->HostedBy("north"), std::vector<std::string>{"b7"});
    const auto seat = south->SeatOf("acct-bob");
    ASSERT_TRUE(seat);
    EXPECT_EQ(seat->battleId, "b7");
    EXPECT_EQ(seat->host, "north");
    EXPECT_TRUE(seat->hostAlive);
    EXPECT_FALSE(south->SeatOf("acct-eve"));

    std::string host;
    EXPECT_FALSE(south->Claim("b7", host));  // north still answers
    EXPECT_EQ(host, "north");
    Command({"DEL", Key("alive:north")});
    EXPECT_FALSE(south->SeatOf("acct-ann")->hostAlive);
    const auto claimed = south->Claim("b7", host);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(host, "south");
    EXPECT_EQ(claimed->host, "north");
    EXPECT_EQ(claimed->mode, GameMode::Extreme);
    EXPECT_EQ(claimed->type, MatchType::Ranked);
    EXPECT_EQ(claimed->seed, 99);
    EXPECT_EQ(claimed->names[1], "Bob");
    EXPECT_EQ(claimed->accounts[0], "acct-ann");
    EXPECT_EQ(claimed->ratings[0], 120);
    EXPECT_EQ(claimed->entries, (std::vector<std::string>{"R0 ", R"(A1 {"x":1})"}));
    EXPECT_EQ(claimed->epoch, 2u);
    Command({"SET", Key("alive:south"), "1"});
    EXPECT_FALSE(west->Claim("b7", host));  // taken once
    EXPECT_EQ(host, "south");
    EXPECT_EQ(south->SeatOf("acct-ann")->host, "south");
    EXPECT_EQ(south->HostedBy("south"), std::vector<std::string>{"b7"});
    EXPECT_TRUE(north->HostedBy("north").empty());
    // The old host may not write any more: not an input, not the whole journal, not the end.
    EXPECT_EQ(north->Append("b7", 1, "L0 "), JournalWrite::Moved);
    b.entries = {"R0 ", "L0 "};
    EXPECT_EQ(north->Restore(b), JournalWrite::Moved);
    north->End("b7", 1);
    ASSERT_TRUE(south->SeatOf("acct-ann"));
    EXPECT_EQ(south->Append("b7", 1, "L0 "), JournalWrite::Moved);  // nor the new host at the old epoch
    EXPECT_EQ(south->Append("b7", 2, "R1 "), JournalWrite::Written);
    EXPECT_EQ(south->HostOf("b7"), "south");

    south->End("b7", 2);
    EXPECT_FALSE(south->SeatOf("acct-ann"));
    EXPECT_FALSE(west->Claim("b7", host));
    EXPECT_EQ(host, "");
    EXPECT_TRUE(south->HostedBy("south").empty());
    // An ended battle cannot be written again, even by its last host.
    EXPECT_EQ(south->Append("b7", 2, "R1 "), JournalWrite::Moved);
    b.epoch = 2;
    EXPECT_EQ(south->Restore(b), JournalWrite::Moved);
    EXPECT_EQ(south->HostOf("b7"), "");
}

// Redis restarted without persistence and lost everything: the host learns the record is missing and
// writes it whole again, at its epoch, with its seats; the generation tells the server to rewrite
// the battles that had no input since.
TEST_F(RedisBattleJournalTest, ARecordTheStoreLostIsWrittenAgainWhole) {
    auto north = Journal("north");
    ASSERT_TRUE(north);
    BattleRecord b;
    b.id = "b9";
    b.accounts = {"acct-ann", "acct-bob"};
    b.epoch = 3;
    ASSERT_TRUE(north->Begin(b));
    ASSERT_EQ(north->Append("b9", 3, "R0 "), JournalWrite::Written);
    Command({"FLUSHALL"});
    EXPECT_EQ(north->Append("b9", 3, "R1 "), JournalWrite::Missing);
    b.entries = {"R0 ", "R1 "};
    EXPECT_EQ(north->Restore(b), JournalWrite::Written);
    EXPECT_EQ(north->SeatOf("acct-bob")->battleId, "b9");
    EXPECT_EQ(north->HostedBy("north"), std::vector<std::string>{"b9"});
    EXPECT_EQ(north->Append("b9", 3, "R0 "), JournalWrite::Written);
    Command({"SET", Key("alive:west"), "0"});
    Command({"HSET", Key("battle:b9"), "host", "west"});  // as if west held it (later epoch or not)
    std::string host;
    EXPECT_FALSE(north->Claim("b9", host));
    EXPECT_EQ(host, "west");
    const uint64_t before = north->Generation();
    Command({"CLIENT", "KILL", "TYPE", "normal"});  // every link dropped, as on a restart
    EXPECT_EQ(north->Append("b9", 3, "L0 "), JournalWrite::Failed);
    for (int i = 0; i < 300 && north->Generation() == before; ++i) {
        north->HostOf("b9");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(north->Generation(), before);
}

// Redis Cluster refuses a script whose keys lie in different slots: every key of one deployment
// carries the same hash tag, so the journal's, the queue's and the relay's scripts all run on a
// cluster (here one node serving every slot).
TEST(RedisCluster, AcceptsEveryScript) {
    RedisFixture redis(false, {"--cluster-enabled", "yes", "--cluster-config-file", "nodes.conf"});
    if (!redis.Ready()) GTEST_SKIP() << redis.Why();
    redisContext* admin = redisConnect("127.0.0.1", redis.Port());
    ASSERT_TRUE(admin && !admin->err);
    freeReplyObject(redisCommand(admin, "CLUSTER ADDSLOTSRANGE 0 16383"));
    bool ready = false;
    for (int i = 0; i < 500 && !ready; ++i) {
        auto* info = static_cast<redisReply*>(redisCommand(admin, "CLUSTER INFO"));
        ready = info && info->type == REDIS_REPLY_STRING && std::string_view(info->str).find("cluster_state:ok") !=
                                                                std::string_view::npos;
        freeReplyObject(info);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(ready);
    // Keys without one tag are refused, as a cluster does.
    auto* crossed = static_cast<redisReply*>(
        redisCommand(admin, "EVAL %s 2 %s %s", "return 1", "kw:battle:b1", "kw:journal:b1"));
    ASSERT_TRUE(crossed);
    EXPECT_EQ(crossed->type, REDIS_REPLY_ERROR);
    freeReplyObject(crossed);
    auto north = RedisBattleJournal::Open("127.0.0.1", redis.Port(), "north");
    auto south = RedisBattleJournal::Open("127.0.0.1", redis.Port(), "south");
    auto queue = RedisMatchQueue::Open("127.0.0.1", redis.Port(), "north");
    ASSERT_TRUE(north && south && queue);
    freeReplyObject(redisCommand(admin, "SET %s 1", SharedKey("kw:", "alive:", "north").c_str()));

    queue->Add(QueueEntry{.player = 1, .type = MatchType::Ranked, .rating = 1000, .accountId = "acct-ann"});
    queue->Add(QueueEntry{.player = 2, .type = MatchType::Ranked, .rating = 1000, .accountId = "acct-bob"});
    const auto pairs = queue->Pair(1);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_TRUE(queue->Remove(1) == false);
    BattleRecord b;
    b.id = pairs[0].first.battleId;
    b.type = MatchType::Ranked;
    b.accounts = {"acct-ann", "acct-bob"};
    ASSERT_TRUE(north->Begin(b));
    EXPECT_EQ(north->Append(b.id, 1, "R0 "), JournalWrite::Written);
    EXPECT_EQ(south->SeatOf("acct-ann")->host, "north");
    std::string host;
    freeReplyObject(redisCommand(admin, "DEL %s", SharedKey("kw:", "alive:", "north").c_str()));
    const auto claimed = south->Claim(b.id, host);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->epoch, 2u);
    EXPECT_EQ(north->Append(b.id, 1, "R1 "), JournalWrite::Moved);
    EXPECT_EQ(south->Append(b.id, 2, "R1 "), JournalWrite::Written);
    EXPECT_EQ(south->Restore(*claimed), JournalWrite::Written);
    EXPECT_TRUE(south->End(b.id, 2));
    EXPECT_FALSE(south->SeatOf("acct-ann"));
    redisFree(admin);
}

TEST_F(RedisBattleJournalTest, RefusesARedisItCannotReach) {
    EXPECT_FALSE(RedisBattleJournal::Open("127.0.0.1", FreeLoopbackPort(), "north"));
}

}  // namespace
