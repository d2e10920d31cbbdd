/*
 * Measures how many shots one shooter needs to sink a hidden fleet, over many games. Run places a
 * fresh fleet for each game, lets either a bot or a plain random draw pick cells until all ships
 * are sunk, and stores one shot count per game. Summary then derives median, mean and 90th
 * percentile from those counts, so it is meant to follow a successful Run. The bot gets its
 * knowledge through ViewOf, which is rebuilt before each shot.
 */
#include "SoloShots.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <optional>

#include "ai/SmartBot.h"
#include "core/Rng.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"
#include "gameplay/PlayerView.h"

namespace keelwright::sim {

namespace {

// "random" gives nullopt as an unknown name does, so Run has to tell the two apart.
std::optional<BotDifficulty> Strength(const std::string& name) {
    if (name == "rookie") return BotDifficulty::Rookie;
    if (name == "skipper") return BotDifficulty::Skipper;
    if (name == "admiral") return BotDifficulty::Admiral;
    return std::nullopt;
}

// Used both to place the hidden fleet and to list the ships still afloat. The two must be the same
// list, because sunk ships are matched by id.
const std::vector<ShipDef>& ClassicFleet() {
    static const std::vector<ShipDef> fleet{FleetRules::Battleship, FleetRules::Cruiser, FleetRules::Submarine,
                                            FleetRules::Destroyer, FleetRules::Patrol};
    return fleet;
}

// What the shooter may know of the hidden board: its marks and the ships still afloat.
PlayerView ViewOf(const Board& target, const Board& own, int32_t turn) {
    PlayerView v;
    v.Slot = PlayerSlot::One;
    v.Mode = GameMode::Classic;
    v.BoardSize = target.Size();
    v.Turn = turn;
    v.Own = &own;
    // Static because the view keeps only a pointer to it and is used after this function returns.
    // Own is a pointer too, so the caller's board must outlive the view.
    static const std::vector<ScanRecord> noScans;  // a lone shooter plays no cards
    v.Scans = &noScans;
    v.Enemy = target.CopyMarks();
    v.EnemyRemaining = ClassicFleet();
    // Removes one entry for each sunk ship: with one of the five sunk, four remain in the view.
    for (const ShipDef& sunk : target.SunkDefs()) {
        const auto it = std::find_if(v.EnemyRemaining.begin(), v.EnemyRemaining.end(),
                                     [&](const ShipDef& d) { return d.id == sunk.id; });
        if (it != v.EnemyRemaining.end()) v.EnemyRemaining.erase(it);
    }
    v.EnemyShipsAlive = static_cast<int32_t>(v.EnemyRemaining.size());
    v.OwnShipsAlive = static_cast<int32_t>(own.Ships().size());
    return v;
}

double Percentile(const std::vector<int32_t>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

SoloShots::SoloShots(SimOptions options) : _options(std::move(options)) {}

bool SoloShots::Run(std::string& error) {
    const std::string shooter = _options.solo.value_or("random");
    const auto strength = Strength(shooter);
    if (!strength && shooter != "random") {
        error = "unknown shooter " + shooter;
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const Board own(10);
    for (int32_t game = 0; game < _options.games; ++game) {
        // The fleet takes the first draws from this generator, so with the same seed each shooter
        // faces the same hidden fleets.
        Rng rng(static_cast<int32_t>(static_cast<uint32_t>(_options.seed) * 2654435761u + static_cast<uint32_t>(game)));
        Board target(10);
        if (!target.RandomizeFleet(ClassicFleet(), rng, false)) {
            error = "game " + std::to_string(game) + ": could not place the fleet";
            return false;
        }
        // A new bot for each game, so nothing it remembers carries over. It stays empty for the
        // random shooter.
        std::optional<SmartBot> bot;
        if (strength) bot.emplace(*strength, rng);
        int32_t shots = 0;
        while (!target.AllSunk()) {
            // Tested before firing: on the 10 x 10 grid 100 shots are allowed and a 101st is an
            // error, which keeps a fleet that never sinks from looping forever.
            if (shots >= target.Size() * target.Size()) {
                error = "game " + std::to_string(game) + ": the fleet still floats after every cell was shot";
                return false;
            }
            Coord cell = Coord::Invalid;
            if (bot) {
                cell = bot->ChooseShot(ViewOf(target, own, shots));
            } else {
                const auto open = target.FireableCells();
                cell = open[static_cast<size_t>(rng.Next(static_cast<int32_t>(open.size())))];
            }
            if (!target.CanFire(cell)) {
                error = "game " + std::to_string(game) + ": " + shooter + " chose a cell it may not fire at";
                return false;
            }
            target.Fire(cell);
            ++shots;
        }
        _shots.push_back(shots);
    }
    _seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

Json SoloShots::Summary() const {
    // Sorts a copy, so Shots() stays in game order.
    std::vector<int32_t> sorted = _shots;
    std::sort(sorted.begin(), sorted.end());
    const double n = sorted.empty() ? 1.0 : static_cast<double>(sorted.size());
    const size_t half = sorted.size() / 2;
    double median = 0;
    // For 40, 44, 50, 60 half is 2 and the median is (44 + 50) / 2 = 47. For three entries half is
    // 1, the middle one.
    if (!sorted.empty()) median = sorted.size() % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2.0;
    Json summary;
    summary["games"] = _shots.size();
    summary["shooter"] = _options.solo.value_or("random");
    summary["fleet"] = "classic5";
    summary["seed"] = _options.seed;
    summary["medianShotsToSink"] = median;
    summary["meanShotsToSink"] = std::accumulate(sorted.begin(), sorted.end(), 0.0) / n;
    summary["p90ShotsToSink"] = Percentile(sorted, 90);
    summary["gamesPerSecond"] = _seconds > 0 ? static_cast<double>(_shots.size()) / _seconds : 0.0;
    return summary;
}

}  // namespace keelwright::sim
