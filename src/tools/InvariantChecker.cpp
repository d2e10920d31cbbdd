/*
 * Listens to one engine's events and compares its state with the rules each time. OnEvent always
 * runs the cheap CheckState, then looks at as much of the boards as the scope asks for. Whatever
 * fails goes through Fail, which stores a message instead of throwing, so the caller has to poll
 * Violation. Once a message is stored, the state and board checks return at once.
 */
#include "InvariantChecker.h"

#include "core/EnumNames.h"

namespace keelwright::sim {

// Starting values are taken from the engine as it stands, so a checker may be attached to a battle
// that already has history. The subscription captures this, which ties it to this one object.
InvariantChecker::InvariantChecker(BattleEngine& engine, CheckScope scope)
    : _engine(engine), _scope(scope), _eventsSeen(engine.History().size()), _lastPhase(engine.Phase()), _lastTurn(engine.Turn()) {
    _token = _engine.EventRaised.Subscribe([this](const BattleEvent& event) { OnEvent(event); });
}

// Uses the engine, which must therefore outlive the checker.
InvariantChecker::~InvariantChecker() { _engine.EventRaised.Unsubscribe(_token); }

// Later failures are dropped, since they are often consequences of the first. The position given
// is the size of the history at that moment.
void InvariantChecker::Fail(std::string what) {
    if (_violation) return;
    const auto& history = _engine.History();
    std::string where = "after event #" + std::to_string(history.size());
    if (!history.empty()) where += " (" + EnumText(history.back().type) + ")";
    _violation = where + ": " + std::move(what);
}

void InvariantChecker::OnEvent(const BattleEvent& event) {
    ++_eventsSeen;
    const auto& history = _engine.History();
    // Besides the count, the raised event must be the very element stored last in the history,
    // compared by address. The engine therefore has to append an event before raising it, and
    // raise the stored one rather than a copy.
    if (history.size() != _eventsSeen || &history.back() != &event)
        Fail("history holds " + std::to_string(history.size()) + " events but " + std::to_string(_eventsSeen) +
             " were raised");
    // 0 to 18 are also the valid indices of the 19 counters in BotMatchStats::eventsByType.
    if (static_cast<int>(event.type) < 0 || static_cast<int>(event.type) > 18) Fail("event of unknown type");
    // Under Touched, events 64, 128 and so on get the full check. CheckNow includes CheckState,
    // hence the return.
    if (_scope == CheckScope::All || (_scope == CheckScope::Touched && _eventsSeen % FullEvery == 0)) {
        CheckNow();
        return;
    }
    CheckState();
    if (_scope == CheckScope::Touched) CheckTouched(event);
}

// Handles the events between two full checks. Each cell the event names is checked on both boards,
// and coordinates outside the grid are skipped.
void InvariantChecker::CheckTouched(const BattleEvent& event) {
    if (_violation) return;
    switch (event.type) {
        case BattleEventType::ShipShifted:
        case BattleEventType::MinePlanted:
        case BattleEventType::Reinforcement:
            // Moves or adds things anywhere on a board: both in full.
            for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) CheckBoard(_engine.Get(slot));
            return;
        default: break;
    }
    for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) {
        const PlayerState& p = _engine.Get(slot);
        for (Coord c : {event.coord, event.coord2})
            if (p.Board.InBounds(c) && !CheckCell(p, c)) return;
    }
}

// The caller notes the history size before trying an action and passes it here once the action was
// refused.
void InvariantChecker::ExpectNoEventsSince(size_t historySize) {
    if (_engine.History().size() != historySize) Fail("a refused action raised events");
}

void InvariantChecker::CheckNow() {
    CheckState();
    for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) CheckBoard(_engine.Get(slot));
}

void InvariantChecker::CheckState() {
    if (_violation) return;
    const MatchPhase phase = _engine.Phase();
    // Phases are compared by their enum values, so MatchPhase must keep its values in the order of
    // play. Staying in the same phase is fine.
    if (static_cast<int>(phase) < static_cast<int>(_lastPhase))
        Fail("phase went back from " + EnumText(_lastPhase) + " to " + EnumText(phase));
    _lastPhase = phase;
    if (_engine.Turn() < _lastTurn) Fail("turn counter went back");
    _lastTurn = _engine.Turn();
    // Phase Over and a winner must appear together; an event raised between setting the two would
    // count as a violation.
    if ((phase == MatchPhase::Over) != _engine.Winner().has_value())
        Fail("winner set " + std::string(_engine.Winner() ? "before" : "without") + " the end of the match");
    for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) {
        const PlayerState& p = _engine.Get(slot);
        if (p.Energy < 0 || p.Energy > _engine.MaxEnergy())
            Fail("energy of " + EnumText(slot) + " is " + std::to_string(p.Energy));
        if (!_engine.IsExtreme() && p.Energy != 0) Fail("energy in Classic mode");
        if (p.CardsPlayedThisTurn > 3) Fail("more than three cards in one turn");
    }
}

namespace {
std::string On(const PlayerState& player) { return " on the board of " + EnumText(player.Slot); }
}  // namespace

// Walks the ship segment by segment, with Hit[i] belonging to CellAt(i). For a ship of three with
// only its first segment hit, that cell must be marked Hit and the other two must not be Hit, Sunk
// or Miss. Each failing return records the message first and then yields false through the comma
// operator.
bool InvariantChecker::CheckShip(const PlayerState& player, const Ship& ship) {
    const Board& board = player.Board;
    for (int32_t i = 0; i < ship.Size(); ++i) {
        const Coord c = ship.CellAt(i);
        // Comes first so that the lookups below are made only for cells on the grid.
        if (!board.InBounds(c)) return Fail(ship.Def.id + " off the grid" + On(player)), false;
        if (board.IsRock(c)) return Fail(ship.Def.id + " on a rock at " + c.Label() + On(player)), false;
        // A cell refers to one ship at most, so where two overlap, the comparison fails for at
        // least one of them.
        if (board.ShipAt(c) != &ship) return Fail("ships overlap at " + c.Label() + On(player)), false;
        const Mark mark = board.StoredMark(c);
        const bool hit = ship.Hit[static_cast<size_t>(i)];
        if (ship.IsSunk() && mark != Mark::Sunk)
            return Fail("sunk ship not marked Sunk at " + c.Label() + On(player)), false;
        if (!ship.IsSunk() && hit && mark != Mark::Hit)
            return Fail("hit segment not marked Hit at " + c.Label() + On(player)), false;
        if (!hit && (mark == Mark::Hit || mark == Mark::Sunk || mark == Mark::Miss))
            return Fail("intact segment marked " + EnumText(mark) + " at " + c.Label() + On(player)), false;
    }
    return true;
}

// Rocks are known from IsRock alone, and the mark stored beneath one must stay Unknown. If a ship
// lies on the cell, all its segments are checked, because a single hit can change the marks of the
// whole ship.
bool InvariantChecker::CheckCell(const PlayerState& player, Coord c) {
    const Board& board = player.Board;
    const Mark stored = board.StoredMark(c);
    if (stored == Mark::Rock) return Fail("mark grid holds Rock at " + c.Label() + On(player)), false;
    if (board.IsRock(c) && stored != Mark::Unknown) return Fail("rock cell was shot at " + c.Label() + On(player)), false;
    const Ship* ship = board.ShipAt(c);
    if (board.HasMine(c) && (ship || board.IsRock(c)))
        return Fail("mine on a ship or rock at " + c.Label() + On(player)), false;
    if (!ship && (stored == Mark::Hit || stored == Mark::Sunk))
        return Fail("open water marked " + EnumText(stored) + " at " + c.Label() + On(player)), false;
    return !ship || CheckShip(player, *ship);
}

// Checks the ships first, then each cell. The cell rules are repeated here because CheckCell would
// run CheckShip again for every cell a ship covers.
void InvariantChecker::CheckBoard(const PlayerState& player) {
    if (_violation) return;
    const Board& board = player.Board;
    int32_t shipCells = 0;
    for (const auto& ship : board.Ships()) {
        if (!CheckShip(player, *ship)) return;
        shipCells += ship->Size();
    }
    int32_t occupied = 0;
    for (Coord c : _engine.AllCells()) {
        const Ship* ship = board.ShipAt(c);
        if (ship) ++occupied;
        const Mark stored = board.StoredMark(c);
        if (stored == Mark::Rock) return Fail("mark grid holds Rock at " + c.Label() + On(player));
        if (board.IsRock(c) && stored != Mark::Unknown) return Fail("rock cell was shot at " + c.Label() + On(player));
        if (board.HasMine(c) && (ship || board.IsRock(c))) return Fail("mine on a ship or rock at " + c.Label() + On(player));
        if (!ship && (stored == Mark::Hit || stored == Mark::Sunk))
            return Fail("open water marked " + EnumText(stored) + " at " + c.Label() + On(player));
    }
    // Finds cells that still refer to a ship which has moved away: a ship of 3 that left one
    // behind gives 4 occupied cells against 3 ship cells.
    if (occupied != shipCells) return Fail("occupancy does not match the ships" + On(player));
}

}  // namespace keelwright::sim
