// The battle screen's input: the pointer on the charts (aiming, firing, choosing a card's target)
// and the placement gestures that drive its PlacementEditor (select, drag, drop, rotate,
// auto-place, deploy).
#include "assetsgen/ArtViews.h"
#include "assetsgen/AudioService.h"
#include "engine/Input.h"
#include "profile/ShopService.h"
#include "ui/battle/BattleKit.h"
#include "ui/screens/BattleScreen.h"

namespace keelwright {

using namespace battle;

// Turns a screen point into the cell the dragged ship would be placed from. Hover and drop both go
// through here, so the previewed cells and the final placement agree for the same pointer
// position.
Coord BattleScreen::DragOrigin(Vec2 position) const { return _placement.Origin(_friendly.CellAt(position, Size())); }

// The editor remembers which pointer started the drag, and Move ignores the others, so a second
// finger cannot pull the ship away. Drop needs no check here because DropPlacementDrag makes the
// same test itself.
void BattleScreen::BindPlacementDrag(GridInput& in) {
    in.Move = [this](PointerEvent& e) {
        if (_placement.DraggedBy(e.pointerId)) MovePlacementDrag(e.position, false);
    };
    in.Drop = [this](PointerEvent& e) { DropPlacementDrag(e); };
}

void BattleScreen::BeginPlacementDrag(const ShipDef& def, const Ship* ship, int offset, PointerEvent& e) {
    // Cleared before the guard, so even a drag that is refused below leaves this press ineligible
    // for a click.
    e.eligibleForClick = false;
    if (!CanDragPlacement() || Dragging()) return;
    SelectShip(&def, ship);
    _placement.BeginDrag(e.pointerId, offset);
    if (_dragGhost) _dragGhost->GetNode().SetAsLastSibling();
    // Forces a repaint: the hover may still hold the same origin from an earlier gesture, and
    // without the flag the preview of the newly selected ship would not be drawn.
    MovePlacementDrag(e.position, true);
}

void BattleScreen::MovePlacementDrag(Vec2 position, bool redraw) {
    if (!CanDragPlacement()) return;
    _placement.SetDragPosition(position);
    const Coord o = DragOrigin(position);
    if (_dragGhost) {
        // The floating ghost is for positions off the grid. It is hidden first and shown again
        // when the origin is no valid cell; over the grid the chart's own placement preview takes
        // its place.
        _dragGhost->GetNode().SetActive(false);
        if (!Valid(o, Size()) && _placement.Selected()) {
            ChartView::PoseShipGhost(_dragGhost, Page->ScreenToLocal(position), _friendly.Step(Size()), *_placement.Selected(),
                                     _placement.Horizontal(), _skin, Color::White());
            _dragGhost->GetNode().SetActive(true);
        }
    }
    // Pointer moves arrive far more often than the origin changes, so the preview is repainted on
    // a new origin or on request, as after a pick-up or a rotation.
    if (redraw || !(o == _placement.Hover())) {
        _placement.SetHover(o);
        PaintPlacementPreview();
    }
}

void BattleScreen::DropPlacementDrag(PointerEvent& e) {
    if (!_placement.DraggedBy(e.pointerId)) return;
    Coord o = Coord::Invalid;
    // The origin is worked out while the drag is still live, as the cancel below ends it. If
    // dragging is no longer allowed or nothing lies under the pointer, it stays Invalid and the
    // release places nothing.
    if (CanDragPlacement() && EventSystem::Current().Raycast(e.position)) o = DragOrigin(e.position);
    CancelPlacementGesture();
    if (Valid(o, Size()))
        PlaceShip(o);
    else
        PaintPlacementPreview();
}

// Ends the drag without placing anything and paints nothing, so the caller repaints. The ghost may
// already be destroyed with its page, hence the check.
void BattleScreen::CancelPlacementGesture() {
    _placement.CancelDrag();
    if (_dragGhost && !_dragGhost->GetNode().Destroyed()) _dragGhost->GetNode().SetActive(false);
}

void BattleScreen::SelectShip(const ShipDef* def, const Ship* ship) {
    _placement.Select(def, ship);
    _hud.ClearNotice();
}

// A refused placement repaints just the preview. A successful one needs the full Refresh, since
// the controls and the instruction depend on whether the fleet is now complete.
void BattleScreen::PlaceShip(Coord c) {
    if (!_placement.Place(c)) {
        Notify("Drop the ship in a clear part of your grid.", NoticeSeconds);
        Audio::Play(Sfx::Error, 0.42f);
        PaintPlacementPreview();
        return;
    }
    Audio::Play(Sfx::Place, 0.7f);
    _fxView->layer.Sparkle(World(true, Center(true, c)), Aqua, 5);
    _hud.ClearNotice();
    Refresh(true);
}

void BattleScreen::Rotate() {
    if (!CanDragPlacement()) return;
    switch (_placement.Rotate()) {
        case PlacementEditor::Turn::Ignored: return;
        case PlacementEditor::Turn::Blocked: Notify("Drag the ship to open water to rotate it.", NoticeSeconds); return;
        case PlacementEditor::Turn::Turned: break;
    }
    Audio::Play(Sfx::Rotate, 0.6f);
    // In mid-drag the turned ship can have another origin under the same pointer, so the last drag
    // position is replayed with a forced repaint instead of refreshing the whole page.
    if (Dragging()) {
        DrawControls();
        MovePlacementDrag(_placement.DragPosition(), true);
    } else {
        Refresh(true);
    }
}

void BattleScreen::AutoPlace() {
    if (!CanDragPlacement()) return;
    // Tried before the gesture is cancelled, so a failed attempt leaves a running drag as it was.
    if (!_placement.AutoPlace()) {
        Notify("No formation fits this layout.", NoticeSeconds);
        return;
    }
    CancelPlacementGesture();
    _hud.ClearNotice();
    Audio::Play(Sfx::Place, 0.6f);
    Refresh(true);
}

void BattleScreen::Deploy() {
    if (!_runtime || !CanDragPlacement() || !_placement.Complete()) return;
    CancelPlacementGesture();
    // Locked before the runtime is called: StateChanged and ShowError release the lock, and an
    // answer raised inside Place would otherwise be followed by a lock that nothing clears.
    _locked = true;
    std::vector<CardId> deck = ShopService::GetDeck();
    // A player without a saved deck deploys with the one the match configuration gives this slot.
    if (deck.empty()) deck = _config.DeckFor(_local);
    _runtime->Place(_placement.Draft().ExportLayout(), deck);
    if (_controls) DrawControls();
}

void BattleScreen::PreviewTile(bool own, Coord c) {
    if (Placing() || Dialog() || _locked || _connectionLost || !MyTurn()) return;
    // The aim follows the chart the next action is meant for: the enemy's for a plain shot, the
    // player's own while a card that targets it is chosen.
    if (own != TargetChartOwn()) return;
    if (own == _aimOwn && c == _targetHover) return;
    _aimOwn = own;
    _targetHover = c;
    // Both charts are repainted because the aim may have just left the other one. An Invalid cell,
    // sent when the pointer leaves, clears the mark in the same way.
    PaintAim(_friendly);
    PaintAim(_enemy);
}

void BattleScreen::SelectTile(bool own, Coord c, bool touch) {
    if (Dialog() || _locked || _connectionLost || !Valid(c, Size())) return;
    if (Placing()) {
        if (!own || State().fleetReady || Dragging()) return;
        if (const Ship* ship = _placement.Draft().ShipAt(c)) {
            SelectShip(&ship->Def, ship);
            Refresh(true);
            return;
        }
        // On an empty cell a mouse click places the selected ship; a touch does nothing here, so
        // fingers place ships by dragging.
        if (!touch) PlaceShip(c);
        return;
    }
    if (!MyTurn()) return;
    if (_card) {
        if (own != TargetChartOwn()) return;
        // This card needs a cell and a direction. The tap just stores the cell and redraws the
        // controls; the card is not played from here.
        if (*_card == CardId::TacticalShift) {
            _shift = c;
            DrawControls();
            UpdateInstruction();
            return;
        }
        PlayCard(*_card, c, 0);
        return;
    }
    if (own) return;
    const Mark m = State().TargetAt(c);
    // Unknown and Blocked cells may be fired at. Other marks are refused here, so no action is
    // sent and the screen is not locked.
    if (m != Mark::Unknown && m != Mark::Blocked) {
        Notify("Choose an unmarked target.", NoticeSeconds);
        return;
    }
    // A tap may come without a hover before it, so the aim is moved to the fired cell; Act then
    // repaints it in its locked state.
    _aimOwn = false;
    _targetHover = c;
    Act(BattleAction::Fire(_local, c));
}

}  // namespace keelwright
