#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/ArenaDef.h"
#include "content/ShipSkinDef.h"
#include "core/Rng.h"
#include "gameplay/BattleConfig.h"
#include "gameplay/Board.h"
#include "gameplay/IBattleRuntime.h"
#include "gameplay/MatchResult.h"
#include "gameplay/MatchTicket.h"
#include "ui/GridInput.h"
#include "ui/ScreenUI.h"

namespace keelwright {

class TrainingBattle;
class FxLayerView;
class VesselView;
class CellFireView;
class ArenaWaterView;

// The battle scene's screen: the briefing bar, the two charts, the instruction line and the
// controls; fleet placement, firing, cards and emotes; the animated presentation of every turn;
// the result dialog.
class BattleScreen : public ScreenUI {
public:
    // Seams to the services around the battle. Each has a working default.
    // Creates the runtime of an online match (a cloud room or a match server opponent).
    static inline std::function<std::unique_ptr<IBattleRuntime>(const MatchTicket&, const BattleConfig&)> OnlineRuntime;
    // Opens a scene (the engine's scene switch unless replaced).
    static inline std::function<void(const std::string&)> OpenScene;
    // Starts the card training from the finished Classic lesson.
    static inline std::function<void()> StartCardTraining;

    static constexpr float RingWidth = 64.0f;

    BattleScreen();
    ~BattleScreen() override;

    void Start() override;
    void OnDestroy() override;

    // The layout's numbers for a safe area of this aspect (stage size, chart rectangles).
    struct Layout {
        bool wide = false, sideRail = false;
        int stageWidth = 0, stageHeight = 0;
        float boardTop = 0;
        Rect own, enemy;  // x, y (down), w, h
        float noticeX = 0, noticeY = 0, noticeW = 0, noticeH = 0;
        float controlsH = 0;
    };
    static Layout ComputeLayout(float safeAspect, bool placing, bool training);

    // Presentation times (seconds from the start of a batch).
    static float AirstrikeArrival(int row, int boardSize);

    struct BoardView {
        bool Own = false;
        Node* Shell = nullptr;
        Vec2 RestPosition;
        double shakeStart = -1, shakeUntil = -1;
        float shakeMagnitude = 0;
        Node* Grid = nullptr;
        float Extent = 0;
        Node* Ships = nullptr;
        Node* Markers = nullptr;
        Node* Guards = nullptr;  // the defence icons, kept together so they draw in one batch
        Node* Scans = nullptr;
        Node* Damage = nullptr;
        std::vector<Image*> Tiles, Marks, Defenses;
        std::vector<CellFireView*> Fires;
        std::vector<Image*> PlacementCells, AimCells;
        Image* Frame = nullptr;
        Text* Caption = nullptr;
        Text* AimLabel = nullptr;
        Image* Ghost = nullptr;
        Image* Reticle = nullptr;
        ArenaWaterView* Water = nullptr;
        float Step(int size) const { return size > 0 ? Extent / float(size) : 0.0f; }
    };

    // Read access for tests and tools.
    const MatchSnapshot& State() const;
    IBattleRuntime* Runtime() const { return _runtime.get(); }
    const BoardView& Side(bool own) const { return own ? _friendly : _enemy; }
    const Board& Draft() const { return _draft; }
    Node* Dialog() const { return Node::Alive(_dialog) ? _dialog.lock().get() : nullptr; }
    bool Placing() const;
    bool MyTurn() const;
    bool Locked() const { return _locked; }
    bool ConnectionLost() const { return _connectionLost; }
    bool Finished() const { return _finished; }
    bool Horizontal() const { return _horizontal; }
    Coord Hover() const { return _hover; }
    std::optional<CardId> ChosenCard() const { return _card; }
    const std::string& Notice() const { return _shownInstruction; }
    int StageWidth() const { return _stageWidth; }
    int StageHeight() const { return _stageHeight; }
    double ImpactUntil() const { return _impactUntil; }
    // The scheduled presentation steps as (seconds from now, what) for tests.
    std::vector<std::pair<double, std::string>> Schedule() const;
    Mark ShownMark(bool own, Coord c) const;
    bool VesselShown(bool own, int id) const { return _shownVessels.count({own, id}) > 0; }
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
    struct Scheduled {
        double at;
        std::string what;
        std::function<void()> action;
    };
    using Key = std::pair<bool, int>;

    bool Extreme() const { return _ticket.mode == GameMode::Extreme; }
    int Size() const { return _config.boardSize; }
    const std::vector<ShipDef>& MyFleet() const { return _config.FleetFor(_local); }
    bool Dragging() const { return _placementPointer.has_value(); }
    bool CanDragPlacement() const;
    BoardView& SideMut(bool own) { return own ? _friendly : _enemy; }
    Vec2 Center(bool own, Coord c) const;           // grid point of a cell's centre
    Vec2 World(bool own, Vec2 gridPoint) const;  // the same in the effects layer's world space
    float Now() const;

    void OnUpdate() override;
    void OpenBattleCardInfo(CardId card);

    // Life.
    void PrepareMatch();
    void StateChanged();
    void Notify(const std::string& message, float seconds);
    void UpdateInstruction();
    std::string Instruction() const;
    void CloseBattleDialog();
    void Exit();
    void Result();
    void FinishTraining();
    void RecordForfeitIfNeeded();
    MatchResult ResultFromState() const;

    // Layout and painting.
    void DrawShell();
    void CreateBoard(bool own, float x, float y, float w, float h);
    void Refresh(bool redrawControls);
    void PaintBoard();
    void Paint(BoardView& board);
    void PaintAim(BoardView& board);
    void DrawShip(BoardView& board, const VisibleShip& ship, const ShipSkinDef* skin, float step);
    void PaintTrainingTarget(BoardView& board);
    void RememberMarks();
    void UpdateClock();
    void UpdateEffects(float dt);

    // Placement and input.
    Coord PointerCell(const BoardView& board, Vec2 position) const;
    Coord DragOrigin(Vec2 position) const;
    void BeginPlacementDrag(const ShipDef& def, const Ship* ship, int offset, PointerEvent& e);
    void MovePlacementDrag(Vec2 position, bool redraw);
    void DropPlacementDrag(PointerEvent& e);
    void CancelPlacementGesture();
    void BindPlacementDrag(GridInput& input);
    void SelectShip(const ShipDef* def, const Ship* ship);
    void PlaceShip(Coord c);
    void PaintPlacementPreview();
    void PaintShipGhost(Image* image, Vec2 position, float step, Color tint);
    void PreviewTile(bool own, Coord c);
    void SelectTile(bool own, Coord c, bool touch);
    void DrawControls();
    void DrawPlacement(float W);
    void DrawHand(float W);
    bool CardTargetsOwn(CardId card) const;
    bool TargetChartOwn() const;

    // Actions and presentation.
    void PlayCard(CardId card, Coord target, int direction);
    void Act(const BattleAction& action);
    int EmoteIndex(const std::string& id) const;
    void Emote(int index, bool mine);
    void Banner(const std::string& text, Color color);
    void After(double delay, std::string what, std::function<void()> action);
    void RunScheduled();
    void QueueShotPresentation();
    float PresentTimeline(const std::vector<VisibleEvent>& events);
    float StartStrike(CardId card, bool defenderIsLocal, Coord target);
    float LaunchShot(const VisibleEvent& shot, bool own, float delay);
    void Impact(const VisibleEvent& shot, bool own);
    void RevealImpact(const VisibleEvent& shot, bool defenderIsLocal);
    static bool OnHull(const VisibleShip& ship, int length, Coord cell);
    int ShipLength(const VisibleShip& ship) const;
    std::string TrainingInstruction() const;
    void Shake(BoardView& board, float magnitude, float seconds);
    void Fade(Node* node, double stay, double fade);

    // Match.
    MatchTicket _ticket;
    BattleConfig _config;
    std::unique_ptr<IBattleRuntime> _runtime;
    TrainingBattle* _lesson = nullptr;
    PlayerSlot _local = PlayerSlot::One;
    const ArenaDef* _arena = nullptr;
    const ShipSkinDef* _skin = nullptr;
    const ShipSkinDef* _enemySkin = nullptr;
    Board _draft;
    Rng _placementRng{1};
    MatchSnapshot _empty;
    size_t _changedToken = 0, _errorToken = 0;

    FxLayerView* _fxView = nullptr;

    // Presentation state.
    std::map<Key, VesselView*> _vessels;
    std::set<Key> _shownVessels;
    std::map<std::pair<bool, int>, Mark> _pendingMarks;  // (own chart, cell index)
    std::map<std::pair<bool, int>, int> _heldHits;       // cells kept at Hit until their ship's sinking lands
    std::vector<int32_t> _lastHomeMarks, _lastTargetMarks;
    bool _hasPrevious = false;
    bool _finished = false, _resultScheduled = false, _locked = false, _connectionLost = false;
    bool _wide = false, _sideRail = false, _placementLayout = false;
    int _stageWidth = 960, _stageHeight = 1440;
    Rect _layoutBounds{-1, -1, -1, -1};
    float _boardTop = 0;
    Rect _emoteRow{0, 0, 0, 0};  // the emote buttons on the page, where the bubbles show (empty: none)
    BoardView _friendly, _enemy;
    Node* _controls = nullptr;
    std::weak_ptr<Node> _dialog;
    Text* _clockText = nullptr;
    Text* _subtitle = nullptr;
    Text* _notice = nullptr;
    Text* _fleetSummary = nullptr;
    Image* _clockBar = nullptr;
    Image* _turnBadge = nullptr;
    float _clockBarWidth = 0;
    int _clockSecond = -2;
    double _clockPunchAt = -1;
    float _clockPunch = 0;
    std::string _status;
    double _statusUntil = -1;
    std::string _shownInstruction;
    int _previousTurn = -1;
    size_t _seenEvents = 0;
    bool _paintedFleetReady = false;
    std::optional<CardId> _card;
    Coord _shift = Coord::Invalid;
    Coord _targetHover = Coord::Invalid;
    bool _aimOwn = false;
    double _impactUntil = 0;
    double _emoteAt = 0;
    int _cardPage = 0;
    bool _leaving = false;
    bool _resultRecorded = false;
    double _startedAt = 0;

    // Placement.
    Coord _hover = Coord::Invalid;
    bool _horizontal = true;
    std::optional<ShipDef> _selectedShip;
    std::optional<int> _movingShip;  // id of the placed ship being moved
    int _grabOffset = 0;
    std::optional<int> _placementPointer;
    Vec2 _dragPosition;
    Image* _dragGhost = nullptr;
    std::string _rotateText = "ROTATE  H";
    bool _rWasDown = false;

    std::vector<Scheduled> _scheduled;
    std::vector<std::pair<std::weak_ptr<Node>, std::pair<double, double>>> _fading;  // node, (fade start, end)
};

}  // namespace keelwright
