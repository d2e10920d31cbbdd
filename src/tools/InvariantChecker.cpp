#include "InvariantChecker.h"

#include "core/EnumNames.h"

namespace keelwright::sim {

InvariantChecker::InvariantChecker(BattleEngine& engine)
    : _engine(engine), _eventsSeen(engine.History().size()), _lastPhase(engine.Phase()), _lastTurn(engine.Turn()) {
    _token = _engine.EventRaised.Subscribe([this](const BattleEvent& event) { OnEvent(event); });
}

InvariantChecker::~InvariantChecker() { _engine.EventRaised.Unsubscribe(_token); }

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
    if (history.size() != _eventsSeen || &history.back() != &event)
        Fail("history holds " + std::to_string(history.size()) + " events but " + std::to_string(_eventsSeen) +
             " were raised");
    if (static_cast<int>(event.type) < 0 || static_cast<int>(event.type) > 18) Fail("event of unknown type");
    CheckNow();
}

void InvariantChecker::ExpectNoEventsSince(size_t historySize) {
    if (_engine.History().size() != historySize) Fail("a refused action raised events");
}

void InvariantChecker::CheckNow() {
    if (_violation) return;
    const MatchPhase phase = _engine.Phase();
    if (static_cast<int>(phase) < static_cast<int>(_lastPhase))
        Fail("phase went back from " + EnumText(_lastPhase) + " to " + EnumText(phase));
    _lastPhase = phase;
    if (_engine.Turn() < _lastTurn) Fail("turn counter went back");
    _lastTurn = _engine.Turn();
    if ((phase == MatchPhase::Over) != _engine.Winner().has_value())
        Fail("winner set " + std::string(_engine.Winner() ? "before" : "without") + " the end of the match");
    for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) {
        const PlayerState& p = _engine.Get(slot);
        if (p.Energy < 0 || p.Energy > _engine.MaxEnergy())
            Fail("energy of " + EnumText(slot) + " is " + std::to_string(p.Energy));
        if (!_engine.IsExtreme() && p.Energy != 0) Fail("energy in Classic mode");
        if (p.CardsPlayedThisTurn > 3) Fail("more than three cards in one turn");
        CheckBoard(p);
    }
}

void InvariantChecker::CheckBoard(const PlayerState& player) {
    const Board& board = player.Board;
    const std::string who = " on the board of " + EnumText(player.Slot);
    int32_t shipCells = 0;
    for (const auto& ship : board.Ships()) {
        for (int32_t i = 0; i < ship->Size(); ++i) {
            const Coord c = ship->CellAt(i);
            ++shipCells;
            if (!board.InBounds(c)) return Fail(ship->Def.id + " off the grid" + who);
            if (board.IsRock(c)) return Fail(ship->Def.id + " on a rock at " + c.Label() + who);
            if (board.ShipAt(c) != ship.get()) return Fail("ships overlap at " + c.Label() + who);
            const Mark mark = board.StoredMark(c);
            const bool hit = ship->Hit[static_cast<size_t>(i)];
            if (ship->IsSunk() && mark != Mark::Sunk) return Fail("sunk ship not marked Sunk at " + c.Label() + who);
            if (!ship->IsSunk() && hit && mark != Mark::Hit) return Fail("hit segment not marked Hit at " + c.Label() + who);
            if (!hit && (mark == Mark::Hit || mark == Mark::Sunk || mark == Mark::Miss))
                return Fail("intact segment marked " + EnumText(mark) + " at " + c.Label() + who);
        }
    }
    int32_t occupied = 0;
    for (Coord c : _engine.AllCells()) {
        const Mark stored = board.StoredMark(c);
        if (stored == Mark::Rock) return Fail("mark grid holds Rock at " + c.Label() + who);
        if (board.IsRock(c) && stored != Mark::Unknown) return Fail("rock cell was shot at " + c.Label() + who);
        const Ship* ship = board.ShipAt(c);
        if (ship) ++occupied;
        if (board.HasMine(c) && (ship || board.IsRock(c))) return Fail("mine on a ship or rock at " + c.Label() + who);
        if (!ship && (stored == Mark::Hit || stored == Mark::Sunk))
            return Fail("open water marked " + EnumText(stored) + " at " + c.Label() + who);
    }
    if (occupied != shipCells) return Fail("occupancy does not match the ships" + who);
}

}  // namespace keelwright::sim
