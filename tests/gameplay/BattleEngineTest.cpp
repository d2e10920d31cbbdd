/*
 * Plays BattleEngine through its public calls and checks both the state and the event history it
 * leaves. A usual test starts a battle with fixed fleets, notes the history's size, applies
 * actions and compares the types of the events added since, so their order matters as much as
 * their presence. PassTurn spends the current player's turn on a miss. Some tests write to a
 * player's state or fire on a Board directly, which sets up a position without adding events or
 * ending the turn. Random choices come from the configured seed, so runs can be repeated.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "../support/BattleFixture.h"
#include "cards/CardRules.h"
#include "gameplay/BattleEngine.h"

namespace keelwright {
namespace {

using namespace testing;
using enum BattleEventType;
using S = PlayerSlot;

// Flattens an event to text so that whole histories compare with ==. The ship is written by its
// id, or -1 for none, because pointers would differ between two engines playing the same battle.
std::string Describe(const BattleEvent& e) {
    std::ostringstream out;
    out << static_cast<int>(e.type) << ' ' << static_cast<int>(e.slot) << ' ' << e.coord.ToString()
        << e.coord2.ToString() << ' ' << static_cast<int>(e.kind) << ' ' << (e.ship ? e.ship->Id : -1) << ' '
        << static_cast<int>(e.card) << ' ' << e.value << ' ' << e.value2 << ' ' << e.flag << e.flag2 << ' '
        << e.outcome.mineTriggered;
    return out.str();
}

// Plays a whole battle from random fleets with actions drawn from `chooser`.
std::vector<std::string> PlayOut(int32_t seed, int32_t chooserSeed) {
    BattleConfig config = CardConfig(seed);
    config.allCardsBoth = false;
    config.startEnergy = 3;
    config.preMinesTwo = 3;
    BattleEngine engine(config);
    engine.SubmitRandomFleet(S::One);
    engine.SubmitRandomFleet(S::Two);
    engine.Begin();
    Rng chooser(chooserSeed);
    // The guard bounds the loop: a battle that never ends fails the phase check below instead of
    // hanging the test.
    for (int guard = 0; guard < 5000 && engine.Phase() == MatchPhase::Battle; ++guard) {
        const S me = engine.Current();
        std::string reason;
        bool played = false;
        for (CardId card : engine.Get(me).Cycle->Hand()) {
            // `played` comes first, so after a successful card the rest of the hand is passed over
            // without drawing from the chooser. One pass makes at most one successful play.
            if (played || !chooser.Chance(0.3f) || !engine.CanPlayCard(me, card, reason)) continue;
            // The target is any of the 100 cells and may not suit the card. A refusal leaves
            // `played` false and the next card gets its chance.
            const Coord target = engine.AllCells()[static_cast<size_t>(chooser.Next(100))];
            played = engine.Apply(BattleAction::Play(me, card, target, chooser.Next(4))).ok;
        }
        // Fires only when no card was played, at a cell that is still open. After a card that
        // keeps the turn, the same player comes round again.
        if (!played) engine.Apply(BattleAction::Fire(me, chooser.Pick(engine.Opp(me).Board.FireableCells())));
    }
    EXPECT_EQ(engine.Phase(), MatchPhase::Over);
    std::vector<std::string> history;
    for (const BattleEvent& e : engine.History()) history.push_back(Describe(e));
    return history;
}

// The third run changes only the battle's seed and keeps the chooser's, so the battle seed alone
// must alter the history. The size check makes sure there is a real battle to compare.
TEST(BattleEngine, SameSeedFleetsAndActionsReplayTheSameHistory) {
    const auto first = PlayOut(2024, 7);
    EXPECT_GT(first.size(), 50u);
    EXPECT_EQ(first, PlayOut(2024, 7));
    EXPECT_NE(first, PlayOut(2025, 7));
}

// Each case gets its own engine, is brought to the point of refusal by `prepare`, and then must
// leave the history and One's energy as they were.
TEST(BattleEngine, RefusalsChangeNothing) {
    struct Case {
        const char* expected;
        BattleConfig config;
        bool begin;
        // A plain function pointer, so the lambdas in the table cannot capture and work only on
        // the engine passed in.
        void (*prepare)(BattleEngine&);
        BattleAction action;
    };
    BattleConfig classic;
    // With allCardsBoth off the hand is a dealt one, so a card can be known to the rules and still
    // not be in hand.
    BattleConfig dealt = CardConfig();
    dealt.allCardsBoth = false;
    dealt.startEnergy = 3;
    const auto none = [](BattleEngine&) {};
    const Case cases[] = {
        {"Invalid captain", CardConfig(), true, none, BattleAction::Fire(static_cast<S>(2), {5, 5})},
        {"Match over", CardConfig(), true, [](BattleEngine& e) { e.Forfeit(S::Two); }, BattleAction::Emote(S::One, 1)},
        {"Battle not started", CardConfig(), false, none, BattleAction::Fire(S::One, {5, 5})},
        {"Not your turn", CardConfig(), true, none, BattleAction::Fire(S::Two, {5, 5})},
        {"Unknown action", CardConfig(), true, none, {static_cast<ActionType>(7), S::One, {5, 5}, CardId::Radar, 0}},
        {"Invalid target", CardConfig(), true, none, BattleAction::Fire(S::One, {10, 3})},
        {"Invalid target", CardConfig(), true, [](BattleEngine& e) { e.Get(S::Two).Board.Fire({5, 5}); },
         BattleAction::Fire(S::One, {5, 5})},
        {"Cards disabled in Classic", classic, true, none, BattleAction::Play(S::One, CardId::Radar, {5, 5})},
        {"Not your turn", CardConfig(), true, none, BattleAction::Play(S::Two, CardId::Radar, {5, 5})},
        {"Card not in hand", dealt, true, none, BattleAction::Play(S::One, CardId::Ironclad, {0, 0})},
        {"Card not in hand", CardConfig(), true, none, BattleAction::Play(S::One, static_cast<CardId>(30), {0, 0})},
        {"Not enough energy", CardConfig(), true, [](BattleEngine& e) { e.Get(S::One).Energy = 19; },
         BattleAction::Play(S::One, CardId::Armageddon, {0, 0})},
        {"Card limit reached this turn", CardConfig(), true, [](BattleEngine& e) {
             // Three Radar plays succeed because the card keeps the turn; the fourth in the same
             // turn meets the limit.
             for (int i = 0; i < 3; ++i) ASSERT_TRUE(e.Apply(BattleAction::Play(S::One, CardId::Radar, {4, 4})).ok);
         }, BattleAction::Play(S::One, CardId::Radar, {4, 4})},
        {"Pick a zone on the enemy waters", CardConfig(), true, none, BattleAction::Play(S::One, CardId::Radar, {-1, 0})},
    };
    for (const Case& c : cases) {
        BattleEngine engine(c.config);
        engine.SubmitFleet(S::One, RowsLayout());
        engine.SubmitFleet(S::Two, RowsLayout());
        if (c.begin) engine.Begin();
        c.prepare(engine);
        // Measured after `prepare`, so the events and energy spent on the setup do not count
        // against the refusal.
        const size_t events = engine.History().size();
        const int32_t energy = engine.Get(S::One).Energy;
        const ActionResult result = engine.Apply(c.action);
        EXPECT_FALSE(result.ok) << c.expected;
        EXPECT_EQ(result.error, c.expected);
        EXPECT_EQ(engine.History().size(), events) << c.expected;
        EXPECT_EQ(engine.Get(S::One).Energy, energy) << c.expected;
    }
}

TEST(BattleEngine, PlacementBeginAndEmotes) {
    BattleEngine engine(CardConfig());
    EXPECT_TRUE(engine.Apply(BattleAction::Emote(S::Two, 3)).ok);  // emotes work in placement
    ASSERT_EQ(engine.History().size(), 1u);
    EXPECT_EQ(engine.History()[0].value, 3);

    FleetLayout broken = RowsLayout();
    // Moves the second ship to row 0, which makes the layout invalid. The refused fleet must leave
    // the board empty, not half filled.
    broken.ships[1].y = 0;
    EXPECT_FALSE(engine.SubmitFleet(S::One, broken));
    EXPECT_TRUE(engine.Get(S::One).Board.Ships().empty());
    engine.Begin();  // not ready: nothing happens
    EXPECT_EQ(engine.Phase(), MatchPhase::Placement);
    EXPECT_TRUE(engine.SubmitFleet(S::One, RowsLayout()));
    EXPECT_TRUE(engine.SubmitRandomFleet(S::Two));
    EXPECT_TRUE(engine.BothReady());
    engine.Begin();
    EXPECT_EQ(engine.Phase(), MatchPhase::Battle);
    EXPECT_FALSE(engine.SubmitFleet(S::One, RowsLayout()));  // placement is over
    // Index 1 skips the emote. The submissions, accepted or refused, added no events, so the next
    // three all come from Begin.
    EXPECT_EQ(TypesSince(engine, 1), (std::vector<BattleEventType>{BattleStarted, EnergyChanged, TurnStarted}));
    EXPECT_EQ(engine.Turn(), 1);
    EXPECT_EQ(engine.Get(S::One).Cycle->Hand().size(), 22u);

    BattleEngine early(CardConfig());
    early.Forfeit(S::One);  // a forfeit can end a battle still in placement
    EXPECT_EQ(early.Phase(), MatchPhase::Over);
    EXPECT_EQ(early.Winner(), S::Two);
    EXPECT_TRUE(early.EndedByForfeit());
    // GameOver carries 1 for a forfeit; a match won by sinking the fleet carries 0.
    EXPECT_EQ(early.History().back().value, 1);
    // A forfeit after the end is ignored, so the history stays at one event and the first result
    // stands.
    early.Forfeit(S::Two);
    EXPECT_EQ(early.History().size(), 1u);
}

// The gain per turn is 2, plus a bonus for hits taken since the player's last turn that stops at
// 2. The total is also held to the maximum, 10 or 20 depending on the card set.
TEST(BattleEngine, EnergyStartsLowAndComebackBonusIsCapped) {
    BattleConfig config = CardConfig();
    config.expandedCards = false;  // cap 10
    config.startEnergy = 3;
    auto engine = StartedBattle(config);
    EXPECT_EQ(engine->Get(S::One).Energy, 3);  // 1 before the first turn, +2
    PassTurn(*engine);
    EXPECT_EQ(engine->Get(S::Two).Energy, 3);
    // TurnStarted is the last event of a turn change, so the energy gain is the one before it.
    const BattleEvent& gain = engine->History()[engine->History().size() - 2];
    EXPECT_EQ(gain.type, EnergyChanged);
    EXPECT_FALSE(gain.flag);

    // Three hits on slot One's fleet before its next turn: 2 + 2 (capped bonus).
    engine->Get(S::One).Energy = 0;
    engine->Get(S::Two).Energy = 10;
    // Three hits without the cap would give 2 + 3 = 5. One starts from 0, so its gain and its new
    // total are both 4.
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::Two, CardId::Torpedo, {1, 0})).ok);
    const BattleEvent& comeback = engine->History()[engine->History().size() - 2];
    EXPECT_EQ(comeback.type, EnergyChanged);
    EXPECT_EQ(comeback.slot, S::One);
    EXPECT_EQ(comeback.value, 4);
    EXPECT_EQ(comeback.value2, 4);
    EXPECT_TRUE(comeback.flag);
    // The hits are used up by the bonus, so they cannot be paid out again next turn.
    EXPECT_EQ(engine->Get(S::One).HitsTakenSinceTurn, 0);

    engine->Get(S::One).Energy = 9;
    // Five hits also give only 2 extra, and the total stops at 10.
    engine->Get(S::Two).HitsTakenSinceTurn = 5;
    PassTurn(*engine);
    EXPECT_EQ(engine->Get(S::Two).Energy, 10);  // capped at the maximum

    BattleConfig adjusted = CardConfig();
    adjusted.startEnergy = 3;
    // The penalty is taken from the starting 1 and held at 0 before the first turn's 2 is added,
    // so it cannot eat into that gain.
    adjusted.penaltyEnergyOne = 4;
    adjusted.bonusEnergyTwo = 30;
    auto campaign = StartedBattle(adjusted);
    EXPECT_EQ(campaign->Get(S::One).Energy, 2);   // max(0, 1 - 4) + 2
    EXPECT_EQ(campaign->Get(S::Two).Energy, 20);  // min(20, 1 + 30)

    // The default configuration plays Classic, where turns pass without any energy events.
    BattleConfig classic;
    auto pure = StartedBattle(classic);
    PassTurn(*pure);
    EXPECT_EQ(CountSince(*pure, 0, EnergyChanged), 0);
    EXPECT_EQ(pure->Get(S::Two).Energy, 0);
}

// The stun falls on One's following turn, not on the one in which it hit the mine: the flag waits
// through Two's shot and is cleared when the turn is skipped.
TEST(BattleEngine, StunMineSkipsTheShootersNextTurn) {
    auto engine = StartedBattle(CardConfig());
    PassTurn(*engine);  // One misses
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::Two, CardId::SeaMine, {9, 5})).ok);
    PassTurn(*engine);  // Two misses; One to move
    ASSERT_TRUE(engine->Apply(BattleAction::Fire(S::One, {9, 5})).ok);
    EXPECT_TRUE(engine->Get(S::One).SkipNextTurn);
    size_t from = engine->History().size();
    PassTurn(*engine);  // Two's shot; One's turn is skipped and Two goes again
    // An EnergyChanged comes before the skip as well as before the real turn, so a skipped turn
    // still goes through the energy step.
    EXPECT_EQ(TypesSince(*engine, from),
              (std::vector<BattleEventType>{ShotFired, EnergyChanged, TurnSkipped, EnergyChanged, TurnStarted}));
    EXPECT_EQ(engine->History()[from + 2].slot, S::One);
    EXPECT_EQ(engine->Current(), S::Two);
    EXPECT_FALSE(engine->Get(S::One).SkipNextTurn);
}

TEST(BattleEngine, SkipsStopAfterTwoInARow) {
    auto engine = StartedBattle(CardConfig());
    engine->Get(S::One).SkipNextTurn = true;
    engine->Get(S::Two).SkipNextTurn = true;
    // A third skip pending when the chain comes back to Two is dropped.
    engine->EventRaised.Subscribe([&](const BattleEvent& e) {
        if (e.type == TurnSkipped && e.slot == S::One) engine->Get(S::Two).SkipNextTurn = true;
    });
    const size_t from = engine->History().size();
    PassTurn(*engine);
    // Two skips, One skips, and Two then plays.
    EXPECT_EQ(TypesSince(*engine, from), (std::vector<BattleEventType>{ShotFired, EnergyChanged, TurnSkipped,
                                                                       EnergyChanged, TurnSkipped, EnergyChanged,
                                                                       TurnStarted}));
    EXPECT_EQ(engine->History()[from + 2].slot, S::Two);
    EXPECT_EQ(engine->History()[from + 4].slot, S::One);
    EXPECT_EQ(engine->Current(), S::Two);
    // The pending flag is cleared as well as ignored; left set, it would cost Two a later turn.
    EXPECT_FALSE(engine->Get(S::Two).SkipNextTurn);
}

// A jam waits on the enemy until its next ordinary shot, which may land on any open cell of the
// square around the target, including the target itself.
TEST(BattleEngine, JamDriftsOnlyTheNextNormalShot) {
    auto engine = StartedBattle(CardConfig(5));
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, CardId::Jammer, {})).ok);
    // Jams do not stack: a second one is refused while the first is pending.
    EXPECT_EQ(engine->Apply(BattleAction::Play(S::One, CardId::Jammer, {})).error, "Enemy is already jammed");
    PassTurn(*engine);
    ASSERT_TRUE(engine->Get(S::Two).JamNextShot);
    // Card-driven shots neither drift nor clear the jam.
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::Two, CardId::Radar, {0, 0})).ok);
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::Two, CardId::Torpedo, {5, 9})).ok);
    EXPECT_EQ(CountSince(*engine, 0, ShotJammed), 0);
    EXPECT_TRUE(engine->Get(S::Two).JamNextShot);
    PassTurn(*engine);

    // At the corner only (0,0) and (1,1) are still fireable inside the square.
    engine->Get(S::One).Board.Fire({1, 0});
    engine->Get(S::One).Board.Fire({0, 1});
    const size_t from = engine->History().size();
    ASSERT_TRUE(engine->Apply(BattleAction::Fire(S::Two, {0, 0})).ok);
    const BattleEvent& jam = engine->History()[from];
    ASSERT_EQ(jam.type, ShotJammed);
    EXPECT_EQ(jam.coord, Coord(0, 0));
    EXPECT_TRUE(jam.coord2 == Coord(0, 0) || jam.coord2 == Coord(1, 1));
    // The flag tells whether the shot really moved, since a drift may pick the cell that was aimed
    // at.
    EXPECT_EQ(jam.flag, jam.coord2 != Coord(0, 0));
    // The shot's own event has the cells the other way round from the jam event: coord is where it
    // landed and coord2 where it was aimed.
    EXPECT_EQ(engine->History()[from + 1].coord, jam.coord2);
    EXPECT_EQ(engine->History()[from + 1].coord2, Coord(0, 0));
    EXPECT_FALSE(engine->Get(S::Two).JamNextShot);
}

// One fires on Two's DepthMine, and the counter-shot comes back at One's board. One therefore
// loses during its own action, which still reports ok.
TEST(BattleEngine, CounterMineShotCanWinTheMatch) {
    auto engine = StartedBattle(CardConfig());
    PassTurn(*engine);
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::Two, CardId::DepthMine, {9, 5})).ok);
    PassTurn(*engine);
    // Leave slot One a single open cell: the last segment of its Patrol Boat.
    Board& own = engine->Get(S::One).Board;
    for (Coord c : engine->AllCells())
        if (c != Coord(9, 9) && own.CanFire(c)) own.Fire(c);
    // With a single open cell the random counter-shot has only one place to go, so the outcome
    // does not depend on the seed.
    ASSERT_EQ(own.FireableCells(), std::vector<Coord>{Coord(9, 9)});
    const size_t from = engine->History().size();
    ASSERT_TRUE(engine->Apply(BattleAction::Fire(S::One, {9, 5})).ok);
    EXPECT_EQ(TypesSince(*engine, from),
              (std::vector<BattleEventType>{ShotFired, MineTriggered, ShotFired, ShipSunk, GameOver}));
    const BattleEvent& counter = engine->History()[from + 2];
    // The counter-shot is recorded under the mine's owner, although One made the move.
    EXPECT_EQ(counter.slot, S::Two);
    EXPECT_TRUE(counter.flag);
    EXPECT_FALSE(counter.flag2);
    EXPECT_EQ(engine->Winner(), S::Two);
    EXPECT_EQ(engine->History().back().value, 0);
    EXPECT_EQ(engine->Apply(BattleAction::Fire(S::Two, {0, 0})).error, "Match over");
}

TEST(BattleEngine, CounterShotsDoNotChain) {
    // Slot One keeps two open cells: its Patrol Boat's last segment and its own counter mine. When the
    // counter-shot finds that mine, it triggers but does not shoot back.
    int chained = 0;
    // The seed decides which of the two open cells the counter-shot takes, so many seeds are tried
    // to meet the mine in at least one.
    for (int32_t seed = 1; seed <= 40; ++seed) {
        auto engine = StartedBattle(CardConfig(seed));
        ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, CardId::DepthMine, {9, 5})).ok);
        PassTurn(*engine);
        ASSERT_TRUE(engine->Apply(BattleAction::Play(S::Two, CardId::DepthMine, {9, 3})).ok);
        PassTurn(*engine);
        Board& own = engine->Get(S::One).Board;
        for (Coord c : engine->AllCells())
            if (c != Coord(9, 5) && c != Coord(9, 9) && own.CanFire(c)) own.Fire(c);
        ASSERT_EQ(own.FireableCells(), (std::vector<Coord>{{9, 5}, {9, 9}}));
        const size_t from = engine->History().size();
        ASSERT_TRUE(engine->Apply(BattleAction::Fire(S::One, {9, 3})).ok);
        if (engine->Phase() == MatchPhase::Over) continue;  // the counter-shot sank the Patrol Boat
        ++chained;
        // Both mines go off but there are only two shots, One's own and the counter to it. A chain
        // would add a third.
        EXPECT_EQ(CountSince(*engine, from, MineTriggered), 2);
        EXPECT_EQ(CountSince(*engine, from, ShotFired), 2);
        // A triggered mine is used up even when it does not shoot back.
        EXPECT_FALSE(own.HasMine({9, 5}));
    }
    // Without this the test would pass unnoticed if every seed had sunk the Patrol Boat.
    EXPECT_GT(chained, 0);
}

TEST(BattleEngine, WinningShotEndsTheMatchWithoutAnotherTurn) {
    auto engine = StartedBattle(CardConfig());
    Board& enemy = engine->Get(S::Two).Board;
    // Sinks the fleet down to one segment straight on the board, so the match stays open until the
    // engine itself fires the last shot.
    for (const auto& ship : enemy.Ships())
        for (Coord c : ship->Cells())
            if (c != Coord(9, 9)) enemy.Fire(c);
    const size_t from = engine->History().size();
    ASSERT_TRUE(engine->Apply(BattleAction::Fire(S::One, {9, 9})).ok);
    // Nothing follows GameOver: no energy gain and no TurnStarted for the other player.
    EXPECT_EQ(TypesSince(*engine, from), (std::vector<BattleEventType>{ShotFired, ShipSunk, GameOver}));
    EXPECT_EQ(engine->Winner(), S::One);
    EXPECT_FALSE(engine->EndedByForfeit());
    EXPECT_EQ(engine->Phase(), MatchPhase::Over);
}

TEST(BattleEngine, ViewsShowOnlyWhatAPlayerMayKnow) {
    BattleConfig config = CardConfig();
    // Applies to slot Two's fleet only. One still submits the standard six ships, while the same
    // layout is refused for Two.
    config.enemyFleet = FleetRules::Extended();
    BattleEngine engine(config);
    engine.SubmitFleet(S::One, RowsLayout());
    FleetLayout extended = RowsLayout();
    extended.ships.push_back({"gunboat", 5, 9, true});
    ASSERT_FALSE(engine.SubmitFleet(S::Two, RowsLayout()));  // the Gunboat is missing
    ASSERT_TRUE(engine.SubmitFleet(S::Two, extended));
    // Hands are not shown before the battle begins.
    EXPECT_TRUE(engine.BuildView(S::One).Hand.empty());
    engine.Begin();

    ASSERT_TRUE(engine.Apply(BattleAction::Play(S::One, CardId::Smoke, {})).ok);
    PassTurn(engine);
    ASSERT_TRUE(engine.Apply(BattleAction::Play(S::Two, CardId::PirateShip, {})).ok);
    Board& enemy = engine.Get(S::Two).Board;
    // Fired on the board directly, so the sinking shows that the view is built from the board's
    // marks and not from events.
    for (int x = 0; x < 3; ++x) enemy.Fire({x, 8});  // the enemy Destroyer sinks

    const PlayerView view = engine.BuildView(S::One);
    // A player's own board is handed out as it is; the enemy's appears only as marks, with unfired
    // cells Unknown.
    EXPECT_EQ(view.Own, &engine.Get(S::One).Board);
    EXPECT_EQ(view.Enemy.At(1, 8), Mark::Sunk);
    EXPECT_EQ(view.Enemy.At(0, 0), Mark::Unknown);
    std::vector<std::string> remaining;
    for (const ShipDef& def : view.EnemyRemaining) remaining.push_back(def.id);
    EXPECT_EQ(remaining, (std::vector<std::string>{"dreadnought", "battleship", "cruiser", "submarine", "patrol",
                                                   "gunboat", "pirate"}));
    // Six standard ships, the Gunboat and the Pirate Ship make eight; the sunk Destroyer leaves
    // seven.
    EXPECT_EQ(view.EnemyShipsAlive, 7);
    EXPECT_EQ(view.OwnShipsAlive, 6);
    EXPECT_EQ(view.MaxEnergy, 20);
    EXPECT_EQ(view.Hand.size(), 22u);

    const PlayerView theirs = engine.BuildView(S::Two);
    // Smoke played by One appears as SmokeActive in Two's view. EnemySmoked stays false there
    // because Two has played none.
    EXPECT_TRUE(theirs.SmokeActive);
    EXPECT_TRUE(theirs.SmokeCorner.IsValid());
    // The corner is kept at column 6 or less, so at least columns 6 to 9 lie from it to the edge.
    EXPECT_LE(theirs.SmokeCorner.x, 6);
    EXPECT_TRUE(theirs.PirateDeployed);
    EXPECT_FALSE(theirs.EnemySmoked);
}

}  // namespace
}  // namespace keelwright
