/*
 * Drives the guided training battle through Place, Act and Tick and checks the step it stands on
 * and what it refuses. The classic lesson runs from deploying through a first shot and the fleet's
 * timed reply to a finishing shot; the card lesson goes from deploying through a scan to a strike.
 * A wrong move leaves the step where it was and raises one error, which the fixture collects, so
 * the refusal totals grow as a test proceeds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/CardCycle.h"
#include "match/TrainingBattle.h"

using namespace keelwright;

namespace {

// Configure has to run before the battle is built, because it rewrites the board size, the fleet
// and, for the card lesson, the seed in config. The error handler captures this, so a Lesson must
// stay where it was constructed while its battle lives.
struct Lesson {
    BattleConfig config;
    std::unique_ptr<TrainingBattle> battle;
    std::vector<std::string> errors;

    explicit Lesson(GameMode mode) {
        config.mode = mode;
        config.seed = 12345;
        config.turnSeconds = 20.0f;
        TrainingBattle::Configure(config);
        battle = std::make_unique<TrainingBattle>(config);
        battle->Error.Subscribe([this](const std::string& e) { errors.push_back(e); });
    }
    // The player's Patrol Boat in the bottom-right corner.
    static FleetLayout PlayerFleet() { return FleetLayout{{ShipPlacement{"patrol", 4, 5, true}}}; }
    size_t Refusals() const { return errors.size(); }
};

}  // namespace

TEST(TrainingBattleTest, ConfigureShrinksTheBattle) {
    Lesson classic(GameMode::Classic);
    EXPECT_EQ(classic.config.boardSize, 6);
    ASSERT_EQ(classic.config.fleet.size(), 1u);
    EXPECT_EQ(classic.config.fleet[0].id, "patrol");
    EXPECT_EQ(classic.config.FleetFor(PlayerSlot::Two).size(), 1u);
    EXPECT_EQ(classic.config.seed, 12345);  // only the card lesson searches a seed

    BattleConfig card;
    card.mode = GameMode::Extreme;
    TrainingBattle::Configure(card);
    EXPECT_EQ(card.seed, TrainingBattle::CardLessonSeed());
    // The seed is the first whose opening hand holds both lesson cards.
    const auto starter = CardRules::DefaultDeck();
    // Compares two booleans per seed: with a lesson seed of 3, seeds 1 and 2 must lack at least
    // one of the two cards and seed 3 must deal both. Each seed gets its own Rng, so one deal
    // cannot affect the next.
    for (int32_t s = 1; s <= card.seed; ++s) {
        Rng rng(s);
        const CardCycle cycle(&starter, rng, false, false);
        EXPECT_EQ(cycle.InHand(CardId::Radar) && cycle.InHand(CardId::Airstrike), s == card.seed) << s;
    }
}

TEST(TrainingBattleTest, ClassicLessonEndToEnd) {
    Lesson l(GameMode::Classic);
    TrainingBattle& b = *l.battle;
    EXPECT_EQ(b.Step(), TrainingStep::Deploy);
    EXPECT_FLOAT_EQ(b.Remaining(), 0.0f);
    EXPECT_TRUE(b.State().otherReady);
    EXPECT_EQ(b.Instruction(false), "Drag the patrol boat onto your grid, or tap Auto-place.");

    b.Act(BattleAction::Fire(PlayerSlot::One, {0, 0}));
    // Columns run from 0 to 5, so a two-cell boat lying across from column 5 would need column 6.
    b.Place(FleetLayout{{ShipPlacement{"patrol", 5, 5, true}}}, {});  // off the grid
    EXPECT_EQ(l.errors, (std::vector<std::string>{"Follow the highlighted training action.",
                                                  "Place your patrol boat or use Auto-place."}));
    b.Place(Lesson::PlayerFleet(), {});
    ASSERT_EQ(b.Step(), TrainingStep::Fire);
    EXPECT_EQ(b.Target(), (Coord{0, 0}));
    b.Place(FleetLayout{{ShipPlacement{"patrol", 0, 0, true}}}, {});  // ignored once deployed
    EXPECT_EQ(b.Engine().Get(PlayerSlot::One).Board.Ships()[0]->Origin, (Coord{4, 5}));

    for (const BattleAction& wrong : {BattleAction::Fire(PlayerSlot::One, {1, 0}),
                                      BattleAction::Play(PlayerSlot::One, CardId::Radar, {0, 0}),
                                      BattleAction::Emote(PlayerSlot::One, 0)})
        b.Act(wrong);
    // Two refusals from before deploying plus three here make 5, which also shows that the late
    // Place raised no error.
    EXPECT_EQ(l.Refusals(), 5u);
    EXPECT_EQ(b.Step(), TrainingStep::Fire);

    b.Act(BattleAction::Fire(PlayerSlot::One, {0, 0}));
    ASSERT_EQ(b.Step(), TrainingStep::Reply);
    EXPECT_EQ(b.State().TargetAt({0, 0}), Mark::Hit);
    b.Act(BattleAction::Fire(PlayerSlot::One, {1, 0}));  // not yet: the fleet replies first
    EXPECT_EQ(l.Refusals(), 6u);
    b.Tick(1.0f);
    EXPECT_EQ(b.Step(), TrainingStep::Reply);
    // The reply is due after 1.0 and by 1.3 seconds: the first tick was too short, and the two add
    // up.
    b.Tick(0.3f);
    ASSERT_EQ(b.Step(), TrainingStep::Finish);
    EXPECT_EQ(b.State().HomeAt({0, 0}), Mark::Miss);  // the reply always misses
    EXPECT_EQ(b.State().ownAlive, 1);
    EXPECT_EQ(b.Target(), (Coord{1, 0}));

    b.Act(BattleAction::Fire(PlayerSlot::One, {1, 0}));
    EXPECT_EQ(b.Step(), TrainingStep::Complete);
    EXPECT_EQ(b.State().phase, MatchPhase::Over);
    EXPECT_EQ(b.State().winner, 0);
    EXPECT_EQ(b.Instruction(false), "Tutorial complete.");
}

TEST(TrainingBattleTest, ReplyAvoidsThePlayersShip) {
    Lesson l(GameMode::Classic);
    l.battle->Place(FleetLayout{{ShipPlacement{"patrol", 0, 0, true}}}, {});
    l.battle->Act(BattleAction::Fire(PlayerSlot::One, {0, 0}));
    // The boat covers {0, 0} and {1, 0}, so the reply passes over both and lands on {2, 0}; with
    // the boat in the far corner it lands on {0, 0} instead.
    l.battle->Tick(2.0f);
    EXPECT_EQ(l.battle->State().HomeAt({2, 0}), Mark::Miss);
    EXPECT_EQ(l.battle->State().ships[0].hits, 0);
}

TEST(TrainingBattleTest, CardLessonEndToEnd) {
    Lesson l(GameMode::Extreme);
    TrainingBattle& b = *l.battle;
    EXPECT_TRUE(b.IsCardLesson());
    b.Place(Lesson::PlayerFleet(), {});
    ASSERT_EQ(b.Step(), TrainingStep::Scan);
    EXPECT_EQ(b.State().energy, 10);
    EXPECT_EQ(b.RequiredCard(), CardId::Radar);
    const auto& hand = b.State().hand;
    EXPECT_NE(std::find(hand.begin(), hand.end(), CardId::Radar), hand.end());
    EXPECT_NE(std::find(hand.begin(), hand.end(), CardId::Airstrike), hand.end());

    // One refusal for each way to go wrong here: the later card too early, the required card on
    // the wrong cell, and a shot where a card is required.
    b.Act(BattleAction::Play(PlayerSlot::One, CardId::Airstrike, {0, 0}));
    b.Act(BattleAction::Play(PlayerSlot::One, CardId::Radar, {1, 1}));
    b.Act(BattleAction::Fire(PlayerSlot::One, {0, 0}));
    EXPECT_EQ(l.Refusals(), 3u);

    b.Act(BattleAction::Play(PlayerSlot::One, CardId::Radar, {0, 0}));
    ASSERT_EQ(b.Step(), TrainingStep::Finish);
    ASSERT_EQ(b.State().scans.size(), 1u);
    EXPECT_EQ(b.State().scans[0].count, 2);
    EXPECT_EQ(b.RequiredCard(), CardId::Airstrike);
    EXPECT_EQ(b.Instruction(false), "Radar found 2 ship sections. Tap Airstrike to target their column.");
    EXPECT_EQ(b.Instruction(true), "Tap the highlighted column to launch Airstrike.");

    // The strike is judged by its column alone: x must be 0 while y is free, so {1, 0} is refused
    // and {0, 4} accepted.
    b.Act(BattleAction::Play(PlayerSlot::One, CardId::Airstrike, {1, 0}));  // wrong column
    EXPECT_EQ(l.Refusals(), 4u);
    b.Act(BattleAction::Play(PlayerSlot::One, CardId::Airstrike, {0, 4}));  // any row of column 0
    EXPECT_EQ(b.Step(), TrainingStep::Complete);
    EXPECT_EQ(b.State().winner, 0);
    EXPECT_EQ(b.State().sunk, 1);
}
