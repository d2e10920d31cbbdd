#include <gtest/gtest.h>

#include "ai/SmartBot.h"
#include "core/Rng.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/WireJson.h"
#include "network/NetMessage.h"

using namespace keelwright;

namespace {

// The texts the one-pass writers produce against the document path they replace, on the snapshots
// of whole battles played by bots: after every action, for both players, from varied cursors.
TEST(WireJsonWriter, WritesTheSameBytesAsTheDocumentOnRealSnapshots) {
    Rng rng(4242);
    int compared = 0;
    for (int battle = 0; battle < 36; ++battle) {
        BattleConfig config;
        config.mode = battle % 3 == 0 ? GameMode::Classic : GameMode::Extreme;
        config.expandedCards = battle % 4 == 1;
        config.seed = 1000 + battle;
        if (battle % 5 == 2) config.rocks = {{3, 3}, {7, 1}};
        BattleEngine engine(config);
        ASSERT_TRUE(engine.SubmitRandomFleet(PlayerSlot::One));
        ASSERT_TRUE(engine.SubmitRandomFleet(PlayerSlot::Two));
        engine.Begin(battle % 2 ? PlayerSlot::Two : PlayerSlot::One);
        std::array<SmartBot, 2> bots{SmartBot(BotDifficulty::Skipper, rng), SmartBot(BotDifficulty::Rookie, rng)};
        std::array<size_t, 2> cursor{0, 0};
        for (int step = 0; step < 600 && engine.Phase() == MatchPhase::Battle; ++step) {
            const PlayerSlot side = engine.Current();
            BattleAction action = bots[static_cast<size_t>(side)].Decide(engine.BuildView(side));
            action.slot = side;
            if (!engine.Apply(action).ok)
                engine.Apply(BattleAction::Fire(side, bots[static_cast<size_t>(side)].ChooseShot(engine.BuildView(side))));
            for (PlayerSlot viewer : {PlayerSlot::One, PlayerSlot::Two}) {
                const size_t v = static_cast<size_t>(viewer);
                // Sometimes from the start of the history, usually from the previous snapshot.
                const size_t from = rng.Chance(0.1f) ? 0 : cursor[v];
                MatchSnapshot s = MatchSnapshot::Capture(engine, viewer, rng.Range(0, 30000) / 997.0f, from);
                cursor[v] = engine.History().size();
                if (rng.Chance(0.2f)) {
                    s.rating = rng.Range(0, 5000);
                    s.ratingDelta = rng.Range(-40, 40);
                }
                const std::string document = Json(s).dump();
                ASSERT_EQ(WireJson::Text(s), document);
                const int32_t seq = rng.Range(1, 100000);
                const std::string envelope = Json(NetMessage{std::string(NetMessage::Snapshot), document, seq}).dump();
                ASSERT_EQ(NetMessage::Encode(NetMessage::Snapshot, seq, [&](JsonWriter& w) { WireJson::Write(w, s); }),
                          envelope);
                ASSERT_EQ((NetMessage{std::string(NetMessage::Snapshot), document, seq}.Encode()), envelope);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 2000);
}

}  // namespace
