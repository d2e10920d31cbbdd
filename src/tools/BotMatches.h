#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SimOptions.h"
#include "core/Json.h"
#include "gameplay/BattleConfig.h"

namespace keelwright::sim {

// Totals over a run of bot-against-bot battles. Side 0 is the first strength of --bots.
struct BotMatchStats {
    int64_t games = 0;
    std::array<int64_t, 2> winsBySide{};
    std::array<int64_t, 2> winsBySlot{};
    std::vector<int32_t> shotsToWin;  // the winner's shots, one entry per battle won by sinking
    std::array<int64_t, 22> cardsPlayed{};
    int64_t turns = 0;
    int64_t events = 0;
    std::array<int64_t, 19> eventsByType{};
    int64_t decisions = 0;
    int64_t refusedDecisions = 0;  // a card the bot thought playable but the rules refused
    double decideSeconds = 0;
    double seconds = 0;
};

// Plays complete battles between two SmartBots, each deciding from its own view, through the
// battle engine and the battle clock, checking the rules' invariants after every event. Seats
// change every battle so that neither strength always moves first. Same seed, same numbers.
class BotMatches {
public:
    static constexpr int MaxDecisionsPerBattle = 5000;
    static constexpr float ThinkSeconds = 1.0f;  // clock time spent per decision

    explicit BotMatches(SimOptions options);

    std::optional<std::string> Run();
    const BotMatchStats& Stats() const { return _stats; }
    Json Summary() const;
    BattleConfig ConfigFor(int32_t index) const;

private:
    std::optional<std::string> PlayOne(int32_t index);

    SimOptions _options;
    std::array<BotDifficulty, 2> _sides;
    BotMatchStats _stats;
};

}  // namespace keelwright::sim
