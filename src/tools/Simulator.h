#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "SideChooser.h"
#include "SimOptions.h"
#include "core/Json.h"
#include "gameplay/BattleConfig.h"

namespace keelwright::sim {

// Totals over a run of battles.
struct SimStats {
    int64_t games = 0;
    int64_t turns = 0;
    int64_t events = 0;
    std::array<int64_t, 19> eventsByType{};
    std::array<int64_t, 2> winsBySlot{};
    double seconds = 0;
};

// Plays complete battles headless between two choosers, checking invariants after every event.
class Simulator {
public:
    // An action budget per battle; a battle still running after it is reported as a violation.
    static constexpr int MaxActionsPerBattle = 20000;

    Simulator(SimOptions options, std::unique_ptr<SideChooser> one, std::unique_ptr<SideChooser> two);

    // Plays every game; stops at the first violation and returns its description.
    std::optional<std::string> Run();
    const SimStats& Stats() const { return _stats; }
    Json Summary() const;

    // The configuration of game `index`, varied from its seed (decks, rocks, fleets, campaign extras).
    BattleConfig ConfigFor(int32_t index, Rng& setup) const;

private:
    std::optional<std::string> PlayOne(int32_t index);

    SimOptions _options;
    std::array<std::unique_ptr<SideChooser>, 2> _choosers;
    SimStats _stats;
};

}  // namespace keelwright::sim
