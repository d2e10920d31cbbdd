/*
 * Keeps a draft board together with the ship in hand, its orientation, the hovered cell and any
 * drag in progress. Select takes up a ship, Origin turns a pointed cell into the ship's first
 * cell, and Place commits it and picks the next one. A ship already on the draft is remembered by
 * id and moved instead of added.
 */
#include "ui/battle/PlacementEditor.h"

#include <algorithm>

namespace keelwright {

void PlacementEditor::Reset(int size, const std::vector<Coord>& rocks, const std::vector<ShipDef>& fleet,
                            int32_t seed) {
    _rng = Rng(seed);
    _draft = Board(size);
    _draft.SetRocks(rocks);
    _fleet = fleet;
    if (!_fleet.empty()) _selected = _fleet.front();
}

const Ship* PlacementEditor::Placed(const std::string& defId) const {
    const Ship* found = nullptr;
    for (const auto& s : _draft.Ships())
        if (s->Def.id == defId) found = s.get();
    return found;
}

const Ship* PlacementEditor::Moving() const { return MovingShip(); }

// Looks the id up afresh, so a ship that has left the draft yields null, not a stale pointer.
Ship* PlacementEditor::MovingShip() const {
    if (!_moving) return nullptr;
    for (const auto& s : _draft.Ships())
        if (s->Id == *_moving) return s.get();
    return nullptr;
}

void PlacementEditor::Select(const ShipDef* def, const Ship* ship) {
    if (def)
        _selected = *def;
    else
        _selected.reset();
    _moving = ship ? std::optional<int>(ship->Id) : std::nullopt;
    _hover = Coord::Invalid;
    if (ship) _horizontal = ship->Horizontal;
}

Coord PlacementEditor::Origin(Coord c) const {
    const int N = _draft.Size();
    if (!_draft.InBounds(c) || !_selected) return Coord::Invalid;
    const int n = _selected->size;
    // Subtracts the grabbed segment and keeps the ship on the board: size 10, ship 4, offset 1 and
    // x 9 give 6. The inner max keeps the clamp range valid for a ship longer than the board.
    if (_horizontal) return {std::clamp(c.x - _grabOffset, 0, std::max(0, N - n)), c.y};
    return {c.x, std::clamp(c.y - _grabOffset, 0, std::max(0, N - n))};
}

bool PlacementEditor::PreviewFits() const {
    // Makes the same test as Place, so the tint agrees with what Place accepts at that cell.
    return _selected && _draft.CanPlace(*_selected, _hover, _horizontal, Moving());
}

bool PlacementEditor::Place(Coord c) {
    Ship* moving = MovingShip();
    if (_moving && !moving) _moving.reset();
    _hover = Coord::Invalid;
    // A refused placement keeps the selection, though the hover is already cleared.
    if (!_selected || !_draft.CanPlace(*_selected, c, _horizontal, moving)) return false;
    if (moving)
        _draft.RelocateShip(*moving, c, _horizontal);
    else
        _draft.PlaceShip(*_selected, c, _horizontal);
    _moving.reset();
    _selected.reset();
    // Selects the first fleet ship not yet on the draft; with none left, the selection stays
    // empty.
    for (const ShipDef& d : _fleet)
        if (!Placed(d.id)) {
            _selected = d;
            break;
        }
    return true;
}

PlacementEditor::Turn PlacementEditor::Rotate() {
    if (!_selected) return Turn::Ignored;
    _horizontal = !_horizontal;
    Ship* moving = MovingShip();
    // A ship on the board turns at once, unless it is being dragged, when just the orientation
    // flips.
    if (moving && !Dragging()) {
        const int n = moving->Size(), N = _draft.Size();
        Coord o = moving->Origin;
        // Pulls the origin back so the turned ship fits: size 10, ship 4 and x 8 give 6.
        if (_horizontal && o.x > N - n) o.x = N - n;
        if (!_horizontal && o.y > N - n) o.y = N - n;
        if (!_draft.CanPlace(moving->Def, o, _horizontal, moving) || !_draft.RelocateShip(*moving, o, _horizontal)) {
            // Undoes the flip made above, since the ship itself did not turn.
            _horizontal = moving->Horizontal;
            return Turn::Blocked;
        }
    }
    _rotateText = _horizontal ? "ROTATE  H" : "ROTATE  V";
    return Turn::Turned;
}

bool PlacementEditor::AutoPlace() {
    // On failure, selection, hover and drag stay as they were.
    if (!_draft.RandomizeFleet(_fleet, _rng, true)) return false;
    CancelDrag();
    _selected.reset();
    _moving.reset();
    _hover = Coord::Invalid;
    return true;
}

void PlacementEditor::BeginDrag(int pointer, int grabOffset) {
    _pointer = pointer;
    _grabOffset = std::max(0, grabOffset);
    _rotateText = _horizontal ? "ROTATE  H" : "ROTATE  V";
}

void PlacementEditor::CancelDrag() {
    // Without a drag in progress the hover is kept.
    if (_pointer) _hover = Coord::Invalid;
    _pointer.reset();
    _grabOffset = 0;
}

}  // namespace keelwright
