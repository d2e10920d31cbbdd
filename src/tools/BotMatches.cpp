/*
 * Runs numbered battles from one base seed and gathers their totals in _stats. Run hands each
 * index to PlayOne, which builds a fresh engine, clock and checker, lets the two bots act in turn
 * and returns a message when something goes wrong. The first message ends the run. A battle's
 * results join the totals only after its last check, while decision counts and timing grow as it
 * is played. Summary reads the totals and is meant to be called after Run.
 */
#include "BotMatches.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <numeric>

#include "InvariantChecker.h"
#include "ai/BotRoster.h"
#include "ai/SmartBot.h"
#include "core/EnumNames.h"
#include "gameplay/BattleClock.h"
#include "gameplay/BattleEngine.h"

namespace keelwright::sim {

namespace {

// The arithmetic is unsigned because it is expected to wrap, which would be undefined for signed
// integers. The index multiplier is odd, so under one base seed two different indices never give
// the same battle seed.
int32_t GameSeed(int32_t base, int32_t index) {
    return static_cast<int32_t>(static_cast<uint32_t>(base) * 2246822519u + static_cast<uint32_t>(index) * 3266489917u);
}

// Taking each character as unsigned char matters: std::tolower is undefined for negative values
// other than EOF.
std::string Lower(std::string_view name) {
    std::string s(name);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

BotMatches::BotMatches(SimOptions options)
    : _options(options), _sides(options.bots.value_or(std::array{BotDifficulty::Admiral, BotDifficulty::Rookie})) {}

// Reads nothing but the options and the index, so the configuration of a reported battle can be
// rebuilt from its number alone.
BattleConfig BotMatches::ConfigFor(int32_t index) const {
    BattleConfig config;
    config.mode = _options.mode;
    config.seed = GameSeed(_options.seed, index);
    config.expandedCards = _options.expanded;
    config.turnSeconds =
        _options.mode == GameMode::Extreme ? GameConstants::TurnSecondsExtreme : GameConstants::TurnSecondsClassic;
    // Without a fleet option, or with Standard, the fleet that BattleConfig starts with is left as
    // it is.
    if (_options.fleet.value_or(SimFleet::Standard) == SimFleet::Classic5)
        config.fleet = {FleetRules::Battleship, FleetRules::Cruiser, FleetRules::Submarine, FleetRules::Destroyer,
                        FleetRules::Patrol};
    return config;
}

// Returns nullopt for a battle played to its end, otherwise a message with the index and battle
// seed. The checker is created before the fleets are placed so that it also sees the events of
// placement, and after the engine so that it is destroyed first and can still unsubscribe.
std::optional<std::string> BotMatches::PlayOne(int32_t index) {
    BattleEngine engine(ConfigFor(index));
    BattleClock clock(engine);
    InvariantChecker checker(engine, _options.check);
    const auto fail = [&](const std::string& what) {
        return "game " + std::to_string(index) + " (battle seed " + std::to_string(engine.Config().seed) + ") " + what;
    };

    // Side s sits in slot One on even battles.
    const bool swapped = index % 2 == 1;
    // The XOR swaps 0 and 1 on odd battles: in battle 3, slot One belongs to side 1 and slot Two
    // to side 0. Bots, rngs and winsBySlot go by slot; _sides and winsBySide go by side.
    const auto sideOf = [&](PlayerSlot slot) { return static_cast<size_t>(slot) ^ (swapped ? 1u : 0u); };
    std::array<Rng, 2> rngs{Rng(engine.Config().seed ^ 0xB07), Rng(engine.Config().seed ^ 0xB08)};
    std::array<SmartBot, 2> bots{SmartBot(_sides[sideOf(PlayerSlot::One)], rngs[0]),
                                 SmartBot(_sides[sideOf(PlayerSlot::Two)], rngs[1])};

    // Fleet and deck come from the slot's own random stream in this order; changing the order
    // changes the battles a seed produces. The fleet is laid out on a separate board, and only its
    // exported layout goes to the engine through the clock.
    for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) {
        const size_t i = static_cast<size_t>(slot);
        Board draft(engine.Config().boardSize);
        draft.SetRocks(engine.Config().rocks);
        if (!draft.RandomizeFleet(engine.Config().FleetFor(slot), rngs[i], bots[i].Difficulty != BotDifficulty::Rookie))
            return fail("could not place the fleet of " + EnumText(slot));
        const auto deck = BotRoster::RandomDeck(rngs[i]);
        if (!clock.Place(slot, draft.ExportLayout(), deck)) return fail("refused the fleet of " + EnumText(slot));
    }
    // Under CheckScope::End this is the first look at the boards. A violation found here is kept
    // by the checker and reported after the first action.
    checker.CheckNow();
    if (engine.Phase() != MatchPhase::Battle) return fail("did not begin");

    int decisions = 0;
    while (engine.Phase() == MatchPhase::Battle) {
        // Guards against a battle that never finishes: decision 5000 is still played, the next one
        // fails.
        if (++decisions > MaxDecisionsPerBattle) return fail("did not end");
        const PlayerSlot side = engine.Current();
        SmartBot& bot = bots[static_cast<size_t>(side)];
        const PlayerView view = engine.BuildView(side);
        // Only Decide is timed, so decisionsPerSecond leaves out the engine, the checker and
        // replacement shots.
        const auto start = std::chrono::steady_clock::now();
        BattleAction action = bot.Decide(view);
        _stats.decideSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++_stats.decisions;
        action.slot = side;
        // Battle time advances by a fixed step, not by the time measured above, so the speed of
        // the machine does not affect the outcome.
        clock.Tick(ThinkSeconds);
        ActionResult result = clock.Apply(action);
        // A refused card does not fail the battle. It is counted and replaced by a shot chosen
        // from a newly built view; only if that is refused too does the battle fail.
        if (!result.ok && action.type == ActionType::PlayCard) {
            ++_stats.refusedDecisions;
            result = clock.Apply(BattleAction::Fire(side, bot.ChooseShot(engine.BuildView(side))));
        }
        if (!result.ok)
            return fail("refused the " + EnumText(bot.Difficulty) + " bot's " + EnumText(action.type) + " at " +
                        action.target.ToString() + ": " + result.error);
        // The checker merely records what it finds while events are raised, so it has to be asked
        // after each action.
        if (checker.Violation()) return fail(*checker.Violation());
    }
    checker.CheckNow();
    if (checker.Violation()) return fail(*checker.Violation());
    if (!engine.Winner()) return fail("ended without a winner");

    const PlayerSlot winner = *engine.Winner();
    ++_stats.games;
    ++_stats.winsBySlot[static_cast<size_t>(winner)];
    ++_stats.winsBySide[sideOf(winner)];
    // Forfeited battles are left out, because the winner's shots then do not tell how many it
    // takes to sink a fleet.
    if (!engine.EndedByForfeit()) _stats.shotsToWin.push_back(engine.Get(winner).ShotsFired);
    _stats.turns += engine.Turn();
    _stats.events += static_cast<int64_t>(engine.History().size());
    for (const BattleEvent& e : engine.History()) ++_stats.eventsByType[static_cast<size_t>(e.type)];
    // Exists is tested before the card id is used as an array index.
    for (const BattleEvent& e : engine.History())
        if (e.type == BattleEventType::CardPlayed && CardRules::Exists(e.card))
            ++_stats.cardsPlayed[static_cast<size_t>(e.card)];
    return std::nullopt;
}

// The time is set even when a violation stops the run early, so Summary can still report on the
// battles completed before it.
std::optional<std::string> BotMatches::Run() {
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> violation;
    for (int32_t i = 0; i < _options.games && !violation; ++i) violation = PlayOne(i);
    _stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return violation;
}

Json BotMatches::Summary() const {
    // With no completed battle the divisor is 1, which makes the averages 0 instead of dividing by
    // zero.
    const double games = _stats.games > 0 ? static_cast<double>(_stats.games) : 1.0;
    std::vector<int32_t> shots = _stats.shotsToWin;
    std::sort(shots.begin(), shots.end());
    double median = 0, mean = 0;
    if (!shots.empty()) {
        const size_t n = shots.size();
        // For 30, 34, 40 and 50 shots the median is (34 + 40) / 2.0 = 37; dividing by 2.0 keeps
        // halves.
        median = n % 2 ? shots[n / 2] : (shots[n / 2 - 1] + shots[n / 2]) / 2.0;
        mean = std::accumulate(shots.begin(), shots.end(), 0.0) / static_cast<double>(n);
    }
    // Holds plays per battle by both sides together, and only for cards played at least once;
    // eventCounts below lists unused types with 0 as well.
    Json cards = Json::object();
    for (const CardRule& rule : CardRules::All())
        if (_stats.cardsPlayed[static_cast<size_t>(rule.id)] > 0)
            cards[std::string(EnumName(rule.id))] =
                static_cast<double>(_stats.cardsPlayed[static_cast<size_t>(rule.id)]) / games;

    Json summary;
    summary["games"] = _stats.games;
    summary["mode"] = EnumText(_options.mode);
    summary["fleet"] = _options.fleet.value_or(SimFleet::Standard) == SimFleet::Classic5 ? "classic5" : "standard";
    summary["expanded"] = _options.expanded;
    summary["seed"] = _options.seed;
    summary["bots"] = {Lower(EnumName(_sides[0])), Lower(EnumName(_sides[1]))};
    // The suffixes keep the two keys apart when both bots have the same strength.
    summary["wins"] = {{Lower(EnumName(_sides[0])) + " (first)", _stats.winsBySide[0]},
                       {Lower(EnumName(_sides[1])) + " (second)", _stats.winsBySide[1]}};
    summary["winsBySlot"] = {{"One", _stats.winsBySlot[0]}, {"Two", _stats.winsBySlot[1]}};
    summary["medianShotsToWin"] = median;
    summary["meanShotsToWin"] = mean;
    summary["averageTurns"] = static_cast<double>(_stats.turns) / games;
    summary["averageEvents"] = static_cast<double>(_stats.events) / games;
    Json byType = Json::object();
    for (BattleEventType type : EnumValues<BattleEventType>())
        byType[std::string(EnumName(type))] = _stats.eventsByType[static_cast<size_t>(type)];
    summary["eventCounts"] = byType;
    summary["cardsPerBattle"] = cards;
    summary["refusedDecisions"] = _stats.refusedDecisions;
    summary["decisionsPerSecond"] =
        _stats.decideSeconds > 0 ? static_cast<double>(_stats.decisions) / _stats.decideSeconds : 0.0;
    summary["battlesPerSecond"] = _stats.seconds > 0 ? static_cast<double>(_stats.games) / _stats.seconds : 0.0;
    return summary;
}

}  // namespace keelwright::sim
