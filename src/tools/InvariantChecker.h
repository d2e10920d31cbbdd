#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/Event.h"
#include "gameplay/BattleEngine.h"

namespace keelwright::sim {

// Watches one engine and checks the rules' invariants after every event it raises: no ship
// overlaps another or a rock or leaves the grid, marks agree with the ships, the mark grid never
// stores Rock, mines lie only on empty water, energy stays within 0..max, the phase never goes
// back, and History grows by exactly the raised events. The first violation is kept.
class InvariantChecker {
public:
    explicit InvariantChecker(BattleEngine& engine);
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
    void CheckBoard(const PlayerState& player);

    BattleEngine& _engine;
    Event<const BattleEvent&>::Token _token;
    size_t _eventsSeen = 0;
    MatchPhase _lastPhase = MatchPhase::Placement;
    int32_t _lastTurn = 0;
    std::optional<std::string> _violation;
};

}  // namespace keelwright::sim
