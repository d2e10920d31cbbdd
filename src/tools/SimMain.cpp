// keelwright-sim: plays complete headless battles between two random players (or two bots) and
// checks the rules' invariants, or measures one shooter alone against a hidden fleet (--solo). Exit codes: 0 clean, 1 invariant violation, 2 bad usage.
#include <iostream>
#include <string>
#include <vector>

#include "BotMatches.h"
#include "RandomChooser.h"
#include "SimOptions.h"
#include "Simulator.h"
#include "SoloShots.h"

int main(int argc, char** argv) {
    using namespace keelwright::sim;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseSimOptions(args, error);
    if (!options) {
        std::cerr << "keelwright-sim: " << error << "\n" << SimUsage();
        return 2;
    }
    if (options->help) {
        std::cout << SimUsage();
        return 0;
    }
    if (options->solo) {
        SoloShots solo(*options);
        if (!solo.Run(error)) {
            std::cerr << "keelwright-sim: " << error << "\n";
            return 1;
        }
        std::cout << solo.Summary().dump(2) << std::endl;
        return 0;
    }
    if (options->bots) {
        BotMatches matches(*options);
        const auto violation = matches.Run();
        std::cout << matches.Summary().dump(2) << std::endl;
        if (violation) {
            std::cerr << "keelwright-sim: invariant violated: " << *violation << "\n";
            return 1;
        }
        return 0;
    }
    Simulator simulator(*options, MakeChooser("random"), MakeChooser("random"));
    const auto violation = simulator.Run();
    std::cout << simulator.Summary().dump(2) << std::endl;
    if (violation) {
        std::cerr << "keelwright-sim: invariant violated: " << *violation << "\n";
        return 1;
    }
    return 0;
}
