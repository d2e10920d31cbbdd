#include "SimOptions.h"

#include <charconv>
#include <limits>

namespace keelwright::sim {

namespace {

bool ParseInt(const std::string& text, int64_t low, int64_t high, int32_t& out) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || value < low || value > high) return false;
    out = static_cast<int32_t>(value);
    return true;
}

std::optional<BotDifficulty> ParseStrength(const std::string& text) {
    if (text == "rookie") return BotDifficulty::Rookie;
    if (text == "skipper") return BotDifficulty::Skipper;
    if (text == "admiral") return BotDifficulty::Admiral;
    return std::nullopt;
}

}  // namespace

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
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--expanded") {
            if (inlineValue) {
                error = "--expanded takes no value";
                return std::nullopt;
            }
            options.expanded = true;
        } else if (name == "--seed") {
            const auto v = value();
            if (!v || !ParseInt(*v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                options.seed)) {
                error = "--seed needs a 32-bit integer";
                return std::nullopt;
            }
        } else if (name == "--games") {
            const auto v = value();
            if (!v || !ParseInt(*v, 1, 10'000'000, options.games)) {
                error = "--games needs a whole number from 1 to 10000000";
                return std::nullopt;
            }
        } else if (name == "--mode") {
            const auto v = value();
            if (v && *v == "classic") {
                options.mode = GameMode::Classic;
            } else if (v && *v == "extreme") {
                options.mode = GameMode::Extreme;
            } else {
                error = "--mode needs classic or extreme";
                return std::nullopt;
            }
        } else if (name == "--bots") {
            const auto v = value();
            const size_t comma = v ? v->find(',') : std::string::npos;
            const auto a = comma == std::string::npos ? std::nullopt : ParseStrength(v->substr(0, comma));
            const auto b = comma == std::string::npos ? std::nullopt : ParseStrength(v->substr(comma + 1));
            if (!a || !b) {
                error = "--bots needs two strengths, for example admiral,rookie";
                return std::nullopt;
            }
            options.bots = std::array<BotDifficulty, 2>{*a, *b};
        } else if (name == "--fleet") {
            const auto v = value();
            if (v && *v == "standard") {
                options.fleet = SimFleet::Standard;
            } else if (v && *v == "classic5") {
                options.fleet = SimFleet::Classic5;
            } else {
                error = "--fleet needs standard or classic5";
                return std::nullopt;
            }
        } else if (name == "--check") {
            const auto v = value();
            if (v && *v == "all") {
                options.check = CheckScope::All;
            } else if (v && *v == "touched") {
                options.check = CheckScope::Touched;
            } else if (v && *v == "end") {
                options.check = CheckScope::End;
            } else {
                error = "--check needs all, touched or end";
                return std::nullopt;
            }
        } else if (name == "--solo") {
            const auto v = value();
            if (!v || (*v != "random" && !ParseStrength(*v))) {
                error = "--solo needs random, rookie, skipper or admiral";
                return std::nullopt;
            }
            options.solo = *v;
        } else {
            error = "unknown option '" + args[i] + "'";
            return std::nullopt;
        }
    }
    if (options.solo && options.bots) {
        error = "--solo and --bots do not go together";
        return std::nullopt;
    }
    if (options.fleet && !options.bots) {
        error = "--fleet needs --bots";
        return std::nullopt;
    }
    return options;
}

}  // namespace keelwright::sim
