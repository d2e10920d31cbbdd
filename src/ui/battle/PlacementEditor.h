#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Coord.h"
#include "core/Geometry.h"
#include "core/Rng.h"
#include "gameplay/Board.h"
#include "gameplay/ShipDef.h"

namespace keelwright {

// The fleet being laid out before deployment: the draft board, the selected ship (a dock ship or a
// placed one being moved), its orientation, the cell under the pointer and the drag in progress.
// Logic only; the battle screen draws it and turns pointer positions into cells.
class PlacementEditor {
public:
    enum class Turn { Ignored, Blocked, Turned };

    // A new draft for `fleet` on a board of `size` with `rocks`; the first ship is selected.
    void Reset(int size, const std::vector<Coord>& rocks, const std::vector<ShipDef>& fleet, int32_t seed);

    const Board& Draft() const { return _draft; }
    const std::vector<ShipDef>& Fleet() const { return _fleet; }
    bool Complete() const { return _draft.IsFleetComplete(_fleet); }
    // The placed ship of a definition, or nullptr while it is in the dock.
    const Ship* Placed(const std::string& defId) const;

    const std::optional<ShipDef>& Selected() const { return _selected; }
    // The placed ship being moved, or nullptr.
    const Ship* Moving() const;
    bool Horizontal() const { return _horizontal; }
    // The orientation the ROTATE button shows (updated when a drag begins and on each turn).
    const std::string& RotateText() const { return _rotateText; }
    Coord Hover() const { return _hover; }
    void SetHover(Coord c) { _hover = c; }

    // Selects a dock ship (`ship` null) or a placed one to move, taking its orientation.
    void Select(const ShipDef* def, const Ship* ship);
    // The selected ship's first cell when the pointer is over `cell` (held at the grabbed segment and
    // kept inside the board); invalid without a selection or off the board.
    Coord Origin(Coord cell) const;
    // Whether the selected ship fits at the hovered cell.
    bool PreviewFits() const;

    // Puts the selected ship at `origin` (moving it when it was placed) and selects the next dock
    // ship. False when it does not fit there.
    bool Place(Coord origin);
    // Turns the selected ship; a placed ship that has no room to turn keeps its orientation (Blocked).
    Turn Rotate();
    // A random complete layout; false (and the draft unchanged) when none fits.
    bool AutoPlace();

    // The drag of a ship by one pointer.
    bool Dragging() const { return _pointer.has_value(); }
    bool DraggedBy(int pointer) const { return _pointer && *_pointer == pointer; }
    void BeginDrag(int pointer, int grabOffset);
    // Ends the drag; the hover is forgotten when a drag was running.
    void CancelDrag();
    Vec2 DragPosition() const { return _dragPosition; }
    void SetDragPosition(Vec2 p) { _dragPosition = p; }

private:
    Ship* MovingShip() const;

    Board _draft;
    std::vector<ShipDef> _fleet;
    Rng _rng{1};
    Coord _hover = Coord::Invalid;
    bool _horizontal = true;
    std::optional<ShipDef> _selected;
    std::optional<int> _moving;  // id of the placed ship being moved
    int _grabOffset = 0;
    std::optional<int> _pointer;
    Vec2 _dragPosition;
    std::string _rotateText = "ROTATE  H";
};

}  // namespace keelwright
