/*
 * Tests the battle simulator's tools from the command line down to single faults. Option lists go
 * through the parser, and the accepted settings drive whole runs whose JSON summaries are
 * compared. The invariant checker is given an engine and then a fault written straight into the
 * battle state, to see whether and when it reports it. The solo shooters are ranked by their
 * median shots to sink a fleet. Repeated runs use the same seed, so a differing result means that
 * something besides the seed has an influence.
 */
#include <gtest/gtest.h>

#include <map>

#include "InvariantChecker.h"
#include "RandomChooser.h"
#include "SimOptions.h"
#include "Simulator.h"
#include "SoloShots.h"

namespace keelwright::sim {
namespace {

TEST(SimOptions, ParsesAndRefuses) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{}, true},
        {{"--seed", "-5", "--mode", "classic", "--games", "3", "--expanded"}, true},
        {{"--seed=12", "--mode=extreme"}, true},
        {{"--help"}, true},
        {{"--games", "0"}, false},
        {{"--games", "12x"}, false},
        {{"--games"}, false},
        {{"--seed", "99999999999"}, false},
        {{"--mode", "arcade"}, false},
        {{"--expanded=yes"}, false},
        {{"--bots"}, false},
        {{"--check", "touched"}, true},
        {{"--check=end", "--solo", "admiral"}, true},
        {{"--check", "some"}, false},
        {{"--solo", "pirate"}, false},
        {{"--solo", "random", "--bots", "admiral,rookie"}, false},
        {{"games"}, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = ParseSimOptions(c.args, error);
        // The first case has no arguments at all, so args[0] may be read for the message only
        // after the empty check.
        EXPECT_EQ(options.has_value(), c.ok) << (c.args.empty() ? "" : c.args[0]);
        // A refusal must leave a message and a success must leave none, so the same flag decides
        // both expectations.
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
    std::string error;
    const auto options = ParseSimOptions({"--seed", "-5", "--mode", "classic", "--games", "3", "--expanded"}, error);
    ASSERT_TRUE(options);
    // The value starts with a dash like an option does, yet it must be read as the seed.
    EXPECT_EQ(options->seed, -5);
    EXPECT_EQ(options->mode, GameMode::Classic);
    EXPECT_EQ(options->games, 3);
    EXPECT_TRUE(options->expanded);
}

TEST(Simulator, CleanAndReproducible) {
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme}) {
        SimOptions options;
        options.mode = mode;
        options.expanded = mode == GameMode::Extreme;
        options.games = 40;
        options.seed = 77;
        // Each simulator gets choosers of its own, so neither run can advance the random state of
        // the other.
        Simulator first(options, MakeChooser("random"), MakeChooser("random"));
        Simulator second(options, MakeChooser("random"), MakeChooser("random"));
        EXPECT_EQ(first.Run(), std::nullopt);
        EXPECT_EQ(second.Run(), std::nullopt);
        Json a = first.Summary(), b = second.Summary();
        // This figure depends on the clock and differs between equal runs, so it is taken out
        // before the summaries are compared.
        a.erase("battlesPerSecond");
        b.erase("battlesPerSecond");
        EXPECT_EQ(a, b);
        EXPECT_EQ(a["games"], 40);
        EXPECT_EQ(a["eventCounts"]["GameOver"], 40);
    }
    // The name is valid for --solo, but there is no chooser for it: the result is null, not a
    // fallback.
    EXPECT_EQ(MakeChooser("admiral"), nullptr);
}

TEST(InvariantChecker, NamesTheFirstViolation) {
    BattleConfig config;
    config.mode = GameMode::Extreme;
    BattleEngine engine(config);
    // The checker is attached before the fleets are submitted, so it sees the history from its
    // first event and the two counts can match.
    InvariantChecker checker(engine);
    engine.SubmitRandomFleet(PlayerSlot::One);
    engine.SubmitRandomFleet(PlayerSlot::Two);
    engine.Begin();
    EXPECT_EQ(checker.Violation(), std::nullopt);
    EXPECT_EQ(checker.EventsSeen(), engine.History().size());

    // Writing the field raises no event, so nothing is checked yet. The emote that follows does
    // not touch energy, but it is the event at which the checker finds the 11, which is why the
    // message names Emote.
    engine.Get(PlayerSlot::Two).Energy = 11;
    engine.Apply(BattleAction::Emote(PlayerSlot::One, 0));
    ASSERT_TRUE(checker.Violation().has_value());
    EXPECT_NE(checker.Violation()->find("energy of Two is 11"), std::string::npos) << *checker.Violation();
    EXPECT_NE(checker.Violation()->find("(Emote)"), std::string::npos) << *checker.Violation();
}

}  // namespace
}  // namespace keelwright::sim

namespace keelwright::sim {
namespace {

TEST(InvariantChecker, LighterScopesStillCatchFaults) {
    for (CheckScope scope : {CheckScope::Touched, CheckScope::End}) {
        BattleConfig config;
        config.mode = GameMode::Extreme;
        BattleEngine engine(config);
        InvariantChecker checker(engine, scope);
        engine.SubmitRandomFleet(PlayerSlot::One);
        engine.SubmitRandomFleet(PlayerSlot::Two);
        engine.Begin();
        // Asks for the full check by hand, so a healthy battle is shown to pass it before the
        // fault is planted.
        checker.CheckNow();
        EXPECT_EQ(checker.Violation(), std::nullopt);
        // Energy is checked after every event whatever the scope.
        engine.Get(PlayerSlot::Two).Energy = 11;
        engine.Apply(BattleAction::Emote(PlayerSlot::One, 0));
        ASSERT_TRUE(checker.Violation().has_value());
        EXPECT_NE(checker.Violation()->find("energy of Two is 11"), std::string::npos) << *checker.Violation();
    }
    // A board fault the events did not name is found by the full check at the end.
    BattleConfig config;
    BattleEngine engine(config);
    InvariantChecker checker(engine, CheckScope::Touched);
    engine.SubmitRandomFleet(PlayerSlot::One);
    engine.SubmitRandomFleet(PlayerSlot::Two);
    engine.Begin();
    // Only the ship's own record of hits is changed, while the board's cell keeps its mark. The
    // two now disagree, which is the fault the full check must name.
    Ship& ship = *engine.Get(PlayerSlot::Two).Board.Ships().front();
    ship.Hit[0] = true;  // a hit no shot made, so no event names its cell
    engine.Apply(BattleAction::Emote(PlayerSlot::One, 0));
    // Under Touched the emote names no cell, so the damaged ship is not looked at and the fault
    // stays unseen until CheckNow.
    EXPECT_EQ(checker.Violation(), std::nullopt);
    checker.CheckNow();
    ASSERT_TRUE(checker.Violation().has_value());
    EXPECT_NE(checker.Violation()->find("hit segment not marked Hit"), std::string::npos) << *checker.Violation();
}

TEST(Simulator, EveryCheckScopePlaysTheSameBattles) {
    std::vector<Json> summaries;
    for (CheckScope scope : {CheckScope::All, CheckScope::Touched, CheckScope::End}) {
        SimOptions options;
        options.games = 30;
        options.seed = 5;
        options.expanded = true;
        // The scope is the only setting that differs between the three runs. A check that drew a
        // random number or changed the state would make the battles drift apart and the summaries
        // differ.
        options.check = scope;
        Simulator sim(options, MakeChooser("random"), MakeChooser("random"));
        EXPECT_EQ(sim.Run(), std::nullopt);
        Json summary = sim.Summary();
        summary.erase("battlesPerSecond");
        summaries.push_back(summary);
    }
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_EQ(summaries[0], summaries[2]);
}

TEST(SoloShots, RanksTheShootersLikeThePublishedFigures) {
    std::map<std::string, double> median;
    for (const char* shooter : {"random", "rookie", "admiral"}) {
        SimOptions options;
        options.games = 300;
        options.seed = 9;
        options.solo = shooter;
        SoloShots solo(options);
        std::string error;
        ASSERT_TRUE(solo.Run(error)) << error;
        const Json summary = solo.Summary();
        EXPECT_EQ(summary["games"], 300);
        for (int32_t shots : solo.Shots()) {
            // A fleet of 17 cells cannot be sunk in fewer shots, and 100 shots cover the whole
            // grid, so a value above 100 would mean a cell was shot twice.
            EXPECT_GE(shots, 17);  // every cell of the fleet
            EXPECT_LE(shots, 100);
        }
        EXPECT_LE(summary["medianShotsToSink"].get<double>(), summary["p90ShotsToSink"].get<double>());
        median[shooter] = summary["medianShotsToSink"].get<double>();
        // A new object with the same options must give the same shots in the same order, not just
        // the same median.
        SoloShots again(options);
        ASSERT_TRUE(again.Run(error));
        EXPECT_EQ(again.Shots(), solo.Shots());
    }
    // The limits leave room around the expected medians, while the two comparisons between
    // shooters fix their order: admiral below rookie below random.
    EXPECT_GT(median["random"], 90);  // published: 97
    EXPECT_LT(median["rookie"], median["random"]);
    EXPECT_LT(median["admiral"], median["rookie"]);
    EXPECT_LT(median["admiral"], 50);  // published: 45 for this bot, 44 for a textbook density player
}

}  // namespace
}  // namespace keelwright::sim
