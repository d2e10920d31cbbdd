#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/ArenaDef.h"
#include "content/ShipSkinDef.h"
#include "gameplay/BattleConfig.h"
#include "gameplay/Board.h"
#include "gameplay/IBattleRuntime.h"
#include "match/MatchOutcome.h"
#include "match/MatchTicket.h"
#include "ui/GridInput.h"
#include "ui/ScreenUI.h"
#include "ui/battle/BattleHud.h"
#include "ui/battle/BattleLayout.h"
#include "ui/battle/ChartView.h"
#include "ui/battle/PlacementEditor.h"
#include "ui/battle/ShotTimeline.h"

namespace keelwright {

class TrainingBattle;
class FxLayerView;
struct MatchContext;

// The battle scene's screen: it owns the match's runtime and answers its events, and hands the rest
// to its pieces under ui/battle: the layout, the two charts (ChartView), the fleet placement
// (PlacementEditor), the presentation in time (ShotTimeline) and the heads-up display (BattleHud).
// The result goes to MatchOutcome. Its page is built in BattlePage.cpp, its controls in
// BattleControls.cpp, its pointer input and placement gestures live in BattleInput.cpp.
class BattleScreen : public ScreenUI, private ShotTimeline::Stage {
public:
    // Seams to the services around the battle. Each has a working default.
    // Creates the runtime of an online match (a cloud room or a match server opponent).
    using RuntimeMaker = std::function<std::unique_ptr<IBattleRuntime>(const MatchTicket&, const BattleConfig&)>;
    static RuntimeMaker& OnlineRuntime();
    // Opens a scene (the engine's scene switch unless replaced).
    static std::function<void(const std::string&)>& OpenScene();
    // Starts the card training from the finished Classic lesson.
    static std::function<void()>& StartCardTraining();

    static constexpr float RingWidth = 64.0f;

    BattleScreen();
    ~BattleScreen() override;

    // The match this screen plays and reports to; GameSession's current one when none is handed over.
    void Use(MatchContext& match) { _match = &match; }
    MatchContext& Match() const;

    void Start() override;
    void OnDestroy() override;

    using Layout = BattleLayout;
    static Layout ComputeLayout(float safeAspect, bool placing, bool training) {
        return BattleLayout::Compute(safeAspect, placing, training);
    }

    // Presentation times (seconds from the start of a batch).
    static float AirstrikeArrival(int row, int boardSize) { return ShotTimeline::AirstrikeArrival(row, boardSize); }

    // Read access for tests and tools.
    const MatchSnapshot& State() const override;
    IBattleRuntime* Runtime() const { return _runtime.get(); }
    const ChartView& Side(bool own) const { return own ? _friendly : _enemy; }
    const Board& Draft() const { return _placement.Draft(); }
    Node* Dialog() const { return Node::Alive(_dialog) ? _dialog.lock().get() : nullptr; }
    bool Placing() const;
    bool MyTurn() const;
    bool Locked() const { return _locked; }
    bool ConnectionLost() const { return _connectionLost; }
    bool Finished() const override { return _finished; }
    bool Horizontal() const { return _placement.Horizontal(); }
    Coord Hover() const { return _placement.Hover(); }
    std::optional<CardId> ChosenCard() const { return _card; }
    const std::string& Notice() const { return _hud.Shown(); }
    int StageWidth() const { return _stageWidth; }
    int StageHeight() const { return _stageHeight; }
    double ImpactUntil() const { return _timeline.ImpactUntil(); }
    // The scheduled presentation steps as (seconds from now, what) for tests.
    std::vector<std::pair<double, std::string>> Schedule() const { return _timeline.Schedule(); }
    Mark ShownMark(bool own, Coord c) const { return _timeline.ShownMark(own, c); }
    bool VesselShown(bool own, int id) const { return Side(own).VesselShown(id); }
    Vec2 CellScreenCenter(bool own, Coord c) const;

    // Actions (what the controls call).
    void ChooseCard(CardId card);
    void SendEmote(int index);
    void ShowError(const std::string& error);
    void ConfirmLeave();
    void Rotate();
    void AutoPlace();
    void Deploy();
    // Builds the layout again for the current safe area and repaints.
    void Relayout();

private:
    bool Extreme() const { return _ticket.mode == GameMode::Extreme; }
    int Size() const { return _config.boardSize; }
    const std::vector<ShipDef>& MyFleet() const { return _config.FleetFor(_local); }
    bool Dragging() const { return _placement.Dragging(); }
    bool CanDragPlacement() const;
    ChartView& SideMut(bool own) { return own ? _friendly : _enemy; }
    Vec2 Center(bool own, Coord c) const;           // grid point of a cell's centre
    Vec2 World(bool own, Vec2 gridPoint) const override;  // the same in the effects layer's world space
    float Now() const;

    void OnUpdate(float dt) override;
    void OnBack() override;
    void OpenBattleCardInfo(CardId card);

    // Life.
    void PrepareMatch();
    void StateChanged();
    void Notify(const std::string& message, float seconds);
    void UpdateInstruction();
    std::string Instruction() const;
    // The player's turn after two that ran out in a row: a third forfeits the match.
    bool LastChance() const;
    std::string TrainingInstruction() const;
    void CloseBattleDialog();
    void Exit();
    void Result();
    // The result's PLAY AGAIN: offered after a battle against the computer (the same match again) and
    // after one that FIND MATCH found (the same search again), not after a room's battle.
    bool CanPlayAgain() const;
    void PlayAgain();
    void FinishTraining();

    // The page (BattlePage.cpp).
    void DrawShell();
    void WireCell(bool own, GridInput& input, Coord c);
    void Refresh(bool redrawControls);
    void PaintBoard();
    void Paint(ChartView& chart);
    void PaintAim(ChartView& chart);
    void PaintPlacementPreview();
    bool CardTargetsOwn(CardId card) const;
    bool TargetChartOwn() const;
    const ShipDef* ShipDefOf(const std::string& id) const;
    int ShipLength(const VisibleShip& ship) const override;

    // The controls under the charts (BattleControls.cpp).
    void DrawControls();
    void DrawPlacement(float W);
    void DrawHand(float W);

    // Placement and input (BattleInput.cpp).
    Coord DragOrigin(Vec2 position) const;
    void BeginPlacementDrag(const ShipDef& def, const Ship* ship, int offset, PointerEvent& e);
    void MovePlacementDrag(Vec2 position, bool redraw);
    void DropPlacementDrag(PointerEvent& e);
    void CancelPlacementGesture();
    void BindPlacementDrag(GridInput& input);
    void SelectShip(const ShipDef* def, const Ship* ship);
    void PlaceShip(Coord c);
    void PreviewTile(bool own, Coord c);
    void SelectTile(bool own, Coord c, bool touch);

    // Actions.
    void PlayCard(CardId card, Coord target, int direction);
    void Act(const BattleAction& action);
    int EmoteIndex(const std::string& id) const;

    // What the shot timeline draws on.
    PlayerSlot LocalSlot() const override { return _local; }
    int BoardSize() const override { return Size(); }
    ChartView& Chart(bool own) override { return SideMut(own); }
    FxLayer& Effects() override;
    BattleHud& Hud() override { return _hud; }
    const ShipSkinDef* Skin(bool local) const override { return local ? _skin : _enemySkin; }
    const ArenaDef* Arena() const override { return _arena; }
    void Banner(const std::string& text, Color color) override;
    void Notice(const std::string& text) override;
    const std::string& OpponentName() const override;
    void Emote(int index, bool mine) override;
    void Repaint() override { PaintBoard(); }

    // Match.
    MatchContext* _match = nullptr;
    std::optional<MatchOutcome> _outcome;  // from Start on, when there is a match
    MatchTicket _ticket;
    Rect _emoteRow{0, 0, 0, 0};  // the emote buttons on the page, where the bubbles show (empty: none)
    BattleConfig _config;
    std::unique_ptr<IBattleRuntime> _runtime;
    TrainingBattle* _lesson = nullptr;
    PlayerSlot _local = PlayerSlot::One;
    const ArenaDef* _arena = nullptr;
    const ShipSkinDef* _skin = nullptr;
    const ShipSkinDef* _enemySkin = nullptr;
    MatchSnapshot _empty;
    size_t _changedToken = 0, _errorToken = 0;

    FxLayerView* _fxView = nullptr;

    // The pieces.
    PlacementEditor _placement;
    ShotTimeline _timeline{*this};
    BattleHud _hud;
    ChartView _friendly, _enemy;

    // Presentation state.
    bool _finished = false, _resultScheduled = false, _locked = false, _connectionLost = false;
    bool _wide = false, _sideRail = false, _placementLayout = false;
    int _stageWidth = 960, _stageHeight = 1440;
    Rect _layoutBounds{-1, -1, -1, -1};
    float _boardTop = 0;
    Node* _controls = nullptr;
    std::weak_ptr<Node> _dialog;
    int _previousTurn = -1;
    size_t _seenEvents = 0;
    bool _paintedFleetReady = false;
    std::optional<CardId> _card;
    Coord _shift = Coord::Invalid;
    Coord _targetHover = Coord::Invalid;
    bool _aimOwn = false;
    double _emoteAt = 0;
    int _cardPage = 0;
    bool _leaving = false;
    double _startedAt = 0;
    Image* _dragGhost = nullptr;
    bool _rWasDown = false;
};

// The battle screen's seams, owned by the installed services.
struct BattleScreenState {
    BattleScreen::RuntimeMaker onlineRuntime;
    std::function<void(const std::string&)> openScene;
    std::function<void()> startCardTraining;
};

}  // namespace keelwright
