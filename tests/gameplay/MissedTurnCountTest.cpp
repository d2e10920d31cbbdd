#include <gtest/gtest.h>

#include <string>

#include "cards/CardRules.h"
#include "gameplay/BattleClock.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/MissedTurnCount.h"
#include "RuntimeFixtures.h"

using namespace keelwright;
using namespace keelwright::testing;

namespace {

// A battle whose clock runs here, watched by a count that sees only slot One's snapshots and the
// actions slot One sends: after every step the count must equal the clock's own.
struct Watched {
    BattleEngine engine{ExtremeConfig(11)};
    BattleClock clock{engine};
    MissedTurnCount count{PlayerSlot::One};
    size_t cursor = 0;
    bool withEvents = true;

    void Observe() {
        const size_t from = withEvents ? cursor : engine.History().size();
        count.Observe(MatchSnapshot::Capture(engine, PlayerSlot::One, clock.Remaining(), from));
        cursor = engine.History().size();
    }
    void Send(const BattleAction& action) {
        count.Sent(action);
        clock.Apply(action);
    }
    Coord Open() const { return engine.Opp(PlayerSlot::One).Board.FireableCells().back(); }
    // Any card in hand that ends the turn or not, as asked, and that the engine takes.
    bool PlayCard(bool endsTurn) {
        const auto hand = engine.Get(PlayerSlot::One).Cycle->Hand();
        for (CardId card : std::vector<CardId>(hand.begin(), hand.end())) {
            if (CardRules::Get(card).endsTurn != endsTurn) continue;
            for (Coord target : {Coord{4, 4}, Coord{0, 0}, Coord::Invalid}) {
                const BattleAction action = BattleAction::Play(PlayerSlot::One, card, target);
                std::string reason;
                if (!engine.CanPlayCard(PlayerSlot::One, card, reason)) break;
                count.Sent(action);
                if (clock.Apply(action).ok) return true;
            }
        }
        return false;
    }
};

struct Case {
    const char* name;
    const char* turns;  // slot One's turns: T runs out, F fires, C plays a card then runs out, K plays a card
                        // that ends the turn, E emotes then runs out, L fires too late (the clock fires
                        // first, the shot is refused)
    bool withEvents;
};

class MissedTurnCountTest : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(MissedTurnCountTest, CountsAsTheClockDoes) {
    const Case& c = GetParam();
    Watched w;
    w.withEvents = c.withEvents;
    ASSERT_TRUE(w.clock.Place(PlayerSlot::One, RowsLayout(), {}));
    ASSERT_TRUE(w.clock.Place(PlayerSlot::Two, RowsLayout(), {}));
    w.Observe();
    const std::string turns = c.turns;
    for (size_t i = 0; i < turns.size(); ++i) {
        SCOPED_TRACE("turn " + std::to_string(i) + " " + turns[i]);
        ASSERT_EQ(w.engine.Current(), PlayerSlot::One);
        switch (turns[i]) {
            case 'F': w.Send(BattleAction::Fire(PlayerSlot::One, w.Open())); break;
            case 'C':
                ASSERT_TRUE(w.PlayCard(false));
                w.Observe();
                EXPECT_EQ(w.count.Count(), 0);  // acting clears the count at once
                w.clock.Tick(w.engine.Config().turnSeconds);
                break;
            case 'K': ASSERT_TRUE(w.PlayCard(true)); break;
            case 'E':
                w.Send(BattleAction::Emote(PlayerSlot::One, 1));
                w.Observe();
                w.clock.Tick(w.engine.Config().turnSeconds);
                break;
            case 'T': w.clock.Tick(w.engine.Config().turnSeconds); break;
            case 'L': {
                const BattleAction late = BattleAction::Fire(PlayerSlot::One, w.Open());
                w.count.Sent(late);
                w.clock.Tick(w.engine.Config().turnSeconds);
                EXPECT_FALSE(w.clock.Apply(late).ok);
                break;
            }
            default: FAIL() << turns[i];
        }
        w.Observe();
        EXPECT_EQ(w.count.Count(), w.clock.TimeoutsOf(PlayerSlot::One));
        if (w.engine.Phase() == MatchPhase::Over) {
            EXPECT_EQ(i + 1, turns.size()) << "the battle ended early";
            break;
        }
        // The opponent fires at once.
        ASSERT_EQ(w.engine.Current(), PlayerSlot::Two);
        ASSERT_TRUE(w.clock.Apply(BattleAction::Fire(PlayerSlot::Two, w.engine.Opp(PlayerSlot::Two).Board.FireableCells().back())).ok);
        w.Observe();
        EXPECT_EQ(w.count.Count(), w.clock.TimeoutsOf(PlayerSlot::One));
    }
}

INSTANTIATE_TEST_SUITE_P(Turns, MissedTurnCountTest,
                         ::testing::Values(Case{"TwoRunOut", "TT", true}, Case{"FiringClears", "TTF", true},
                                           Case{"FiringBetween", "TFT", true}, Case{"ACardClears", "TTCT", true},
                                           Case{"AnEmoteIsNoAction", "TEF", true},
                                           Case{"ALateShotClearsNothing", "TLF", true},
                                           Case{"ACardThatEndsTheTurnClears", "TTKTT", true},
                                           Case{"ThirdForfeits", "TTT", true},
                                           Case{"NoEventsTwoRunOut", "TT", false},
                                           Case{"NoEventsFiringClears", "TTFT", false},
                                           Case{"NoEventsACardClears", "TTCT", false},
                                           Case{"NoEventsACardThatEndsTheTurnClears", "TTKTT", false}),
                         [](const auto& info) { return std::string(info.param.name); });
