/*
 * Plays the requested number of battles one after another and totals what happened in them.
 * Everything random in a battle comes from the base seed and the battle's index, so a battle can
 * be repeated with the same options. Each battle is configured, given two random fleets, begun,
 * and then driven action by action by the chooser of the side to move, while an InvariantChecker
 * watches the engine. The first failure ends the run, and the totals cover the battles completed
 * before it.
 */
#include "Simulator.h"

#include <chrono>

#include "InvariantChecker.h"
#include "cards/CardRules.h"
#include "core/EnumNames.h"

namespace keelwright::sim {

namespace {
// Works in unsigned arithmetic, where overflow wraps instead of being undefined. Base 1 with index
// 0 gives 2654435761, which becomes -1640531535 as a signed seed.
int32_t GameSeed(int32_t base, int32_t index) {
    return static_cast<int32_t>(static_cast<uint32_t>(base) * 2654435761u + static_cast<uint32_t>(index) * 40503u);
}
}  // namespace

Simulator::Simulator(SimOptions options, std::unique_ptr<SideChooser> one, std::unique_ptr<SideChooser> two)
    : _options(options), _choosers{std::move(one), std::move(two)} {}

BattleConfig Simulator::ConfigFor(int32_t index, Rng& setup) const {
    BattleConfig config;
    config.mode = _options.mode;
    config.seed = GameSeed(_options.seed, index);
    config.expandedCards = _options.expanded;
    config.turnSeconds = _options.mode == GameMode::Extreme ? GameConstants::TurnSecondsExtreme
                                                            : GameConstants::TurnSecondsClassic;
    // A few rocks in some battles, the same on both grids.
    if (setup.Chance(0.3f)) {
        // Cells are drawn independently, so the same rock can be listed twice.
        const int32_t rocks = setup.Range(1, 7);
        for (int32_t i = 0; i < rocks; ++i) config.rocks.push_back({setup.Next(10), setup.Next(10)});
    }
    if (setup.Chance(0.2f)) config.enemyFleet = FleetRules::Extended();
    // Classic battles skip these draws, so the same seed leads to different later draws in the two
    // modes.
    if (_options.mode == GameMode::Extreme) {
        // Random decks over the whole collection; clean-up makes them legal.
        for (auto* deck : {&config.deckOne, &config.deckTwo}) {
            deck->clear();
            for (int i = 0; i < 10; ++i) deck->push_back(static_cast<CardId>(setup.Next(CardRules::CardCount)));
        }
        // The second draw is made only when the first fails: 10% of battles give all cards to both
        // sides, 9% (0.9 x 0.1) to side One alone.
        if (setup.Chance(0.1f)) config.allCardsBoth = true;
        else if (setup.Chance(0.1f)) config.allCardsOne = true;
        if (setup.Chance(0.2f)) {
            config.bonusEnergyTwo = setup.Range(0, 4);
            config.penaltyEnergyOne = setup.Range(0, 3);
        }
        if (setup.Chance(0.1f)) config.startEnergy = config.MaxEnergy();
    }
    if (setup.Chance(0.2f)) config.preMinesTwo = setup.Range(1, 5);
    return config;
}

std::optional<std::string> Simulator::PlayOne(int32_t index) {
    // Two generators keep setup and play apart: an extra draw in ConfigFor does not shift the
    // choices made during the battle.
    Rng setup(GameSeed(_options.seed, index) ^ 0x5eed);
    BattleEngine engine(ConfigFor(index, setup));
    InvariantChecker checker(engine, _options.check);
    Rng choice(GameSeed(_options.seed, index) + 1);

    // The seed printed is the mixed one from GameSeed, not the --seed value. To replay game 3, use
    // the original options with --games of at least 4.
    const auto fail = [&](const std::string& what) {
        return "game " + std::to_string(index) + " (battle seed " + std::to_string(engine.Config().seed) + ") " + what;
    };

    if (setup.Chance(0.05f)) engine.Apply(BattleAction::Emote(PlayerSlot::Two, setup.Next(6)));
    for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two})
        if (!engine.SubmitRandomFleet(slot)) return fail("could not place the fleet of " + EnumText(slot));
    engine.Begin(PlayerSlot::One);
    checker.CheckNow();
    if (engine.Phase() != MatchPhase::Battle) return fail("did not begin");

    int actions = 0;
    while (engine.Phase() == MatchPhase::Battle) {
        // Counted before the action, so 20000 actions may be played and the next pass fails.
        if (++actions > MaxActionsPerBattle) return fail("did not end after " + std::to_string(MaxActionsPerBattle) + " actions");
        const PlayerSlot side = engine.Current();
        if (choice.Chance(0.02f)) {
            // A refused action must change nothing: a shot out of turn.
            const size_t before = engine.History().size();
            // The refusal is recognised by its exact text, so rewording that error in the engine
            // makes this probe fail.
            const ActionResult result = engine.Apply(BattleAction::Fire(Other(side), {choice.Next(10), choice.Next(10)}));
            if (result.ok || result.error != "Not your turn") return fail("accepted a shot out of turn");
            checker.ExpectNoEventsSince(before);
        }
        // A forfeit leaves the loop at once but still has to pass the checks below: the phase must
        // be Over and there must be a winner.
        if (choice.Chance(0.0005f)) {
            engine.Forfeit(side);
            break;
        }
        const BattleAction action = _choosers[static_cast<size_t>(side)]->Choose(engine, side, choice);
        const ActionResult result = engine.Apply(action);
        if (!result.ok)
            return fail("refused a legal " + EnumText(action.type) + " (" + EnumText(action.card) + " at " +
                        action.target.ToString() + "): " + result.error);
        // Asked after each action, so a violation is reported close to the action that caused it.
        if (checker.Violation()) return fail(*checker.Violation());
    }
    checker.CheckNow();
    if (checker.Violation()) return fail(*checker.Violation());
    if (engine.Phase() != MatchPhase::Over || !engine.Winner()) return fail("ended without a winner");

    // Reached only by battles that passed every check: if game 3 fails, the totals hold games 0 to
    // 2.
    ++_stats.games;
    _stats.turns += engine.Turn();
    _stats.events += static_cast<int64_t>(engine.History().size());
    // The event type is the index, so its values must stay below the 19 slots of eventsByType.
    for (const BattleEvent& event : engine.History()) ++_stats.eventsByType[static_cast<size_t>(event.type)];
    ++_stats.winsBySlot[static_cast<size_t>(*engine.Winner())];
    return std::nullopt;
}

std::optional<std::string> Simulator::Run() {
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> violation;
    for (int32_t i = 0; i < _options.games && !violation; ++i) violation = PlayOne(i);
    _stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return violation;
}

Json Simulator::Summary() const {
    // With no completed battle the divisor is 1, so the averages come out as 0 instead of dividing
    // by zero.
    const double games = _stats.games > 0 ? static_cast<double>(_stats.games) : 1.0;
    Json byType = Json::object();
    for (BattleEventType type : EnumValues<BattleEventType>())
        byType[std::string(EnumName(type))] = _stats.eventsByType[static_cast<size_t>(type)];
    Json summary;
    summary["games"] = _stats.games;
    summary["mode"] = EnumText(_options.mode);
    summary["expanded"] = _options.expanded;
    summary["seed"] = _options.seed;
    summary["averageTurns"] = static_cast<double>(_stats.turns) / games;
    summary["averageEvents"] = static_cast<double>(_stats.events) / games;
    summary["eventCounts"] = byType;
    summary["wins"] = {{"One", _stats.winsBySlot[0]}, {"Two", _stats.winsBySlot[1]}};
    summary["battlesPerSecond"] = _stats.seconds > 0 ? static_cast<double>(_stats.games) / _stats.seconds : 0.0;
    return summary;
}

}  // namespace keelwright::sim
