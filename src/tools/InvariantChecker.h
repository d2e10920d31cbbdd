#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/Event.h"
#include "gameplay/BattleEngine.h"

namespace keelwright::sim {

// How much the checker looks at after each event.
enum class CheckScope : int32_t {
    All = 0,      // both boards in full after every event
    Touched = 1,  // the cells and ships an event names, the whole boards every FullEvery events
    End = 2,      // the whole boards only when asked (CheckNow: at the start and the end)
};

// Watches one engine and checks the rules' invariants after every event it raises: no ship
// overlaps another or a rock or leaves the grid, marks agree with the ships, the mark grid never
// stores Rock, mines lie only on empty water, energy stays within 0..max, the phase never goes
// back, and History grows by exactly the raised events. The first violation is kept. The phase,
// turn, energy and history checks run after every event whatever the scope.
class InvariantChecker {
public:
    static constexpr size_t FullEvery = 64;

    explicit InvariantChecker(BattleEngine& engine, CheckScope scope = CheckScope::All);
    ~InvariantChecker();
    InvariantChecker(const InvariantChecker&) = delete;
    InvariantChecker& operator=(const InvariantChecker&) = delete;

    // Checks the engine as it stands (also called after every event).
    void CheckNow();
    // Notes that a refused action must not have raised anything.
    void ExpectNoEventsSince(size_t historySize);

    const std::optional<std::string>& Violation() const { return _violation; }
    size_t EventsSeen() const { return _eventsSeen; }

private:
    void OnEvent(const BattleEvent& event);
    void Fail(std::string what);
    void CheckState();
    void CheckBoard(const PlayerState& player);
    void CheckTouched(const BattleEvent& event);
    // One cell's marks, rocks and mines, and the ship on it; false after a violation.
    bool CheckCell(const PlayerState& player, Coord c);
    bool CheckShip(const PlayerState& player, const Ship& ship);

    BattleEngine& _engine;
    CheckScope _scope;
    Event<const BattleEvent&>::Token _token;
    size_t _eventsSeen = 0;
    MatchPhase _lastPhase = MatchPhase::Placement;
    int32_t _lastTurn = 0;
    std::optional<std::string> _violation;
};

}  // namespace keelwright::sim
