/*
 * Turns the live state of a battle into the picture one player is allowed to have. Capture makes
 * an empty snapshot and hands it to CaptureInto, which fills it: ships first, because their sunk
 * counts feed the alive and lost numbers, then the plain values, the grids, the hand and scans,
 * and last the events. The enemy's floating ships are held back by CaptureShips, and
 * VisibleEvent::For drops or trims the opponent's events.
 */
#include "gameplay/MatchSnapshot.h"

#include <algorithm>

#include "cards/StrikePattern.h"
#include "gameplay/BattleEngine.h"

namespace keelwright {

// What is copied before the slot test also reaches the opponent, unless the event is dropped
// below. An opponent's event that passes keeps value2 at 0 and coord2 at Coord::Invalid, since
// only the owner's branch sets them.
std::optional<VisibleEvent> VisibleEvent::For(const BattleEvent& e, PlayerSlot viewer) {
    VisibleEvent v;
    v.type = e.type;
    v.slot = e.slot;
    v.kind = e.kind;
    v.card = e.card;
    v.value = e.value;
    v.flag = e.flag;
    v.flag2 = e.flag2;
    v.mineTriggered = e.outcome.mineTriggered;
    if (e.slot == viewer) {
        v.coord = e.coord;
        v.coord2 = e.coord2;
        v.value2 = e.value2;
        return v;
    }
    // Only the opponent's events get here. A type without a case of its own falls to the default
    // and shows its cell, so a new event that must stay secret needs a case.
    switch (e.type) {
        case BattleEventType::ShotJammed:
        case BattleEventType::ScanResult:
        case BattleEventType::ShieldApplied:
        case BattleEventType::ShipShifted:
        case BattleEventType::MinePlanted:
        case BattleEventType::EnergyChanged: return std::nullopt;
        case BattleEventType::TurnStarted:
        case BattleEventType::Reinforcement: v.coord = Coord::Invalid; break;
        // The opponent still learns which card was played; only its target cell is withheld.
        case BattleEventType::CardPlayed:
            v.coord = StrikePattern::IsCinematic(e.card) ? e.coord : Coord::Invalid;
            break;
        default: v.coord = e.coord; break;
    }
    return v;
}

// Copies the ship whether it is sunk or not, so the caller decides if the viewer may see it.
VisibleShip MatchSnapshot::Visible(const Ship& ship) {
    return VisibleShip{ship.Id, ship.Def.id, ship.Origin, ship.Horizontal, ship.IsSunk(), ship.HitCount()};
}

MatchSnapshot MatchSnapshot::Capture(const BattleEngine& engine, PlayerSlot slot, float remaining,
                                     size_t previousEvent) {
    MatchSnapshot s;
    CaptureInto(s, engine, slot, remaining, previousEvent);
    return s;
}

namespace {

// The ships of a board as `out` (its strings keep their storage), the sunk ones only when asked;
// how many are sunk.
int32_t CaptureShips(std::vector<VisibleShip>& out, const Board& board, bool sunkOnly) {
    size_t n = 0;
    int32_t sunk = 0;
    for (const auto& ship : board.Ships()) {
        const int32_t hits = ship->HitCount();
        const bool isSunk = hits == ship->Size();
        sunk += isSunk ? 1 : 0;
        if (sunkOnly && !isSunk) continue;
        // Entries left from an earlier capture are overwritten in place; one is added only when
        // they run out.
        if (n == out.size()) out.emplace_back();
        VisibleShip& v = out[n++];
        v.id = ship->Id;
        v.defId.assign(ship->Def.id);
        v.origin = ship->Origin;
        v.horizontal = ship->Horizontal;
        v.sunk = isSunk;
        v.hits = hits;
    }
    // Cuts off leftovers: a list that held 3 ships and now received 2 ends with 2.
    out.resize(n);
    return sunk;
}

}  // namespace

// The snapshot may be a reused one, so a field not written here would carry its value over from
// the last capture.
void MatchSnapshot::CaptureInto(MatchSnapshot& s, const BattleEngine& engine, PlayerSlot slot, float remaining,
                                size_t previousEvent) {
    const PlayerState& me = engine.Get(slot);
    const PlayerState& them = engine.Opp(slot);
    const Board& own = me.Board;
    const Board& enemy = them.Board;
    const int32_t ownSunk = CaptureShips(s.ships, own, false);
    const int32_t enemySunk = CaptureShips(s.revealed, enemy, true);

    s.phase = engine.Phase();
    s.current = engine.Current();
    s.winner = engine.Winner() ? static_cast<int32_t>(*engine.Winner()) : -1;
    s.forfeit = engine.EndedByForfeit();
    s.fleetReady = me.FleetReady;
    s.otherReady = them.FleetReady;
    s.jammed = me.JamNextShot;
    s.smoke = me.SmokeActive;
    s.smokeCorner = me.SmokeCorner;
    s.turn = engine.Turn();
    s.size = engine.Config().boardSize;
    s.energy = me.Energy;
    s.cardsPlayed = me.CardsPlayedThisTurn;
    s.ownAlive = static_cast<int32_t>(own.Ships().size()) - ownSunk;
    s.enemyAlive = static_cast<int32_t>(enemy.Ships().size()) - enemySunk;
    s.shots = me.ShotsFired;
    s.hits = me.HitsLanded;
    s.lost = ownSunk;
    s.sunk = enemySunk;
    s.rating = -1;
    s.ratingDelta = 0;
    // An overrun clock shows as 0; the wire's reader refuses negative seconds.
    s.seconds = std::max(0.0f, remaining);
    s.missedTurns = 0;  // the client's runtime fills it in

    const int32_t n = s.size;
    const size_t cells = static_cast<size_t>(n > 0 ? n * n : 0);
    // When the board's size differs from the configured one, cells are looked up one by one, so
    // the grid is still n * n and indexed by n.
    const auto marks = [n, cells](const Board& board, std::vector<int32_t>& out) {
        out.resize(cells);
        if (board.Size() == n) return board.CopyMarks(out);
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                out[static_cast<size_t>(y * n + x)] = static_cast<int32_t>(board.MarkAt({x, y}));
    };
    marks(own, s.home);
    marks(enemy, s.target);
    // Cleared first, then mines are assigned and shields OR-ed in. A mine assigned after a shield
    // would erase it; in this order a cell with both reads 1 | 2 = 3.
    s.defenses.assign(cells, 0);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            if (own.HasMine({x, y})) s.defenses[static_cast<size_t>(y * n + x)] = DefenseMine;
    // Shields lie on ship segments: the ships mark them, rather than every cell asking for its ship.
    for (const auto& ship : own.Ships())
        for (int32_t k = 0; k < ship->Size(); ++k) {
            const Coord c = ship->CellAt(k);
            // The upper limits on c keep the index inside the n * n grid when the board is larger.
            if (ship->Shield[static_cast<size_t>(k)] && own.ShipAt(c) == ship.get() && c.x < n && c.y < n)
                s.defenses[static_cast<size_t>(c.y * n + c.x)] |= DefenseShield;
        }
    if (me.Cycle) s.hand.assign(me.Cycle->Hand().begin(), me.Cycle->Hand().end());
    else s.hand.clear();
    s.scans.assign(me.Scans.begin(), me.Scans.end());

    s.events.clear();
    // With 12 events in the history and previousEvent at 9, events 9, 10 and 11 are filtered; at
    // 12 or more the list stays empty.
    const auto& history = engine.History();
    for (size_t i = previousEvent; i < history.size(); ++i)
        if (auto visible = VisibleEvent::For(history[i], slot)) s.events.push_back(*visible);
}

}  // namespace keelwright
