// The battle screen's page: the shell built for the current layout (briefing, charts, instruction
// box, controls) and its repainting from the latest snapshot.
#include <algorithm>

#include "assetsgen/ArtViews.h"
#include "assetsgen/SpriteFactory.h"
#include "cards/CardRules.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "match/TrainingBattle.h"
#include "ui/battle/BattleKit.h"
#include "ui/screens/BattleScreen.h"
#include "ui/Locale.h"
#include "ui/screens/MenuServices.h"

namespace keelwright {

namespace {

// "Ann   VS   Bob" in the player's language: only the words between the names and the game's own
// names are translated; a typed name is shown as typed (a name that happens to be a word of the
// table stays itself).
std::string CaptainsLine(const std::string& me, const std::string& opponent) {
    // A translation may put the names in either order, so the placeholders are located rather than
    // assumed. In "{0}   VS   {1}" they stand at 0 and 11: the middle piece starts at 3, just past
    // the first placeholder, and is 11 - 0 - 3 = 8 characters long.
    static constexpr std::string_view Mine = "{0}", Theirs = "{1}";
    std::string line = Locale::Translate("{0}   VS   {1}");
    size_t a = line.find(Mine), b = line.find(Theirs);
    // A translation that lacks a placeholder is dropped for the built-in line, because the cuts
    // below need both positions.
    if (a == std::string::npos || b == std::string::npos) {
        line = "{0}   VS   {1}";
        a = line.find(Mine);
        b = line.find(Theirs);
    }
    // Whichever placeholder comes first decides which name is written first; with "{1}" in front,
    // the opponent leads.
    const std::string first = MenuServices::ShownName(a < b ? me : opponent);
    const std::string second = MenuServices::ShownName(a < b ? opponent : me);
    const size_t lo = std::min(a, b), hi = std::max(a, b);
    return line.substr(0, lo) + first + line.substr(lo + 3, hi - lo - 3) + second + line.substr(hi + 3);
}

}  // namespace

using namespace battle;

// A drag cannot outlive its page: the ghost and the cells that receive its moves are replaced by
// DrawShell, so it is cancelled first.
void BattleScreen::Relayout() {
    CancelPlacementGesture();
    DrawShell();
    Refresh(true);
}

// Rebuilds the whole page for the current safe area and phase. It creates the nodes but does not
// fill them from the snapshot, so callers follow it with Refresh or, without a runtime,
// UpdateInstruction.
void BattleScreen::DrawShell() {
    Rect safe = Screen::SafeArea();
    if (safe.w <= 0) safe = {0, 0, float(Screen::Width()), float(Screen::Height())};
    // Kept for OnUpdate, which compares it with the current safe area each frame to notice a
    // resize or rotation.
    _layoutBounds = safe;
    const float aspect = safe.w / std::max(safe.h, 1.0f);
    const BattleLayout L = BattleLayout::Compute(aspect, Placing(), _lesson != nullptr);
    _wide = L.wide;
    _sideRail = L.sideRail;
    // Remembers that this shell was built for placement, so StateChanged can tell when the phase
    // has moved on and the layout no longer fits.
    _placementLayout = Placing();
    _stageWidth = L.stageWidth;
    _stageHeight = L.stageHeight;
    _boardTop = L.boardTop;
    CloseBattleDialog();
    SetDesignSize(float(_stageWidth), float(_stageHeight));
    ResetPage();
    // The old chart views and briefing are forgotten along with the page, so nothing keeps
    // pointing at nodes of the previous shell.
    _hud.Forget();
    _friendly = ChartView{};
    _enemy = ChartView{};
    if (_arena) Backdrop(SpriteFactory::ArenaBackdrop(*_arena), 0.48f);
    _fxView->GetNode().SetAsLastSibling();

    std::string mode;
    if (_config.allCardsBoth)
        mode = "EXTREME: ALL CARDS";
    else
        mode = std::string(Extreme() ? "MODERN CARDS" : "CLASSIC TACTICAL") + "  /  " +
               (_lesson ? std::string("TUTORIAL") : MatchTypeName(_ticket.type));
    // The player's own name depends on the slot held in the match, while the opponent's comes from
    // the ticket.
    const std::string& me = _local == PlayerSlot::One ? _config.nameOne : _config.nameTwo;
    _hud.BuildBriefing(*this, Page, float(_stageWidth),
                       {mode, CaptainsLine(me, _ticket.opponentName), _wide, [this] { ConfirmLeave(); }});

    _friendly.Build(Page, true, L.own, Size(), _arena, _wide,
                    [this](GridInput& in, Coord c) { WireCell(true, in, c); });
    _enemy.Build(Page, false, L.enemy, Size(), _arena, _wide,
                 [this](GridInput& in, Coord c) { WireCell(false, in, c); });

    _hud.BuildNotice(Page, {L.noticeX, L.noticeY, L.noticeW, L.noticeH}, _wide);
    _controls = Box(Page, "Battle controls", L.noticeX, L.noticeY + L.noticeH + 8, L.noticeW, L.controlsH);
    UseAuthoredSlot(_controls, "Battle controls");
    // The size and missing picture are placeholders; MovePlacementDrag poses the ghost with the
    // real ship before it is shown.
    _dragGhost = PutImage(Page, "Dragged ship", 0, 0, 10, 10, nullptr, Color::White());
    _dragGhost->preserveAspect = true;
    _dragGhost->GetNode().SetActive(false);
    // Raised again at the end, because the charts, controls and ghost were added after the first
    // call and the effects must come last.
    _fxView->GetNode().SetAsLastSibling();
}

// Connects one cell to the input methods. Pointer ids of zero and above are treated as touches,
// negative ones as the mouse.
void BattleScreen::WireCell(bool own, GridInput& in, Coord c) {
    in.ClickWithPointer = [this, own, c](PointerEvent& e) { SelectTile(own, c, e.pointerId >= 0); };
    // A finger has no hover before it lands, so the aim is shown on press; the mouse gets it from
    // Enter.
    in.Down = [this, own, c](PointerEvent& e) {
        if (e.pointerId >= 0 && !Placing()) PreviewTile(own, c);
    };
    in.Enter = [this, own, c] { PreviewTile(own, c); };
    in.Exit = [this, own] { PreviewTile(own, Coord::Invalid); };
    in.Begin = [this, own, c](PointerEvent& e) {
        if (!own || !Placing()) return;
        const Ship* ship = _placement.Draft().ShipAt(c);
        // The ship is picked up by the pressed segment: grabbing its third cell passes that cell's
        // index as the offset, so the ship need not jump to put its first cell under the pointer.
        if (ship) BeginPlacementDrag(ship->Def, ship, ship->IndexOf(c), e);
    };
    if (own) BindPlacementDrag(in);
}

// Repaints everything from the latest snapshot. The controls are optional because rebuilding them
// is not needed on every change; before the first DrawShell the call does nothing.
void BattleScreen::Refresh(bool redrawControls) {
    if (!_hud.Built()) return;
    const MatchSnapshot& s = State();
    const bool placing = s.phase == MatchPhase::Placement;
    _hud.ShowPhase(s, MyTurn());
    if (_friendly.Caption)
        _friendly.Caption->SetText(placing ? "YOUR FLEET  /  DOCKYARD" : ChartAfloat(true, s.ownAlive));
    if (_enemy.Caption) _enemy.Caption->SetText(placing ? "ENEMY WATERS  /  HIDDEN" : ChartAfloat(false, s.enemyAlive));
    UpdateInstruction();
    PaintBoard();
    if (redrawControls) DrawControls();
    // StateChanged compares this with the next snapshot to decide whether the controls need
    // redrawing during placement.
    _paintedFleetReady = s.fleetReady;
}

void BattleScreen::PaintBoard() {
    if (!_friendly.Grid) return;
    Paint(_friendly);
    Paint(_enemy);
}

// Looks in the player's fleet first, then in the opponent's, so an id found in both resolves to
// the player's definition. Null means neither has it, and ShipLength then reports 0.
const ShipDef* BattleScreen::ShipDefOf(const std::string& id) const {
    const ShipDef* def = FindDef(MyFleet(), id);
    return def ? def : FindDef(_config.FleetFor(Other(_local)), id);
}

int BattleScreen::ShipLength(const VisibleShip& v) const {
    const ShipDef* def = ShipDefOf(v.defId);
    return def ? def->size : 0;
}

// False for an unknown card and for one without a target, so TargetChartOwn falls back to the
// enemy chart in those cases.
bool BattleScreen::CardTargetsOwn(CardId card) const {
    const CardRule* rule = CardRules::Find(card);
    return rule && rule->target != CardTarget::None && !rule->TargetsEnemy();
}

bool BattleScreen::TargetChartOwn() const { return _card && CardTargetsOwn(*_card); }

void BattleScreen::Paint(ChartView& B) {
    if (!B.Grid) return;
    const MatchSnapshot& s = State();
    const bool own = B.Own;
    // Until the fleet is deployed the own chart shows the editor's draft; afterwards it shows the
    // snapshot.
    const bool preview = own && s.phase == MatchPhase::Placement && !s.fleetReady;
    const bool active = preview || (MyTurn() && own == TargetChartOwn());
    B.Paint({.state = s,
             .size = Size(),
             .preview = preview,
             .active = active,
             .draft = &_placement.Draft(),
             .skin = own ? _skin : _enemySkin,
             .arena = _arena,
             .shipDef = [this](const std::string& id) { return ShipDefOf(id); },
             .mark = [this, own](Coord c) { return _timeline.ShownMark(own, c); },
             .pending = [this, own](Coord c) { return _timeline.Pending(own, c); }});
    if (own)
        PaintPlacementPreview();
    else
        B.Ghost->GetNode().SetActive(false);
    PaintAim(B);

    // The lesson's target, on the chart the required card (or the shot) aims at.
    if (!_lesson || !MyTurn()) return;
    const auto required = _lesson->RequiredCard();
    // While the lesson waits for a card, the target stays unmarked until exactly that card is
    // chosen.
    if (required && _card != required) return;
    const Coord t = _lesson->Target();
    // Without a card the right-hand side is false, which puts the marker for a plain shot on the
    // enemy chart.
    if (!Valid(t, Size()) || own != (_card && CardTargetsOwn(*_card))) return;
    B.MarkTarget(t, _lesson->IsCardLesson() && _lesson->Step() == TrainingStep::Finish, Size());
}

void BattleScreen::PaintAim(ChartView& B) {
    // The chart is called even when this is false, so that an aim drawn earlier is removed.
    const bool valid = !Placing() && MyTurn() && B.Own == _aimOwn && Valid(_targetHover, Size());
    B.PaintAim(valid, _targetHover, _locked, _card, State(), Size());
}

void BattleScreen::PaintPlacementPreview() {
    const bool valid = Placing() && !State().fleetReady && _placement.Selected() && Valid(_placement.Hover(), Size());
    _friendly.PaintPlacement(_placement, valid, _skin, Size());
}

}  // namespace keelwright
