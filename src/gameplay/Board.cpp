/*
 * Keeps the fleet, marks, rocks and mines of one grid in flat arrays indexed row by row, and
 * changes them as ships are placed and shots land. One list owns the ships while the occupancy
 * array holds plain pointers to them, so a move clears the old cells, changes the origin and then
 * fills the new cells. Placing, shielding, repairing, mining and shifting each run their Can check
 * before changing anything, but Fire checks only the bounds. Rocks must be set before a fleet is
 * placed, since placement tests against them.
 */
#include "gameplay/Board.h"

#include <algorithm>
#include <map>
#include <string>

#include "gameplay/FleetRules.h"

namespace keelwright {

namespace {
// An attempt is one whole fleet and a try is one random position for one ship, so six ships cost
// at most 300 x 6 x 250 = 450,000 positions.
constexpr int kRandomAttempts = 300;
constexpr int kSpreadAttempts = 150;
constexpr int kTriesPerShip = 250;
}  // namespace

// A negative size becomes 0, a grid on which InBounds fails for every cell. _size is declared
// first in the class, so it is set before the arrays sized from it.
Board::Board(int32_t size)
    : _size(std::max(0, size)),
      _occupancy(static_cast<size_t>(_size * _size), nullptr),
      _marks(static_cast<size_t>(_size * _size), Mark::Unknown),
      _rocks(static_cast<size_t>(_size * _size), 0),
      _mines(static_cast<size_t>(_size * _size), MineKind::None) {}

// The occupancy array starts out null because the other board's pointers lead to its own ships;
// Occupy fills it with the duplicates. _nextId carries over so that ships added to the copy
// continue the numbering.
Board::Board(const Board& other)
    : _size(other._size),
      _occupancy(other._occupancy.size(), nullptr),
      _marks(other._marks),
      _rocks(other._rocks),
      _mines(other._mines),
      _nextId(other._nextId) {
    _ships.reserve(other._ships.size());
    for (const auto& ship : other._ships) {
        _ships.push_back(std::make_unique<Ship>(*ship));
        Occupy(*_ships.back());
    }
}

Board& Board::operator=(const Board& other) {
    // Builds the whole copy before moving it in, so an exception while copying leaves this board
    // as it was. The ships held before are destroyed.
    if (this != &other) *this = Board(other);
    return *this;
}

bool Board::IsShielded(Coord c) const {
    const Ship* ship = ShipAt(c);
    if (!ship) return false;
    const int32_t i = ship->IndexOf(c);
    return i >= 0 && ship->Shield[static_cast<size_t>(i)];
}

bool Board::CanFire(Coord c) const {
    if (!InBounds(c) || _rocks[Index(c)]) return false;
    const Mark mark = _marks[Index(c)];
    // Blocked stays open to fire because the shield took that shot and the segment below is still
    // unhit. Miss, Hit and Sunk close the cell.
    return mark == Mark::Unknown || mark == Mark::Blocked;
}

bool Board::AllSunk() const {
    // all_of is true for an empty range, so without this test a board with no ships would count as
    // defeated.
    if (_ships.empty()) return false;
    return std::all_of(_ships.begin(), _ships.end(), [](const auto& s) { return s->IsSunk(); });
}

int32_t Board::ShipsSunkCount() const {
    return static_cast<int32_t>(std::count_if(_ships.begin(), _ships.end(), [](const auto& s) { return s->IsSunk(); }));
}

int32_t Board::RemainingSegments() const {
    int32_t total = 0;
    for (const auto& ship : _ships) total += ship->Size() - ship->HitCount();
    return total;
}

std::vector<ShipDef> Board::SunkDefs() const {
    std::vector<ShipDef> defs;
    for (const auto& ship : _ships)
        if (ship->IsSunk()) defs.push_back(ship->Def);
    return defs;
}

MarkGrid Board::CopyMarks() const {
    MarkGrid grid(_size);
    // Rock is laid over the marks only in the copy, which keeps the stored marks free of it.
    for (size_t i = 0; i < grid.Cells.size(); ++i) grid.Cells[i] = _rocks[i] ? Mark::Rock : _marks[i];
    return grid;
}

void Board::CopyMarks(std::span<int32_t> out) const {
    // Stops at the shorter of the two ranges: a short span gets the first cells only, and a longer
    // one keeps its tail unchanged.
    for (size_t i = 0; i < out.size() && i < _marks.size(); ++i)
        out[i] = static_cast<int32_t>(_rocks[i] ? Mark::Rock : _marks[i]);
}

std::vector<Coord> Board::Rocks() const {
    std::vector<Coord> cells;
    for (int32_t y = 0; y < _size; ++y)
        for (int32_t x = 0; x < _size; ++x)
            if (_rocks[Index({x, y})]) cells.push_back({x, y});
    return cells;
}

std::vector<Coord> Board::FireableCells() const {
    std::vector<Coord> cells;
    cells.reserve(_marks.size());
    for (int32_t y = 0; y < _size; ++y)
        for (int32_t x = 0; x < _size; ++x)
            if (CanFire({x, y})) cells.push_back({x, y});
    return cells;
}

void Board::SetRocks(const std::vector<Coord>& rocks) {
    // The new list replaces the old rocks instead of adding to them. Ships and mines are not
    // checked here, so the given cells must be free of both.
    std::fill(_rocks.begin(), _rocks.end(), 0);
    for (Coord c : rocks)
        if (InBounds(c)) _rocks[Index(c)] = 1;
}

bool Board::CanPlace(const ShipDef& def, Coord origin, bool horizontal, const Ship* ignore) const {
    if (def.size <= 0) return false;
    const Coord step = horizontal ? Coord{1, 0} : Coord{0, 1};
    Coord c = origin;
    for (int32_t i = 0; i < def.size; ++i, c = c + step) {
        // The bounds test must come before any indexing. On a 10-wide grid {10, 2} has index 30,
        // which is really cell {0, 3}, so a ship running off the right edge would otherwise be
        // tested against the next row.
        if (!InBounds(c) || _rocks[Index(c)]) return false;
        const Ship* there = _occupancy[Index(c)];
        if (there && there != ignore) return false;
    }
    return true;
}

void Board::Occupy(Ship& ship) {
    // No bounds test here: callers must have checked the position first.
    for (int32_t i = 0; i < ship.Size(); ++i) _occupancy[Index(ship.CellAt(i))] = &ship;
}

void Board::Vacate(const Ship& ship) {
    for (int32_t i = 0; i < ship.Size(); ++i) {
        const Coord c = ship.CellAt(i);
        // Clears only cells that still point at this ship, so a ship from another board changes
        // nothing.
        if (InBounds(c) && _occupancy[Index(c)] == &ship) _occupancy[Index(c)] = nullptr;
    }
}

Ship* Board::FindOwned(const Ship& ship) {
    // Compares addresses, not ids, so the matching ship of a copied board is refused.
    for (auto& owned : _ships)
        if (owned.get() == &ship) return owned.get();
    return nullptr;
}

Ship* Board::PlaceShip(const ShipDef& def, Coord origin, bool horizontal) {
    if (!CanPlace(def, origin, horizontal)) return nullptr;
    // The list may reallocate as it grows, but that moves only the owning pointers; the ships stay
    // put and the occupancy entries remain valid.
    _ships.push_back(std::make_unique<Ship>(_nextId++, def, origin, horizontal));
    Ship& ship = *_ships.back();
    Occupy(ship);
    return &ship;
}

bool Board::RelocateShip(Ship& ship, Coord origin, bool horizontal) {
    if (!FindOwned(ship) || !CanPlace(ship.Def, origin, horizontal, &ship)) return false;
    // Must run while Origin and Horizontal still describe the old cells; afterwards those cells
    // would keep pointing at the ship.
    Vacate(ship);
    ship.Origin = origin;
    ship.Horizontal = horizontal;
    Occupy(ship);
    return true;
}

void Board::RemoveShip(const Ship& ship) {
    // The cells are cleared first because the erase destroys the ship they point at.
    Vacate(ship);
    std::erase_if(_ships, [&](const auto& owned) { return owned.get() == &ship; });
}

void Board::ClearFleet() {
    _ships.clear();
    std::fill(_occupancy.begin(), _occupancy.end(), nullptr);
    _nextId = 0;
}

bool Board::TouchesOtherShip(const ShipDef& def, Coord origin, bool horizontal) const {
    const Coord step = horizontal ? Coord{1, 0} : Coord{0, 1};
    Coord c = origin;
    // Looks at the 3 x 3 block around each cell, so diagonal contact counts too. The candidate
    // must not be on the board yet, or it would find itself.
    for (int32_t i = 0; i < def.size; ++i, c = c + step)
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (ShipAt(c + Coord{dx, dy})) return true;
    return false;
}

bool Board::RandomizeFleet(const std::vector<ShipDef>& defs, Rng& rng, bool preferSpread) {
    for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
        ClearFleet();
        // The first 150 attempts keep ships apart; later ones let them touch, so a crowded grid
        // can still succeed.
        const bool spread = preferSpread && attempt < kSpreadAttempts;
        bool placedAll = true;
        for (const ShipDef& def : defs) {
            bool placed = false;
            for (int t = 0; t < kTriesPerShip && !placed; ++t) {
                const bool horizontal = rng.Chance(0.5f);
                Coord origin;
                if (horizontal) {
                    // The limit covers just the origins that fit: a ship of 6 on a grid of 10
                    // gives 5, for origins 0 to 4.
                    origin.x = rng.Next(_size - def.size + 1);
                    origin.y = rng.Next(_size);
                } else {
                    origin.x = rng.Next(_size);
                    origin.y = rng.Next(_size - def.size + 1);
                }
                if (!CanPlace(def, origin, horizontal)) continue;
                if (spread && TouchesOtherShip(def, origin, horizontal)) continue;
                placed = PlaceShip(def, origin, horizontal) != nullptr;
            }
            if (!placed) {
                placedAll = false;
                // One ship that finds no place abandons the whole attempt, since the ships already
                // down may be what blocks it.
                break;
            }
        }
        if (placedAll) return true;
    }
    ClearFleet();
    return false;
}

bool Board::IsFleetComplete(const std::vector<ShipDef>& defs) const {
    if (_ships.size() != defs.size()) return false;
    std::map<std::string, int> counts;
    for (const ShipDef& def : defs) ++counts[def.id];
    // Each ship uses up one count of its id. If the list wants one submarine and one destroyer, a
    // second submarine brings its count to -1 and fails; an id not in the list starts at 0 and
    // fails at once.
    for (const auto& ship : _ships)
        if (--counts[ship->Def.id] < 0) return false;
    return std::all_of(counts.begin(), counts.end(), [](const auto& kv) { return kv.second == 0; });
}

FleetLayout Board::ExportLayout() const {
    FleetLayout layout;
    layout.ships.reserve(_ships.size());
    for (const auto& ship : _ships)
        layout.ships.push_back({ship->Def.id, ship->Origin.x, ship->Origin.y, ship->Horizontal});
    return layout;
}

bool Board::ImportLayout(const FleetLayout* layout, const std::vector<ShipDef>* expected) {
    ClearFleet();
    if (!layout) return false;
    if (expected && layout->ships.size() != expected->size()) return false;
    for (const ShipPlacement& placement : layout->ships) {
        // Size and kind come from the catalogue, so a layout can choose only an id, a position and
        // a direction.
        const ShipDef* def = FleetRules::Find(placement.defId);
        if (!def || !PlaceShip(*def, {placement.x, placement.y}, placement.horizontal)) {
            ClearFleet();
            return false;
        }
    }
    // Equal counts do not prove equal fleets, so the ids are compared as well. Without an expected
    // fleet, any catalogue ships that fit are accepted, even none.
    if (expected && !IsFleetComplete(*expected)) {
        ClearFleet();
        return false;
    }
    return true;
}

std::vector<ShipPlacement> Board::ReinforcementSites(const ShipDef& def) const {
    std::vector<ShipPlacement> sites;
    // Indexes without a bounds test, so CanPlace has to come first in the condition below.
    const auto untouched = [&](Coord origin, bool horizontal) {
        const Coord step = horizontal ? Coord{1, 0} : Coord{0, 1};
        Coord c = origin;
        for (int32_t i = 0; i < def.size; ++i, c = c + step)
            if (_marks[Index(c)] != Mark::Unknown || _mines[Index(c)] != MineKind::None) return false;
        return true;
    };
    for (int32_t y = 0; y < _size; ++y)
        for (int32_t x = 0; x < _size; ++x)
            for (bool horizontal : {true, false})
                if (CanPlace(def, {x, y}, horizontal) && untouched({x, y}, horizontal))
                    sites.push_back({def.id, x, y, horizontal});
    return sites;
}

ShotOutcome Board::Fire(Coord c, bool pierceArmor) {
    ShotOutcome outcome;
    outcome.coord = c;
    if (!InBounds(c)) return outcome;  // nothing there to hit or mark
    if (Ship* ship = _occupancy[Index(c)]) {
        const auto i = static_cast<size_t>(ship->IndexOf(c));
        const bool shielded = ship->Shield[i];
        ship->Shield[i] = false;  // a shield is used up by the first shot on it, even a piercing one
        outcome.ship = ship;
        if (shielded && !pierceArmor) {
            _marks[Index(c)] = Mark::Blocked;
            outcome.kind = ShotKind::Blocked;
            return outcome;
        }
        // Reached with no shield, or with a piercing shot, which uses up the shield and still
        // damages the segment.
        ship->Hit[i] = true;
        if (ship->IsSunk()) {
            // The sinking shot turns the earlier Hit marks into Sunk too, so a ship of 3 ends with
            // three Sunk cells.
            for (int32_t s = 0; s < ship->Size(); ++s) _marks[Index(ship->CellAt(s))] = Mark::Sunk;
            outcome.kind = ShotKind::Sunk;
        } else {
            _marks[Index(c)] = Mark::Hit;
            outcome.kind = ShotKind::Hit;
        }
        return outcome;
    }
    _marks[Index(c)] = Mark::Miss;
    outcome.kind = ShotKind::Miss;
    // Mines lie only on cells without a ship, so this branch alone needs the test. The mine is
    // removed as it triggers and its kind is handed back in the outcome for the caller to act on.
    if (_mines[Index(c)] != MineKind::None) {
        outcome.mineTriggered = true;
        outcome.mine = _mines[Index(c)];
        _mines[Index(c)] = MineKind::None;
    }
    return outcome;
}

int32_t Board::Scan(Coord topLeft, int32_t size, Coord& clampedTopLeft) const {
    // The square slides back inside instead of being cut: size 3 at {9, -1} on a grid of 10 starts
    // at {7, 0}. If it is larger than the grid, it starts at 0 and the loops stop at the edge.
    const int32_t x0 = std::max(0, std::min(_size - size, topLeft.x));
    const int32_t y0 = std::max(0, std::min(_size - size, topLeft.y));
    clampedTopLeft = {x0, y0};
    int32_t count = 0;
    for (int32_t y = y0; y < std::min(_size, y0 + size); ++y)
        for (int32_t x = x0; x < std::min(_size, x0 + size); ++x) {
            const Ship* ship = _occupancy[Index({x, y})];
            if (ship && !ship->Hit[static_cast<size_t>(ship->IndexOf({x, y}))]) ++count;
        }
    return count;
}

bool Board::CanShield(Coord c) const {
    const Ship* ship = ShipAt(c);
    if (!ship || ship->IsSunk()) return false;
    const auto i = static_cast<size_t>(ship->IndexOf(c));
    return !ship->Hit[i] && !ship->Shield[i];
}

bool Board::ApplyShield(Coord c) {
    if (!CanShield(c)) return false;
    Ship* ship = ShipAt(c);
    ship->Shield[static_cast<size_t>(ship->IndexOf(c))] = true;
    return true;
}

bool Board::CanRepair(Coord c) const {
    const Ship* ship = ShipAt(c);
    if (!ship || ship->IsSunk()) return false;
    return ship->Hit[static_cast<size_t>(ship->IndexOf(c))];
}

bool Board::Repair(Coord c) {
    if (!CanRepair(c)) return false;
    Ship* ship = ShipAt(c);
    ship->Hit[static_cast<size_t>(ship->IndexOf(c))] = false;
    // Reopens the cell to fire. With the Hit mark left in place CanFire would refuse it, and the
    // repaired segment could not be hit again.
    _marks[Index(c)] = Mark::Unknown;
    return true;
}

bool Board::CanPlantMine(Coord c) const {
    if (!InBounds(c) || _rocks[Index(c)] || _occupancy[Index(c)] || _mines[Index(c)] != MineKind::None) return false;
    const Mark mark = _marks[Index(c)];
    // Blocked can remain on open water after a shielded ship has shifted away. A mine under a Miss
    // would lie where CanFire no longer allows a shot.
    return mark == Mark::Unknown || mark == Mark::Blocked;
}

bool Board::PlantMine(Coord c, MineKind kind) {
    if (kind == MineKind::None || !CanPlantMine(c)) return false;
    _mines[Index(c)] = kind;
    return true;
}

bool Board::CanShift(const Ship* ship, int32_t dir) const {
    if (!ship || dir < 0 || dir > 3 || ship->HasDamage()) return false;
    const Coord step = Coord::Dirs4[static_cast<size_t>(dir)];
    // Tests every cell of the new position, including those the ship already covers, which is why
    // its own pointer is accepted below.
    for (int32_t i = 0; i < ship->Size(); ++i) {
        const Coord c = ship->CellAt(i) + step;
        if (!InBounds(c) || _rocks[Index(c)] || _mines[Index(c)] != MineKind::None) return false;
        const Ship* there = _occupancy[Index(c)];
        if (there && there != ship) return false;
        const Mark mark = _marks[Index(c)];
        // A segment moved onto a Miss, Hit or Sunk cell would be out of reach, because CanFire
        // refuses those marks.
        if (mark != Mark::Unknown && mark != Mark::Blocked) return false;
    }
    return true;
}

bool Board::Shift(Ship& ship, int32_t dir) {
    if (!FindOwned(ship) || !CanShift(&ship, dir)) return false;
    Vacate(ship);
    // Shields are stored per segment and travel with the ship, while marks belong to cells and
    // stay behind.
    ship.Origin = ship.Origin + Coord::Dirs4[static_cast<size_t>(dir)];
    Occupy(ship);
    return true;
}

}  // namespace keelwright
