#include <gtest/gtest.h>

#include "ai/SmartBot.h"
#include "core/Rng.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/WireJson.h"
#include "network/NetMessage.h"

using namespace keelwright;

namespace {

// Compares every way of writing one snapshot with the document path, for both viewers: the record's
// text, its envelope written in one pass, the envelope of the text, and the server's path (a capture
// into one reused snapshot, encoded into one reused buffer).
class SnapshotComparer {
public:
    explicit SnapshotComparer(Rng& rng) : _rng(rng) {}

    void Compare(const BattleEngine& engine) {
        for (PlayerSlot viewer : {PlayerSlot::One, PlayerSlot::Two}) {
            const size_t v = static_cast<size_t>(viewer);
            // Sometimes from the start of the history, usually from the previous snapshot.
            const size_t from = _rng.Chance(0.1f) ? 0 : _cursor[v];
            const float remaining = _rng.Range(0, 30000) / 997.0f;
            MatchSnapshot s = MatchSnapshot::Capture(engine, viewer, remaining, from);
            MatchSnapshot::CaptureInto(_reused, engine, viewer, remaining, from);
            ASSERT_EQ(_reused, s);
            _cursor[v] = engine.History().size();
            if (_rng.Chance(0.2f)) {
                s.rating = _reused.rating = _rng.Range(0, 5000);
                s.ratingDelta = _reused.ratingDelta = _rng.Range(-40, 40);
            }
            const std::string document = Json(s).dump();
            ASSERT_EQ(WireJson::Text(s), document);
            const int32_t seq = _rng.Range(1, 100000);
            const std::string envelope = Json(NetMessage{std::string(NetMessage::Snapshot), document, seq}).dump();
            ASSERT_EQ(NetMessage::Encode(NetMessage::Snapshot, seq, [&](JsonWriter& w) { WireJson::Write(w, s); }),
                      envelope);
            ASSERT_EQ((NetMessage{std::string(NetMessage::Snapshot), document, seq}.Encode()), envelope);
            _buffer.clear();
            NetMessage::EncodeInto(_buffer, NetMessage::Snapshot, seq,
                                   [&](JsonWriter& w) { WireJson::Write(w, _reused); });
            ASSERT_EQ(_buffer, envelope);
            ++_compared;
            if (s.phase == MatchPhase::Over) ++_over;
            if (s.phase == MatchPhase::Placement) ++_placement;
        }
    }
    void Restart() { _cursor = {0, 0}; }

    int Compared() const { return _compared; }
    int Over() const { return _over; }
    int Placement() const { return _placement; }

private:
    Rng& _rng;
    std::array<size_t, 2> _cursor{0, 0};
    MatchSnapshot _reused;
    std::string _buffer;
    int _compared = 0;
    int _over = 0;
    int _placement = 0;
};

// The texts the one-pass writers produce against the document path they replace, on the snapshots
// of whole battles played by bots: before the battle, after every action and at the end (some by
// forfeit), for both players, from varied cursors.
TEST(WireJsonWriter, WritesTheSameBytesAsTheDocumentOnRealSnapshots) {
    Rng rng(4242);
    SnapshotComparer comparer(rng);
    for (int battle = 0; battle < 36; ++battle) {
        BattleConfig config;
        config.mode = battle % 3 == 0 ? GameMode::Classic : GameMode::Extreme;
        config.expandedCards = battle % 4 == 1;
        config.seed = 1000 + battle;
        if (battle % 5 == 2) config.rocks = {{3, 3}, {7, 1}};
        BattleEngine engine(config);
        comparer.Restart();
        ASSERT_NO_FATAL_FAILURE(comparer.Compare(engine));
        ASSERT_TRUE(engine.SubmitRandomFleet(PlayerSlot::One));
        ASSERT_NO_FATAL_FAILURE(comparer.Compare(engine));
        ASSERT_TRUE(engine.SubmitRandomFleet(PlayerSlot::Two));
        engine.Begin(battle % 2 ? PlayerSlot::Two : PlayerSlot::One);
        std::array<SmartBot, 2> bots{SmartBot(BotDifficulty::Skipper, rng), SmartBot(BotDifficulty::Rookie, rng)};
        // Some battles end by forfeit part-way.
        const int forfeitAt = battle % 7 == 3 ? 20 + battle : -1;
        for (int step = 0; step < 600 && engine.Phase() == MatchPhase::Battle; ++step) {
            const PlayerSlot side = engine.Current();
            if (step == forfeitAt) {
                engine.Forfeit(side);
            } else {
                BattleAction action = bots[static_cast<size_t>(side)].Decide(engine.BuildView(side));
                action.slot = side;
                if (!engine.Apply(action).ok)
                    engine.Apply(
                        BattleAction::Fire(side, bots[static_cast<size_t>(side)].ChooseShot(engine.BuildView(side))));
            }
            ASSERT_NO_FATAL_FAILURE(comparer.Compare(engine));
        }
    }
    EXPECT_GT(comparer.Compared(), 2000);
    EXPECT_GE(comparer.Over(), 2 * 30);
    EXPECT_EQ(comparer.Placement(), 2 * 2 * 36);
}

}  // namespace
