/*
 * Turns the command line into a SimOptions and holds the help text that goes with it. Each option
 * is registered with a target inside one local SimOptions and the sentence to report when its
 * value is refused, then one Parse call fills the targets. Rules between two options are checked
 * after that, because the options may come in any order. On failure the caller gets no options at
 * all, only the error text.
 */
#include "SimOptions.h"

#include <limits>

#include "core/CommandOptions.h"

namespace keelwright::sim {

namespace {

// The match is exact, so "Admiral" or " rookie" gives nullopt, which makes --bots and --solo
// refuse the value. A new strength needs a line here and in the similar list in SoloShots.cpp.
std::optional<BotDifficulty> ParseStrength(const std::string& text) {
    if (text == "rookie") return BotDifficulty::Rookie;
    if (text == "skipper") return BotDifficulty::Skipper;
    if (text == "admiral") return BotDifficulty::Admiral;
    return std::nullopt;
}

}  // namespace

// Limits and defaults are typed out by hand: a change to the ranges in ParseSimOptions or to the
// defaults in SimOptions has to be repeated here.
std::string SimUsage() {
    return "usage: keelwright-sim [--seed N] [--mode classic|extreme] [--games N] [--expanded]\n"
           "                      [--bots A,B] [--fleet standard|classic5] [--check all|touched|end]\n"
           "                      [--solo SHOOTER] [--help]\n"
           "  Plays complete headless battles between two random players, checks the board\n"
           "  invariants after every event and prints a JSON summary.\n"
           "  --seed N        base seed (32-bit integer, default 1)\n"
           "  --mode M        classic or extreme (default extreme)\n"
           "  --games N       number of battles, 1 to 10000000 (default 100)\n"
           "  --expanded      use the expanded card set (energy cap 20)\n"
           "  --bots A,B      bot mode: two computer opponents (rookie, skipper or admiral) play\n"
           "                  through the battle clock, changing seats every battle\n"
           "  --fleet F       bot mode fleet: standard (default) or classic5 (5, 4, 3, 3, 2 cells)\n"
           "  --check C       invariant checks: all (both boards after every event, default), touched\n"
           "                  (what each event names, both boards every 64 events and at the end) or\n"
           "                  end (both boards at the start and the end only)\n"
           "  --solo S        solo mode: S (random, rookie, skipper or admiral) fires at a hidden classic\n"
           "                  fleet (5, 4, 3, 3, 2 cells) until it is sunk; reports shots to sink\n"
           "  --help          show this text\n";
}

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error) {
    SimOptions options;
    CommandOptions parser;
    parser.Flag("--help", options.help, {"-h"})
        .Flag("--expanded", options.expanded)
        .Int("--seed", options.seed, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
             "--seed needs a 32-bit integer")
        .Int("--games", options.games, 1, 10'000'000, "--games needs a whole number from 1 to 10000000")
        .Choice("--mode", options.mode, {{"classic", GameMode::Classic}, {"extreme", GameMode::Extreme}},
                "--mode needs classic or extreme")
        .Value(
            "--bots",
            [&options](const std::string& v) {
                // "admiral,rookie" has its comma at 7 and splits into "admiral" and "rookie".
                // Without a comma both parts stay empty. With a third name the second part becomes
                // "rookie,skipper", which is no strength, so the value is refused.
                const size_t comma = v.find(',');
                const auto a = comma == std::string::npos ? std::nullopt : ParseStrength(v.substr(0, comma));
                const auto b = comma == std::string::npos ? std::nullopt : ParseStrength(v.substr(comma + 1));
                if (!a || !b) return false;
                options.bots = std::array<BotDifficulty, 2>{*a, *b};
                return true;
            },
            "--bots needs two strengths, for example admiral,rookie")
        .Value(
            "--fleet",
            [&options](const std::string& v) {
                if (v != "standard" && v != "classic5") return false;
                options.fleet = v == "standard" ? SimFleet::Standard : SimFleet::Classic5;
                return true;
            },
            "--fleet needs standard or classic5")
        .Choice("--check", options.check,
                {{"all", CheckScope::All}, {"touched", CheckScope::Touched}, {"end", CheckScope::End}},
                "--check needs all, touched or end")
        .Value(
            "--solo",
            [&options](const std::string& v) {
                if (v != "random" && !ParseStrength(v)) return false;
                // Stays text because "random" has no BotDifficulty value.
                options.solo = v;
                return true;
            },
            "--solo needs random, rookie, skipper or admiral");
    if (!parser.Parse(args, error)) return std::nullopt;
    if (options.solo && options.bots) {
        error = "--solo and --bots do not go together";
        return std::nullopt;
    }
    // The fleet has no default filled in, so even an explicit "--fleet standard" without --bots is
    // noticed and refused.
    if (options.fleet && !options.bots) {
        error = "--fleet needs --bots";
        return std::nullopt;
    }
    return options;
}

}  // namespace keelwright::sim
