#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "core/Rng.h"
#include "gameplay/FleetLayout.h"
#include "gameplay/MarkGrid.h"
#include "gameplay/Ship.h"
#include "gameplay/ShipDef.h"
#include "gameplay/ShotOutcome.h"

namespace keelwright {

// One player's square grid: water and rocks, the player's ships, the marks of the opponent's
// shots, mines and (through the ships) shields.
//
// Invariants: ships never overlap each other or a rock and never leave the grid (they may touch);
// a mine lies only on a cell with no ship and no rock; the mark grid never stores Rock.
//
// Every cell query answers its "nothing" value for a cell outside the grid. Ships are held by
// pointer and keep their address for as long as they are on the board; RemoveShip and ClearFleet
// destroy them, so nothing may keep a ship pointer across those calls.
class Board {
public:
    explicit Board(int32_t size = 10);
    // Copies are independent drafts: ships are duplicated and the occupancy grid points at the copies.
    Board(const Board& other);
    Board& operator=(const Board& other);
    Board(Board&&) noexcept = default;
    Board& operator=(Board&&) noexcept = default;
    ~Board() = default;

    int32_t Size() const { return _size; }
    // Ships in placement order.
    const std::vector<std::unique_ptr<Ship>>& Ships() const { return _ships; }

    // Cell queries.
    bool InBounds(Coord c) const { return c.x >= 0 && c.y >= 0 && c.x < _size && c.y < _size; }
    bool IsRock(Coord c) const { return InBounds(c) && _rocks[Index(c)]; }
    Ship* ShipAt(Coord c) { return InBounds(c) ? _occupancy[Index(c)] : nullptr; }
    const Ship* ShipAt(Coord c) const { return InBounds(c) ? _occupancy[Index(c)] : nullptr; }
    MineKind MineAt(Coord c) const { return InBounds(c) ? _mines[Index(c)] : MineKind::None; }
    bool HasMine(Coord c) const { return MineAt(c) != MineKind::None; }
    bool IsShielded(Coord c) const;
    // Unknown outside the grid, Rock on a rock, otherwise the stored mark.
    Mark MarkAt(Coord c) const {
        if (!InBounds(c)) return Mark::Unknown;
        return _rocks[Index(c)] ? Mark::Rock : _marks[Index(c)];
    }
    // The mark as stored, without the Rock overlay (Unknown outside the grid); for checks and tools.
    Mark StoredMark(Coord c) const { return InBounds(c) ? _marks[Index(c)] : Mark::Unknown; }
    // In bounds, not a rock, and never shot or only blocked by a shield.
    bool CanFire(Coord c) const;

    // Fleet-wide queries.
    bool AllSunk() const;  // false with no ships
    int32_t ShipsSunkCount() const;
    int32_t RemainingSegments() const;
    std::vector<ShipDef> SunkDefs() const;  // in fleet order
    MarkGrid CopyMarks() const;
    // The same marks as numbers into `out`, which holds Size() * Size() cells.
    void CopyMarks(std::span<int32_t> out) const;
    std::vector<Coord> Rocks() const;          // row order
    std::vector<Coord> FireableCells() const;  // row order

    // Placement.
    void SetRocks(const std::vector<Coord>& rocks);  // cells outside the grid are ignored
    bool CanPlace(const ShipDef& def, Coord origin, bool horizontal, const Ship* ignore = nullptr) const;
    // The new ship, or nullptr (and nothing changed) when it does not fit.
    Ship* PlaceShip(const ShipDef& def, Coord origin, bool horizontal);
    // Moves a ship when it fits there (its own cells count as free); hits and shields stay.
    bool RelocateShip(Ship& ship, Coord origin, bool horizontal);
    void RemoveShip(const Ship& ship);
    // Removes every ship and resets ids; rocks, marks and mines stay.
    void ClearFleet();
    // Places the fleet at random; false (with no ships) after 300 failed attempts.
    bool RandomizeFleet(const std::vector<ShipDef>& defs, Rng& rng, bool preferSpread = true);
    // Exactly the ships of defs, as a multiset of ids.
    bool IsFleetComplete(const std::vector<ShipDef>& defs) const;
    FleetLayout ExportLayout() const;
    // Rebuilds the fleet from a layout; on failure the board holds no ships.
    bool ImportLayout(const FleetLayout* layout, const std::vector<ShipDef>* expected = nullptr);
    bool ImportLayout(const FleetLayout& layout, const std::vector<ShipDef>* expected = nullptr) {
        return ImportLayout(&layout, expected);
    }
    // Every placement where a reinforcement ship may appear: it fits, on cells never shot and
    // without mines. Row order, horizontal before vertical at each origin.
    std::vector<ShipPlacement> ReinforcementSites(const ShipDef& def) const;

    // Combat. Fire expects a cell inside the grid; callers check CanFire or their own rules first.
    ShotOutcome Fire(Coord c, bool pierceArmor = false);
    // Intact ship segments in the size x size square at topLeft, clamped into the grid.
    int32_t Scan(Coord topLeft, int32_t size, Coord& clampedTopLeft) const;
    bool CanShield(Coord c) const;
    bool ApplyShield(Coord c);
    bool CanRepair(Coord c) const;
    bool Repair(Coord c);
    bool CanPlantMine(Coord c) const;
    bool PlantMine(Coord c, MineKind kind);
    // One cell in direction Coord::Dirs4[dir], for an undamaged ship onto open, unmined water.
    bool CanShift(const Ship* ship, int32_t dir) const;
    bool Shift(Ship& ship, int32_t dir);

private:
    size_t Index(Coord c) const { return static_cast<size_t>(c.y * _size + c.x); }
    void Occupy(Ship& ship);
    void Vacate(const Ship& ship);
    bool TouchesOtherShip(const ShipDef& def, Coord origin, bool horizontal) const;
    Ship* FindOwned(const Ship& ship);

    int32_t _size;
    std::vector<std::unique_ptr<Ship>> _ships;
    std::vector<Ship*> _occupancy;
    std::vector<Mark> _marks;
    std::vector<uint8_t> _rocks;
    std::vector<MineKind> _mines;
    int32_t _nextId = 0;
};

}  // namespace keelwright
