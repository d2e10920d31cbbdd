#include <gtest/gtest.h>

#include "InvariantChecker.h"
#include "RandomChooser.h"
#include "SimOptions.h"
#include "Simulator.h"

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
        {{"games"}, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = ParseSimOptions(c.args, error);
        EXPECT_EQ(options.has_value(), c.ok) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
    std::string error;
    const auto options = ParseSimOptions({"--seed", "-5", "--mode", "classic", "--games", "3", "--expanded"}, error);
    ASSERT_TRUE(options);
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
        Simulator first(options, MakeChooser("random"), MakeChooser("random"));
        Simulator second(options, MakeChooser("random"), MakeChooser("random"));
        EXPECT_EQ(first.Run(), std::nullopt);
        EXPECT_EQ(second.Run(), std::nullopt);
        Json a = first.Summary(), b = second.Summary();
        a.erase("battlesPerSecond");
        b.erase("battlesPerSecond");
        EXPECT_EQ(a, b);
        EXPECT_EQ(a["games"], 40);
        EXPECT_EQ(a["eventCounts"]["GameOver"], 40);
    }
    EXPECT_EQ(MakeChooser("admiral"), nullptr);
}

TEST(InvariantChecker, NamesTheFirstViolation) {
    BattleConfig config;
    config.mode = GameMode::Extreme;
    BattleEngine engine(config);
    InvariantChecker checker(engine);
    engine.SubmitRandomFleet(PlayerSlot::One);
    engine.SubmitRandomFleet(PlayerSlot::Two);
    engine.Begin();
    EXPECT_EQ(checker.Violation(), std::nullopt);
    EXPECT_EQ(checker.EventsSeen(), engine.History().size());

    engine.Get(PlayerSlot::Two).Energy = 11;
    engine.Apply(BattleAction::Emote(PlayerSlot::One, 0));
    ASSERT_TRUE(checker.Violation().has_value());
    EXPECT_NE(checker.Violation()->find("energy of Two is 11"), std::string::npos) << *checker.Violation();
    EXPECT_NE(checker.Violation()->find("(Emote)"), std::string::npos) << *checker.Violation();
}

}  // namespace
}  // namespace keelwright::sim
