#include "ui/screens/BattleScreen.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/BotRoster.h"
#include "assetsgen/AudioService.h"
#include "cards/CardRules.h"
#include "cards/StrikePattern.h"
#include "content/CampaignNodeDef.h"
#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "content/EmoteDef.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "engine/Engine.h"
#include "gameplay/BattleFactory.h"
#include "gameplay/GameSession.h"
#include "gameplay/LocalBattle.h"
#include "gameplay/TrainingBattle.h"
#include "ads/ReleaseCommerce.h"
#include "profile/MatchRewards.h"
#include "profile/ProgressionService.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"
#include "ui/KeelWrightApp.h"
#include "assetsgen/ArtInputs.h"
#include "assetsgen/ArtViews.h"
#include "assetsgen/SpriteFactory.h"
#include "ui/CardGuide.h"

namespace keelwright {


namespace {

constexpr float NoticeSeconds = 2.4f;

const Color& Ink = ScreenUI::Ink;
const Color& Panel = ScreenUI::Panel;
const Color& Line = ScreenUI::Line;
const Color& Snow = ScreenUI::Snow;
const Color& Muted = ScreenUI::Muted;
const Color& Aqua = ScreenUI::Aqua;
const Color& Gold = ScreenUI::Gold;
const Color& Coral = ScreenUI::Coral;

using HexFn = Color (*)(std::string_view);
constexpr HexFn Hex = &ScreenUI::Hex;

// A rounded surface, handed back as its image so it can be recoloured.
Image* Plate(Node* p, const std::string& name, float x, float y, float w, float h, Color color) {
    return ScreenUI::Surface(p, name, x, y, w, h, color)->GetComponent<Image>();
}

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

std::string Upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

std::string CellLabel(Coord c) {
    if (c.x < 0 || c.y < 0 || c.x > 25) return {};
    return std::string(1, static_cast<char>('A' + c.x)) + std::to_string(c.y + 1);
}

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string CardName(CardId id) {
    const CardDef* def = ContentDatabase::Card(id);
    return def && !def->displayName.empty() ? def->displayName : std::string(EnumText(id));
}

Color CardAccent(CardId id) {
    const CardDef* def = ContentDatabase::Card(id);
    return def ? def->accent : Gold;
}

std::string ShortName(CardId id) {
    switch (id) {
        case CardId::TacticalShift: return "SHIFT";
        case CardId::Repair: return "REPAIR";
        case CardId::SeaMine: return "SEA MINE";
        case CardId::DepthMine: return "DEPTH MINE";
        case CardId::BurnOcean: return "BURN OCEAN";
        case CardId::PatchCrew: return "PATCH CREW";
        case CardId::PoseidonHeal: return "POSEIDON HEAL";
        case CardId::PoseidonWrath: return "POSEIDON WRATH";
        case CardId::PirateShip: return "PIRATE SHIP";
        case CardId::ChainLightning: return "CHAIN LIGHTNING";
        default: return Upper(std::string(EnumText(id)));
    }
}

std::string MatchTypeName(MatchType t) {
    switch (t) {
        case MatchType::Casual: return "CASUAL";
        case MatchType::Ranked: return "RANKED";
        case MatchType::Campaign: return "CAMPAIGN";
        case MatchType::Practice: return "PRACTICE";
    }
    return "PRACTICE";
}

std::string Replace(std::string s, const std::string& key, const std::string& value) {
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
        s.replace(at, key.size(), value);
    return s;
}

bool Valid(Coord c, int size) { return c.x >= 0 && c.y >= 0 && c.x < size && c.y < size; }

const ShipDef* FindDef(const std::vector<ShipDef>& fleet, const std::string& id) {
    for (const ShipDef& d : fleet)
        if (d.id == id) return &d;
    if (id == FleetRules::Pirate.id) return &FleetRules::Pirate;
    return nullptr;
}

}  // namespace

BattleScreen::BattleScreen() {
    if (!OpenScene) OpenScene = [](const std::string& scene) { KeelWrightApp::Open(scene); };
}

BattleScreen::~BattleScreen() = default;

const MatchSnapshot& BattleScreen::State() const { return _runtime ? _runtime->State() : _empty; }
bool BattleScreen::Placing() const { return State().phase == MatchPhase::Placement; }
bool BattleScreen::MyTurn() const { return State().phase == MatchPhase::Battle && State().current == _local; }
float BattleScreen::Now() const { return static_cast<float>(Clock::RealtimeSinceStartup()); }

bool BattleScreen::CanDragPlacement() const {
    return Placing() && !State().fleetReady && !_locked && !_connectionLost && !Dialog();
}

void BattleScreen::OpenBattleCardInfo(CardId card) {
    if (Dialog()) return;
    Node* holder = CardDetails(card, !_lesson, [this] { Refresh(true); }, false);
    _dialog = holder->weak_from_this();
    if (_lesson && _lesson->RequiredCard() == card && !_card) Refresh(true);
}

// ---------------------------------------------------------------------------------------------
// Life

void BattleScreen::PrepareMatch() {
    if (GameSession::HasMatch()) return;
    Rng rng(Clock::TickCount());
    const int32_t trophies = 0;
    BotProfile bot = BotRoster::ForTrophies(trophies, rng, GameMode::Classic);
    const MatchTicket ticket = MatchTicket::ForBot(GameMode::Classic, MatchType::Practice, bot, Clock::TickCount());
    BattleFactory::Prepare(ticket, nullptr);
    GameSession::ReturnScene = SceneNames::MainMenu;
}

void BattleScreen::Start() {
    _startedAt = Clock::RealtimeSinceStartup();
    _fxView = Fx;
    PrepareMatch();
    if (!GameSession::HasMatch()) return;
    _ticket = *GameSession::Ticket;
    _config = *GameSession::Config;
    if (_ticket.tutorial && _config.boardSize != TrainingBattle::BoardSize) {
        TrainingBattle::Configure(_config);
        GameSession::Config = _config;
    }
    _local = _ticket.localSlot;
    _arena = ContentDatabase::Arena(GameSession::ArenaId.empty() ? std::optional<std::string_view>{}
                                                                 : std::optional<std::string_view>{GameSession::ArenaId});
    _skin = ContentDatabase::Skin(SaveService::Data().equippedSkin);
    _enemySkin = ContentDatabase::Skin(_ticket.opponentSkinId);
    _placementRng = Rng(Clock::TickCount());
    _draft = Board(_config.boardSize);
    _draft.SetRocks(_config.rocks);
    if (!MyFleet().empty()) _selectedShip = MyFleet().front();

    if (_ticket.tutorial) {
        auto lesson = std::make_unique<TrainingBattle>(_config);
        _lesson = lesson.get();
        _runtime = std::move(lesson);
    } else if (_ticket.kind == OpponentKind::Human) {
        if (OnlineRuntime) _runtime = OnlineRuntime(_ticket, _config);
    } else {
        _runtime = std::make_unique<LocalBattle>(_config, _ticket);
    }
    if (!_runtime) {
        Log::Error("[Battle] no runtime for this match");
        _connectionLost = true;
        _status = "Connection lost. This match cannot be played here.";
        _statusUntil = Now() + 3600;
        DrawShell();
        UpdateInstruction();
        return;
    }
    _changedToken = _runtime->Changed.Subscribe([this] { StateChanged(); });
    _errorToken = _runtime->Error.Subscribe([this](const std::string& e) { ShowError(e); });
    Audio::Music(MusicTrack::Battle, _arena ? std::optional<ArenaTheme>(_arena->theme) : std::nullopt);
    _fxView->layer.Prime(80);
    DrawShell();
    Refresh(true);
    RememberMarks();
    _seenEvents = 0;
    if (GameSession::Node && !GameSession::Node->taunt.empty()) Notify(GameSession::Node->taunt, 4);
}

void BattleScreen::OnDestroy() {
    if (_runtime) {
        _runtime->Changed.Unsubscribe(_changedToken);
        _runtime->Error.Unsubscribe(_errorToken);
        _runtime->Dispose();
    }
    _scheduled.clear();
}

void BattleScreen::OnUpdate() {
    const float dt = Clock::UnscaledDeltaTime();
    UpdateEffects(dt);
    if (!_runtime) {
        RunScheduled();
        return;
    }
    Rect safe = Screen::SafeArea();
    if (safe.w <= 0) safe = {0, 0, float(Screen::Width()), float(Screen::Height())};
    if (!(safe == _layoutBounds)) {
        const float aspect = safe.w / std::max(safe.h, 1.0f);
        const bool landscape = aspect > 1.16f;
        if (landscape != _wide || (Now() >= _impactUntil && !Dragging())) {
            CancelPlacementGesture();
            DrawShell();
            Refresh(true);
        }
    }
    if (Dragging() && !CanDragPlacement()) {
        CancelPlacementGesture();
        PaintPlacementPreview();
    }
    _runtime->Tick(dt);
    RunScheduled();
    UpdateClock();
    UpdateInstruction();
    if (!Engine::Headless()) {
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        const bool r = keys && keys[SDL_SCANCODE_R];
        if (r && !_rWasDown && Placing() && !State().fleetReady && !_locked) Rotate();
        _rWasDown = r;
    }
}

void BattleScreen::UpdateClock() {
    if (!_clockText) return;
    const MatchSnapshot& s = State();
    const float r = _runtime ? _runtime->Remaining() : 0.0f;
    const int shown = _lesson || s.phase == MatchPhase::Over ? -1 : static_cast<int>(std::ceil(r));
    if (shown != _clockSecond) {
        _clockSecond = shown;
        _clockText->SetText(shown < 0 ? "\xE2\x80\x94" : TwoDigits(shown));
    }
    _clockText->color = r < 5 && shown >= 0 ? Coral : Snow;
    const float total = s.phase == MatchPhase::Placement ? float(GameConstants::PlacementSeconds) : _config.turnSeconds;
    if (_clockBar) _clockBar->GetNode().sizeDelta.x = _clockBarWidth * std::clamp(total > 0 ? r / total : 0.0f, 0.0f, 1.0f);
    // The digits' pulse after a heavy impact.
    const double since = Clock::RealtimeSinceStartup() - _clockPunchAt;
    float k = 1.0f;
    if (_clockPunchAt >= 0 && since < 0.23) k = 1.0f + _clockPunch * float(std::sin(since / 0.23 * 3.14159265));
    _clockText->GetNode().localScale = {k, k, 1};
}

void BattleScreen::UpdateEffects(float dt) {
    (void)dt;
    const double now = Clock::RealtimeSinceStartup();
    for (BoardView* b : {&_friendly, &_enemy}) {
        if (!b->Shell || b->Shell->Destroyed()) continue;
        if (now < b->shakeUntil) {
            const float p = float((now - b->shakeStart) / std::max(1e-3, b->shakeUntil - b->shakeStart));
            const float m = b->shakeMagnitude * (1.0f - p);
            const float ph = float(now * 61.0);
            b->Shell->anchoredPosition = b->RestPosition + Vec2{m * std::sin(ph), m * std::cos(ph * 1.3f)};
        } else if (b->shakeUntil >= 0) {
            b->Shell->anchoredPosition = b->RestPosition;
            b->shakeUntil = -1;
        }
    }
    for (auto it = _fading.begin(); it != _fading.end();) {
        Node* n = Node::Alive(it->first) ? it->first.lock().get() : nullptr;
        if (!n) {
            it = _fading.erase(it);
            continue;
        }
        const auto [from, to] = it->second;
        if (now >= to) {
            n->Destroy();
            it = _fading.erase(it);
            continue;
        }
        if (now > from)
            if (auto* g = n->GetComponent<CanvasGroup>()) g->alpha = float(1.0 - (now - from) / (to - from));
        ++it;
    }
}

void BattleScreen::After(double delay, std::string what, std::function<void()> action) {
    if (delay <= 0) {
        action();
        return;
    }
    _scheduled.push_back({Clock::RealtimeSinceStartup() + delay, std::move(what), std::move(action)});
}

void BattleScreen::RunScheduled() {
    const double now = Clock::RealtimeSinceStartup();
    // Steps may schedule more steps: take the due ones out first, in time order.
    std::vector<Scheduled> due;
    for (auto it = _scheduled.begin(); it != _scheduled.end();) {
        if (it->at <= now) {
            due.push_back(std::move(*it));
            it = _scheduled.erase(it);
        } else {
            ++it;
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) { return a.at < b.at; });
    for (auto& s : due) s.action();
}

std::vector<std::pair<double, std::string>> BattleScreen::Schedule() const {
    std::vector<std::pair<double, std::string>> out;
    const double now = Clock::RealtimeSinceStartup();
    for (const auto& s : _scheduled) out.emplace_back(s.at - now, s.what);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

void BattleScreen::StateChanged() {
    _locked = false;
    QueueShotPresentation();
    const MatchSnapshot& s = State();
    if (_placementLayout && s.phase != MatchPhase::Placement) {
        CancelPlacementGesture();
        if (!_wide && s.phase == MatchPhase::Battle) DrawShell();
        _placementLayout = false;
    }
    if (s.phase == MatchPhase::Battle) {
        if (s.turn != _previousTurn) _card.reset();
        _previousTurn = s.turn;
    }
    for (const VisibleEvent& e : s.events) {
        if (e.type == BattleEventType::CardPlayed && e.slot == _local) _card.reset();
        if (e.type == BattleEventType::TurnStarted && e.slot == _local) Audio::Play(Sfx::TurnStart, 0.65f);
    }
    const bool redraw = !(s.phase == MatchPhase::Placement && s.fleetReady == _paintedFleetReady);
    Refresh(redraw);
    RememberMarks();
    const float d = PresentTimeline(s.events);
    if (s.phase == MatchPhase::Over && !_resultScheduled) {
        _resultScheduled = true;
        if (s.forfeit)
            Result();
        else
            After(d + 1.0, "result", [this] { Result(); });
    }
}

void BattleScreen::Notify(const std::string& message, float seconds) {
    _status = message;
    _statusUntil = Now() + seconds;
    if (!_lesson) UpdateInstruction();
}

void BattleScreen::UpdateInstruction() {
    if (!_notice) return;
    const std::string text = !_lesson && Now() < _statusUntil ? _status : Instruction();
    if (text != _shownInstruction) {
        _shownInstruction = text;
        _notice->SetText(text);
    }
}

std::string BattleScreen::Instruction() const {
    const MatchSnapshot& s = State();
    if (_connectionLost) return "Connection lost.";
    if (_lesson) return TrainingInstruction();
    if (s.phase == MatchPhase::Placement) {
        if (s.fleetReady) return "Fleet deployed. Waiting for the other captain.";
        if (_draft.IsFleetComplete(MyFleet())) return "Drag a ship to move it, or deploy your fleet.";
        return "Drag ships onto your fleet grid.";
    }
    if (s.phase == MatchPhase::Over) return "Battle resolved.";
    if (_card) {
        if (*_card == CardId::TacticalShift && Valid(_shift, Size())) return "Choose a direction for Tactical Shift.";
        return std::string(CardGuide::Target(*_card));
    }
    if (MyTurn() && s.jammed) return "Jammed \xC2\xB7 your next shot may drift.";
    if (MyTurn() && s.smoke) return "Smoke \xC2\xB7 marked coordinates are obscured.";
    if (!MyTurn()) return "Wait for your opponent to play.";
    return Extreme() ? "Play a card or tap the enemy grid to fire." : "Tap an open square to fire.";
}

std::string BattleScreen::TrainingInstruction() const {
    if (!_lesson) return {};
    const bool ready = _lesson->Step() == TrainingStep::Deploy ? _draft.IsFleetComplete(MyFleet())
                                                                : _card && _card == _lesson->RequiredCard();
    return std::string(_lesson->Instruction(ready));
}

void BattleScreen::ShowError(const std::string& error) {
    _locked = false;
    if (!Placing()) {
        PaintAim(_friendly);
        PaintAim(_enemy);
    }
    // Once the connection is lost it stays lost: later errors do not bring the screen back.
    const bool lost = error.rfind("Connection lost", 0) == 0;
    if (lost) _connectionLost = true;
    Notify(error, lost ? 3600.0f : 3.0f);
    Audio::Play(Sfx::CardDeny, 0.65f);
    if (_connectionLost && Dragging()) CancelPlacementGesture();
    if (_controls) DrawControls();
}

void BattleScreen::ConfirmLeave() {
    if (Dialog()) return;
    if (_lesson) {
        Node* d = Overlay("Leave the tutorial?", "You can replay this lesson from Fleet Command.", 616);
        _dialog = d->Parent()->weak_from_this();
        ActionButton(d, "KEEP PLAYING", 48, 472, 345, 71, [this] { CloseBattleDialog(); }, Aqua, 24);
        ActionButton(d, "LEAVE", 413, 472, 355, 71, [this] { Exit(); }, Line, 24);
        return;
    }
    if (_connectionLost || _finished) {
        Exit();
        return;
    }
    if (State().phase == MatchPhase::Over) return;
    Node* d = Overlay("Forfeit match?", "Your opponent will receive the win.", 616);
    _dialog = d->Parent()->weak_from_this();
    ActionButton(d, "KEEP PLAYING", 48, 472, 345, 71, [this] { CloseBattleDialog(); }, Aqua, 24);
    ActionButton(d, "FORFEIT", 413, 472, 355, 71,
                 [this] {
                     CloseBattleDialog();
                     _leaving = true;
                     _runtime->Leave();
                     if (_ticket.kind == OpponentKind::Human && !_finished) {
                         _locked = true;
                         Notify("Leaving match\xE2\x80\xA6", 4);
                         After(3.0, "leave", [this] {
                             if (!_finished) Exit();
                         });
                     }
                 },
                 Coral, 24);
}

void BattleScreen::CloseBattleDialog() {
    if (Node* d = Dialog()) d->Destroy();
    _dialog.reset();
}

// The match as the latest snapshot tells it: outcome, rating change and statistics.
MatchResult BattleScreen::ResultFromState() const {
    const MatchSnapshot& s = State();
    MatchResult r;
    r.won = s.winner == static_cast<int32_t>(_local);
    r.forfeit = s.forfeit;
    r.mode = _ticket.mode;
    r.type = _ticket.type;
    r.vsBot = _ticket.kind == OpponentKind::Bot;
    r.rating = s.rating;
    r.ratingDelta = s.ratingDelta;
    r.shotsFired = s.shots;
    r.hitsLanded = s.hits;
    r.shipsLost = s.lost;
    r.shipsSunk = s.sunk;
    r.turns = s.turn;
    r.campaignNodeId = GameSession::Node ? GameSession::Node->id : std::string{};
    r.opponentName = _ticket.opponentName;
    r.opponentTrophies = _ticket.opponentTrophies;
    return r;
}

void BattleScreen::RecordForfeitIfNeeded() {
    // Leaving a started match without a result still counts as the forfeit it is.
    const bool abandoned = _leaving || (_connectionLost && State().phase == MatchPhase::Battle);
    if (_resultRecorded || _lesson || !abandoned || !_runtime) return;
    _resultRecorded = true;
    MatchResult r = ResultFromState();
    r.won = false;
    r.forfeit = true;
    r.rating = MatchResult{}.rating;  // no rating arrives without a result
    r.ratingDelta = 0;
    GameSession::LastRewards = std::make_shared<MatchRewards>(ProgressionService::ApplyMatch(r));
    GameSession::LastResult = r;
}

void BattleScreen::Exit() {
    RecordForfeitIfNeeded();
    const std::string scene = GameSession::ReturnScene.empty() ? std::string(SceneNames::MainMenu) : GameSession::ReturnScene;
    GameSession::Clear();
    if (OpenScene) OpenScene(scene);
}

void BattleScreen::Result() {
    if (_finished) return;
    _finished = true;
    CloseBattleDialog();
    if (_lesson) {
        FinishTraining();
        return;
    }
    MatchResult r = ResultFromState();
    MatchRewards rewards;
    if (!_resultRecorded) rewards = ProgressionService::ApplyMatch(r);
    _resultRecorded = true;
    GameSession::LastRewards = std::make_shared<MatchRewards>(rewards);
    GameSession::LastResult = r;
    Audio::StopMusic(0.35f);
    Audio::Play(r.won ? Sfx::Victory : Sfx::Defeat, 0.84f);

    std::string line = "+" + std::to_string(rewards.coins) + " coins     +" + std::to_string(rewards.xp) + " XP";
    if (rewards.gems > 0) line += "     +" + std::to_string(rewards.gems) + " gems";
    std::string ranked;
    if (_ticket.type == MatchType::Ranked) {
        const int c = rewards.trophyDelta;
        ranked = "\nTrophies  " + (c > 0 ? "+" + std::to_string(c) : std::to_string(c)) + "  /  " + std::to_string(rewards.newTrophies);
    }
    std::string body = "Against {0}     /     {1} turns\n{2} hits   /   {3} shots\n\n{4}{5}{6}{7}{8}";
    body = Replace(body, "{0}", r.opponentName);
    body = Replace(body, "{1}", std::to_string(r.turns));
    body = Replace(body, "{2}", std::to_string(r.hitsLanded));
    body = Replace(body, "{3}", std::to_string(r.shotsFired));
    body = Replace(body, "{4}", line);
    body = Replace(body, "{5}", ranked);
    body = Replace(body, "{6}", rewards.stars > 0 ? "\nCampaign stars  " + std::to_string(rewards.stars) + " / 3" : "");
    body = Replace(body, "{7}", !rewards.unlockId.empty() ? "\nNew unlock earned" : "");
    body = Replace(body, "{8}", !rewards.chestId.empty() ? "\nChest added to the locker" : "");
    Node* d = Overlay(r.won ? "Victory" : "Defeat", body, 616);
    _dialog = d->Parent()->weak_from_this();
    _fxView->GetNode().SetAsLastSibling();
    if (r.won) _fxView->layer.Confetti(d->LocalToRoot().Apply({0.0f, 616.0f / 2 - 105.0f}), 40);
    const bool completed = !r.forfeit;
    ActionButton(d, _ticket.type == MatchType::Campaign ? "RETURN TO MAP" : "FLEET COMMAND", 48, 473, 720, 75,
                 [this, completed] {
                     auto go = [this] { Exit(); };
                     ReleaseCommerce::AfterBattle(completed, go);
                 },
                 Aqua, 28);
    Refresh(true);
}

void BattleScreen::FinishTraining() {
    SaveData& data = SaveService::Data();
    if (_ticket.mode == GameMode::Classic)
        data.classicTutorialComplete = true;
    else
        data.extremeTutorialComplete = true;
    SaveService::Save();
    Audio::StopMusic(0.35f);
    Audio::Play(Sfx::Victory, 0.78f);
    const bool classic = _ticket.mode == GameMode::Classic;
    Node* d = Overlay("Tutorial Complete",
                      classic ? "You deployed a ship, took turns, and sank the training fleet. Try the card tutorial next or "
                                "head back to Fleet Command."
                              : "You found a hidden ship with Radar and sank it with Airstrike. In a real battle, energy "
                                "returns at the start of your turn.",
                      616);
    _dialog = d->Parent()->weak_from_this();
    if (classic)
        ActionButton(d, "TRY CARD TUTORIAL", 48, 366, 720, 74,
                     [this] {
                         if (StartCardTraining) {
                             StartCardTraining();
                             return;
                         }
                         const MatchTicket t = MatchTicket::ForTraining(GameMode::Extreme, Clock::TickCount());
                         BattleFactory::Prepare(t, nullptr);
                         if (OpenScene) OpenScene(std::string(SceneNames::Battle));
                     },
                     Gold, 28);
    ActionButton(d, "FLEET COMMAND", 48, 470, 720, 75, [this] { Exit(); }, Aqua, 28);
}

// ---------------------------------------------------------------------------------------------
// Layout

BattleScreen::Layout BattleScreen::ComputeLayout(float aspect, bool placing, bool training) {
    Layout L;
    L.wide = aspect > 1.16f;
    L.sideRail = L.wide && aspect >= 1.56f;
    if (L.sideRail) {
        L.stageWidth = std::clamp(RoundHalfEven(double(aspect) * 875.0), 1370, 2260);
        L.stageHeight = 875;
    } else if (L.wide) {
        L.stageWidth = 1440;
        L.stageHeight = 1080;
    } else {
        L.stageWidth = 960;
        L.stageHeight = std::clamp(RoundHalfEven(960.0 / double(aspect)), 1600, 2300);
    }
    const float W = float(L.stageWidth), H = float(L.stageHeight);
    if (L.sideRail) {
        L.boardTop = 147;
        const float R = std::clamp(0.245f * W, 340.0f, 475.0f);
        const float O = W - R - 22;
        const float C = std::min((O - 64) / 2, 704.0f);
        const float u = (O - 22 - 2 * C - 18) / 2;
        L.own = {u, 147, C, C + 8};
        L.enemy = {u + C + 18, 147, C, C + 8};
        L.noticeX = O;
        L.noticeY = 151;
        L.noticeW = R;
        L.noticeH = 112;
        L.controlsH = 575;
    } else if (L.wide) {
        L.boardTop = 147;
        const float v = (W - 1170) / 2;
        L.own = {v, 147, 574, 582};
        L.enemy = {v + 596, 147, 574, 582};
        L.noticeX = 288;
        L.noticeY = 147 + 574 + 18;
        L.noticeW = 864;
        L.noticeH = training ? 62.0f : 44.0f;
        L.controlsH = 238;
    } else {
        L.boardTop = 162;
        const float A = H - 572;
        const float big = std::min(0.57f * A, 916.0f);
        const float small = std::min(A - big, 724.0f);
        const float e = placing ? small : big, f = placing ? big : small;
        L.enemy = {(960 - e) / 2, 162, e, e};
        L.own = {(960 - f) / 2, 162 + e + 14, f, f};
        L.noticeX = 22;
        L.noticeY = 162 + e + 14 + f + 10;
        L.noticeW = 916;
        L.noticeH = 62;
        L.controlsH = 328;
    }
    return L;
}

void BattleScreen::Relayout() {
    CancelPlacementGesture();
    DrawShell();
    Refresh(true);
}

void BattleScreen::DrawShell() {
    Rect safe = Screen::SafeArea();
    if (safe.w <= 0) safe = {0, 0, float(Screen::Width()), float(Screen::Height())};
    _layoutBounds = safe;
    const float aspect = safe.w / std::max(safe.h, 1.0f);
    const Layout L = ComputeLayout(aspect, Placing(), _lesson != nullptr);
    _wide = L.wide;
    _sideRail = L.sideRail;
    _placementLayout = Placing();
    _stageWidth = L.stageWidth;
    _stageHeight = L.stageHeight;
    _boardTop = L.boardTop;
    CloseBattleDialog();
    SetDesignSize(float(_stageWidth), float(_stageHeight));
    ResetPage();
    _vessels.clear();
    _shownVessels.clear();
    _fading.clear();
    _friendly = BoardView{};
    _enemy = BoardView{};
    if (_arena) Backdrop(SpriteFactory::ArenaBackdrop(*_arena), 0.48f);
    _fxView->GetNode().SetAsLastSibling();

    const float W0 = float(_stageWidth);
    // Briefing bar.
    Image* bar = Plate(Page, "Battle briefing", 22, _wide ? 16.0f : 18.0f, W0 - 44, _wide ? 116.0f : 135.0f,
                         {0.027f, 0.079f, 0.105f, 0.94f});
    Node* b = &bar->GetNode();
    UseAuthoredSlot(b, "Battle briefing");
    const float W = W0 - 44;
    std::string mode;
    if (_config.allCardsBoth)
        mode = "EXTREME: ALL CARDS";
    else
        mode = std::string(Extreme() ? "MODERN CARDS" : "CLASSIC TACTICAL") + "  /  " +
               (_lesson ? std::string("TUTORIAL") : MatchTypeName(_ticket.type));
    Label(b, mode, 22, 4, 0.43f * W, 26, 21, Aqua, TextAnchor::MiddleLeft, true);
    _fleetSummary = Label(b, "", 0.45f * W, 5, 0.4f * W, 44, 25, Gold, TextAnchor::MiddleCenter, true);
    const std::string me = _local == PlayerSlot::One ? _config.nameOne : _config.nameTwo;
    Label(b, me + "   VS   " + _ticket.opponentName, 22, 27, W - 200, 27, 22, Snow, TextAnchor::MiddleLeft, false, true);
    const float h = _wide ? 49.0f : 60.0f;
    _turnBadge = Plate(b, "Turn status", 21, 55, W - 180, h, Gold);
    _subtitle = Label(&_turnBadge->GetNode(), "", 13, 0, W - 206, h, _wide ? 36.0f : 43.0f, Ink, TextAnchor::MiddleLeft, true);
    ActionButton(b, "LEAVE", W - 148, 7, 129, 50, [this] { ConfirmLeave(); }, Panel, 21);
    _clockText = Label(b, "", W - 135, _wide ? 56.0f : 62.0f, 105, 50, 47, Snow, TextAnchor::MiddleRight, true);
    _clockText->GetNode().pivot = {1.0f, 0.5f};
    _clockText->GetNode().anchoredPosition = {W - 135 + 105, -((_wide ? 56.0f : 62.0f) + 25)};
    const float ry = _wide ? 109.0f : 125.0f;
    PutImage(b, "Timer rail", 21, ry, W - 42, 5, SpriteFactory::White(), Line);
    _clockBar = PutImage(b, "Turn time", 21, ry, W - 42, 5, SpriteFactory::White(), Gold);
    _clockBarWidth = W - 42;
    _clockSecond = -2;

    CreateBoard(true, L.own.x, L.own.y, L.own.w, L.own.h);
    CreateBoard(false, L.enemy.x, L.enemy.y, L.enemy.w, L.enemy.h);

    Image* box = Plate(Page, "Target instructions", L.noticeX, L.noticeY, L.noticeW, L.noticeH,
                         {0.027f, 0.079f, 0.105f, 0.94f});
    _notice = Label(&box->GetNode(), "", 15, 4, L.noticeW - 30, L.noticeH - 8, _wide ? 23.0f : 27.0f, Gold,
                    TextAnchor::MiddleCenter, true, true);
    _shownInstruction.clear();
    _controls = Box(Page, "Battle controls", L.noticeX, L.noticeY + L.noticeH + 8, L.noticeW, L.controlsH);
    UseAuthoredSlot(_controls, "Battle controls");
    _dragGhost = PutImage(Page, "Dragged ship", 0, 0, 10, 10, nullptr, Color::White());
    _dragGhost->preserveAspect = true;
    _dragGhost->GetNode().SetActive(false);
    _fxView->GetNode().SetAsLastSibling();
}

void BattleScreen::CreateBoard(bool own, float x, float y, float width, float height) {
    BoardView& B = SideMut(own);
    B = BoardView{};
    B.Own = own;
    const int N = Size();
    Image* shell = Plate(Page, own ? "Friendly chart" : "Enemy chart", x, y, width, height, Ink);
    B.Shell = &shell->GetNode();
    B.RestPosition = B.Shell->anchoredPosition;
    B.Extent = std::min(width - 52, height - 63);
    Node* water = Box(B.Shell, "Animated water", 7, 7, width - 14, height - 14);
    B.Water = &water->AddComponent<ArenaWaterView>();
    if (_arena) B.Water->SetArena(ArtOf(*_arena), true);
    B.Water->SetEnemyView(!own);
    const Color F = own ? Aqua : Coral;
    B.Frame = PutImage(B.Shell, "Chart frame", 1, 1, width - 2, height - 2, SpriteFactory::RoundRectOutline(), F, true);
    Plate(B.Shell, "Chart plate", 12, 9, width - 24, 32, Ink);
    B.Caption = Label(B.Shell, "", 13, 9, width - 26, 32, _wide ? 20.0f : 17.0f, F, TextAnchor::MiddleCenter, true);
    const float gx = (width - B.Extent) / 2;
    B.Grid = Box(B.Shell, "Grid", gx, 57, B.Extent, B.Extent);
    const float s = B.Extent / float(N);
    // The coordinates sit on dark strips, so they read over a pale sky as well as deep water.
    const Color backing{Ink.r, Ink.g, Ink.b, 0.82f};
    PutImage(B.Shell, "Column strip", gx, 39, B.Extent, 17, SpriteFactory::White(), backing);
    PutImage(B.Shell, "Row strip", gx - 23, 57, 21, B.Extent, SpriteFactory::White(), backing);
    for (int i = 0; i < N; ++i) {
        Label(B.Shell, std::string(1, char('A' + i)), gx + s * float(i), 39, s, 17, 15, Snow, TextAnchor::MiddleCenter, true);
        Label(B.Shell, std::to_string(i + 1), gx - 23, 57 + s * float(i), 21, s, 14, Snow, TextAnchor::MiddleCenter, true);
    }
    const auto white = SpriteFactory::White();
    const Color lineTint{0.64f, 0.89f, 0.89f, 0.4f};
    for (int i = 0; i <= N; ++i) {
        PutImage(B.Grid, "Latitude", 0, s * float(i) - 0.6f, B.Extent, 1.2f, white, lineTint);
        PutImage(B.Grid, "Longitude", s * float(i) - 0.6f, 0, 1.2f, B.Extent, white, lineTint);
    }
    for (int cy = 0; cy < N; ++cy)
        for (int cx = 0; cx < N; ++cx) {
            const Coord c{cx, cy};
            Image* t = PutImage(B.Grid, CellLabel(c), s * float(cx), s * float(cy), s, s, white, Line);
            t->raycastTarget = true;
            auto& in = t->GetNode().AddComponent<GridInput>();
            in.ClickWithPointer = [this, own, c](PointerEvent& e) { SelectTile(own, c, e.pointerId >= 0); };
            in.Down = [this, own, c](PointerEvent& e) {
                if (e.pointerId >= 0 && !Placing()) PreviewTile(own, c);
            };
            in.Enter = [this, own, c] { PreviewTile(own, c); };
            in.Exit = [this, own] { PreviewTile(own, Coord::Invalid); };
            in.Begin = [this, own, c](PointerEvent& e) {
                if (!own || !Placing()) return;
                const Ship* ship = _draft.ShipAt(c);
                if (ship) BeginPlacementDrag(ship->Def, ship, ship->IndexOf(c), e);
            };
            if (own) BindPlacementDrag(in);
            B.Tiles.push_back(t);
        }
    for (int i = 0; i < N; ++i) {
        if (own) {
            Image* p = PutImage(B.Grid, "Placement cell", 0, 0, s, s, white, {1, 1, 1, 0});
            p->GetNode().SetActive(false);
            B.PlacementCells.push_back(p);
        }
        Image* a = PutImage(B.Grid, "Card target", 0, 0, s, s, white, {1, 1, 1, 0});
        a->GetNode().SetActive(false);
        B.AimCells.push_back(a);
    }
    B.Ships = Box(B.Grid, "Vessels", 0, 0, B.Extent, B.Extent);
    B.Markers = Box(B.Grid, "Shot markers", 0, 0, B.Extent, B.Extent);
    B.Guards = Box(B.Grid, "Defenses", 0, 0, B.Extent, B.Extent);
    B.Damage = Box(B.Grid, "Persistent fires", 0, 0, B.Extent, B.Extent);
    const auto shield = SpriteFactory::Icon(IconId::Shield);
    for (int cy = 0; cy < N; ++cy)
        for (int cx = 0; cx < N; ++cx) {
            Image* m = PutImage(B.Markers, "Target result", s * float(cx), s * float(cy), s, s, SpriteFactory::Circle(),
                                Color::White());
            m->preserveAspect = true;
            m->GetNode().SetActive(false);
            B.Marks.push_back(m);
            Image* d = PutImage(B.Guards, "Defense", s * float(cx) + 0.62f * s, s * float(cy) + 3, 0.3f * s, 0.3f * s,
                                shield, Gold);
            d->preserveAspect = true;
            d->GetNode().SetActive(false);
            B.Defenses.push_back(d);
            B.Fires.push_back(nullptr);
        }
    B.Scans = Box(B.Grid, "Recon areas", 0, 0, B.Extent, B.Extent);
    B.Ghost = PutImage(B.Grid, "Placement preview", 0, 0, s, s, nullptr, Color::White());
    B.Ghost->preserveAspect = true;
    B.Ghost->GetNode().SetActive(false);
    B.Reticle = PutImage(B.Grid, "Aim reticle", 0, 0, s, s, SpriteFactory::Icon(IconId::Crosshair), Gold);
    B.Reticle->GetNode().SetActive(false);
    B.AimLabel = Label(B.Shell, "", width - 99, 9, 76, 31, 19, Gold, TextAnchor::MiddleRight, true, false, false);
}

// ---------------------------------------------------------------------------------------------
// Painting

void BattleScreen::Refresh(bool redrawControls) {
    if (!_subtitle) return;
    const MatchSnapshot& s = State();
    const bool placing = s.phase == MatchPhase::Placement;
    const bool over = s.phase == MatchPhase::Over;
    _subtitle->SetText(over ? "MATCH COMPLETE"
                            : s.phase == MatchPhase::Battle ? (MyTurn() ? "YOUR TURN" : "OPPONENT'S TURN")
                                                            : (s.fleetReady ? "WAITING FOR OPPONENT" : "PLACE YOUR FLEET"));
    _subtitle->color = MyTurn() || placing ? Ink : Snow;
    _turnBadge->color = placing ? Gold : over ? Line : MyTurn() ? Aqua : Hex("#703B35");
    _clockBar->color = MyTurn() ? Aqua : placing ? Gold : Coral;
    if (_friendly.Caption)
        _friendly.Caption->SetText(placing ? "YOUR FLEET  /  DOCKYARD"
                                           : "YOUR FLEET  /  " + std::to_string(s.ownAlive) + " AFLOAT");
    if (_enemy.Caption)
        _enemy.Caption->SetText(placing ? "ENEMY WATERS  /  HIDDEN"
                                        : "ENEMY WATERS  /  " + std::to_string(s.enemyAlive) + " AFLOAT");
    _fleetSummary->SetText(placing ? "" : "ENEMY SHIPS LEFT " + std::to_string(s.enemyAlive));
    UpdateInstruction();
    PaintBoard();
    if (redrawControls) DrawControls();
    _paintedFleetReady = s.fleetReady;
}

void BattleScreen::PaintBoard() {
    if (!_friendly.Grid) return;
    _shownVessels.clear();
    Paint(_friendly);
    Paint(_enemy);
    for (auto& [key, v] : _vessels) v->GetNode().SetActive(_shownVessels.count(key) > 0);
}

Mark BattleScreen::ShownMark(bool own, Coord c) const {
    const MatchSnapshot& s = State();
    if (!s.InBounds(c)) return Mark::Unknown;
    const int i = c.y * s.size + c.x;
    if (auto it = _pendingMarks.find({own, i}); it != _pendingMarks.end()) return it->second;
    const Mark m = own ? s.HomeAt(c) : s.TargetAt(c);
    if (m == Mark::Sunk && _heldHits.count({own, i})) return Mark::Hit;
    return m;
}

bool BattleScreen::CardTargetsOwn(CardId card) const {
    const CardRule* rule = CardRules::Find(card);
    return rule && rule->target != CardTarget::None && !rule->TargetsEnemy();
}

bool BattleScreen::TargetChartOwn() const { return _card && CardTargetsOwn(*_card); }

void BattleScreen::Paint(BoardView& B) {
    if (!B.Grid) return;
    const MatchSnapshot& s = State();
    const int N = Size();
    const float step = B.Step(N);
    for (auto& c : std::vector<Node::Ptr>(B.Scans->Children())) c->Destroy();
    const bool preview = B.Own && s.phase == MatchPhase::Placement && !s.fleetReady;
    bool active = false;
    if (preview)
        active = true;
    else if (MyTurn())
        active = B.Own == TargetChartOwn();
    B.Frame->color = WithAlpha(B.Own ? Aqua : Coral, active ? 0.92f : 0.34f);

    // Ships.
    if (preview) {
        for (const auto& ship : _draft.Ships()) DrawShip(B, MatchSnapshot::Visible(*ship), _skin, step);
    } else {
        for (const VisibleShip& v : B.Own ? s.ships : s.revealed) DrawShip(B, v, B.Own ? _skin : _enemySkin, step);
    }
    if (B.Own)
        PaintPlacementPreview();
    else
        B.Ghost->GetNode().SetActive(false);
    PaintAim(B);

    // Cells. The snapshot's grids are used only when they match the board.
    const bool gridOk = s.size == N;
    const auto ring = SpriteFactory::Ring();
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const Coord c{x, y};
            const size_t i = size_t(y * N + x);
            Mark m = Mark::Unknown;
            if (preview)
                m = _draft.IsRock(c) ? Mark::Rock : Mark::Unknown;
            else if (gridOk)
                m = ShownMark(B.Own, c);
            Color t;
            switch (m) {
                case Mark::Miss: t = {0.025f, 0.11f, 0.16f, 0.63f}; break;
                case Mark::Hit: t = {0.55f, 0.12f, 0.03f, 0.56f}; break;
                case Mark::Sunk: t = {0.29f, 0.035f, 0.045f, 0.63f}; break;
                case Mark::Blocked: t = {0.05f, 0.26f, 0.36f, 0.6f}; break;
                case Mark::Rock: t = {0.034f, 0.07f, 0.09f, 0.72f}; break;
                default: {
                    float a = (x + y) % 2 == 0 ? 0.24f : 0.14f;
                    if (!B.Own && s.phase == MatchPhase::Placement) a += 0.24f;
                    t = {0.025f, 0.1f, 0.155f, a};
                }
            }
            if (!B.Own && s.smoke && Valid(s.smokeCorner, N) && x >= s.smokeCorner.x && x < s.smokeCorner.x + 4 &&
                y >= s.smokeCorner.y && y < s.smokeCorner.y + 4)
                t = Color::Lerp(t, {0.38f, 0.54f, 0.59f, 0.72f}, 0.72f);
            B.Tiles[i]->color = t;

            Image* g = B.Marks[i];
            float inset = 0;
            bool show = true;
            switch (m) {
                case Mark::Miss: g->sprite = ring; g->color = Hex("#A7ECF5"); inset = 0.31f * step; break;
                case Mark::Sunk: g->sprite = SpriteFactory::Icon(IconId::Cross); g->color = Hex("#FFD7A7"); inset = 0.25f * step; break;
                case Mark::Blocked: g->sprite = SpriteFactory::Icon(IconId::Shield); g->color = Aqua; inset = 0.25f * step; break;
                case Mark::Rock:
                    g->sprite = SpriteFactory::Rock(_arena ? _arena->theme : ArenaTheme::Lagoon, (x + y) % 3);
                    g->color = Color::White();
                    inset = 0.09f * step;
                    break;
                default: show = false;
            }
            g->GetNode().SetActive(show);
            if (show) Place(&g->GetNode(), step * float(x) + inset, step * float(y) + inset, step - 2 * inset, step - 2 * inset);

            // Fires burn exactly while their cell shows a hit.
            if (m == Mark::Hit && !B.Fires[i])
                B.Fires[i] = &CellFireView::Create(*B.Damage, {step * (float(x) + 0.5f), -step * (float(y) + 0.51f)}, step,
                                                   x + y * N);
            if (B.Fires[i]) B.Fires[i]->SetBurning(m == Mark::Hit);

            const bool defense = B.Own && !preview && gridOk && s.defenses.size() == size_t(N * N) && s.defenses[i] != 0;
            B.Defenses[i]->GetNode().SetActive(defense);
            if (defense) B.Defenses[i]->sprite = SpriteFactory::Icon(s.defenses[i] % 2 == 1 ? IconId::Shield : IconId::Mine);
        }

    if (!B.Own && !preview) {
        std::vector<Coord> drawn;
        int shown = 0;
        for (auto it = s.scans.rbegin(); it != s.scans.rend() && shown < 4; ++it, ++shown) {
            const ScanRecord& r = *it;
            if (!Valid(r.topLeft, N) || r.size <= 0 || r.size > N) continue;
            if (std::find(drawn.begin(), drawn.end(), r.topLeft) != drawn.end()) continue;
            drawn.push_back(r.topLeft);
            const Color col = r.scrambled ? Coral : Gold;
            const float n = float(std::min(r.size, N - std::min(r.topLeft.x, r.topLeft.y)));
            PutImage(B.Scans, "Scanned area", step * float(r.topLeft.x) + 2, step * float(r.topLeft.y) + 2, step * n - 5,
                     step * n - 5, SpriteFactory::RoundRectOutline(), col, true);
            Image* cnt = Plate(B.Scans, "Recon count", step * (float(r.topLeft.x) + n) - 31, step * float(r.topLeft.y) + 4,
                                 27, 25, Ink);
            Label(&cnt->GetNode(), std::to_string(r.count) + (r.scrambled ? "?" : ""), 0, 0, 27, 25, 15, col,
                  TextAnchor::MiddleCenter, true);
        }
    }
    PaintTrainingTarget(B);
}

int BattleScreen::ShipLength(const VisibleShip& v) const {
    const ShipDef* def = FindDef(MyFleet(), v.defId);
    if (!def) def = FindDef(_config.FleetFor(Other(_local)), v.defId);
    return def ? def->size : 0;
}

void BattleScreen::DrawShip(BoardView& B, const VisibleShip& v, const ShipSkinDef* skin, float step) {
    const ShipDef* def = FindDef(MyFleet(), v.defId);
    if (!def) def = FindDef(_config.FleetFor(Other(_local)), v.defId);
    if (!def || !Valid(v.origin, Size())) return;
    if (def->id == FleetRules::Pirate.id) skin = ContentDatabase::Skin("blackwake");
    const int n = def->size;
    bool pending = false;
    for (int i = 0; i < n && !pending; ++i) {
        const Coord c = v.horizontal ? v.origin + Coord{i, 0} : v.origin + Coord{0, i};
        if (Valid(c, Size()) && _pendingMarks.count({B.Own, c.y * Size() + c.x})) pending = true;
    }
    if (v.sunk && pending && !B.Own) return;
    const Key key{B.Own, v.id};
    VesselView*& view = _vessels[key];
    if (!view || view->GetNode().Destroyed()) view = &VesselView::Create(*B.Ships, def->name);
    const float cx = v.horizontal ? float(v.origin.x) + float(n) / 2 : float(v.origin.x) + 0.5f;
    const float cy = v.horizontal ? float(v.origin.y) + 0.5f : float(v.origin.y) + float(n) / 2;
    const float k = n >= 4 ? 1.14f : 0.95f;
    const bool wait = v.sunk && pending && B.Own;
    const bool mastery = B.Own && skin && FleetMastery::IsEquipped(skin->id);
    view->Pose(SpriteFactory::Ship(skin, def->kind, n), skin ? skin->style : ShipStyle::Navy, v.id, v.sunk, wait,
               {cx * step, -cy * step}, {float(n) * step - 9, k * step}, v.horizontal ? 0.0f : -90.0f,
               mastery ? Gold : skin ? skin->glow : Color::White());
    _shownVessels.insert(key);
}

void BattleScreen::PaintAim(BoardView& B) {
    if (!B.Grid) return;
    const int N = Size();
    const float step = B.Step(N);
    const bool valid = !Placing() && MyTurn() && B.Own == _aimOwn && Valid(_targetHover, N);
    B.Reticle->GetNode().SetActive(valid);
    if (valid) {
        B.Reticle->color = _locked ? Aqua : Gold;
        Place(&B.Reticle->GetNode(), step * (float(_targetHover.x) + 0.1f), step * (float(_targetHover.y) + 0.1f),
              0.8f * step, 0.8f * step);
    }
    B.AimLabel->SetText(valid ? CellLabel(_targetHover) : "");
    size_t used = 0;
    if (valid && !B.Own && _card && StrikePattern::IsCinematic(*_card)) {
        const Color accent = CardAccent(*_card);
        for (Coord c : StrikePattern::Cells(*_card, _targetHover, N)) {
            if (used >= B.AimCells.size() || !Valid(c, N)) break;
            const Mark m = State().TargetAt(c);
            Image* a = B.AimCells[used++];
            a->color = WithAlpha(accent, m == Mark::Unknown || m == Mark::Blocked ? 0.45f : 0.21f);
            Place(&a->GetNode(), step * float(c.x), step * float(c.y), step, step);
            a->GetNode().SetActive(true);
        }
    }
    for (size_t i = used; i < B.AimCells.size(); ++i) B.AimCells[i]->GetNode().SetActive(false);
}

void BattleScreen::PaintTrainingTarget(BoardView& B) {
    if (!_lesson || !MyTurn()) return;
    const auto required = _lesson->RequiredCard();
    if (required && _card != required) return;
    const Coord t = _lesson->Target();
    const int N = Size();
    if (!Valid(t, N)) return;
    const bool ownTarget = _card && CardTargetsOwn(*_card);
    if (B.Own != ownTarget) return;
    const float s = B.Step(N);
    const bool column = _lesson->IsCardLesson() && _lesson->Step() == TrainingStep::Finish;
    const float h = column ? B.Extent : s;
    const float top = column ? 0.0f : s * float(t.y);
    Image* o = PutImage(B.Scans, "Training target", s * float(t.x) + 3, top + 3, s - 6, h - 6,
                        SpriteFactory::RoundRectOutline(), Gold, true);
    (void)o;
}

void BattleScreen::RememberMarks() {
    _lastHomeMarks = State().home;
    _lastTargetMarks = State().target;
    _hasPrevious = true;
}

// ---------------------------------------------------------------------------------------------
// Placement and input

Coord BattleScreen::PointerCell(const BoardView& B, Vec2 position) const {
    if (!B.Grid || B.Grid->Destroyed()) return Coord::Invalid;
    const Vec2 l = B.Grid->ScreenToLocal(position);
    const float s = B.Step(Size());
    if (!(s > 0) || !std::isfinite(l.x) || !std::isfinite(l.y)) return Coord::Invalid;
    const Coord c{static_cast<int>(std::floor(l.x / s)), static_cast<int>(std::floor(-l.y / s))};
    return Valid(c, Size()) ? c : Coord::Invalid;
}

Coord BattleScreen::DragOrigin(Vec2 position) const {
    const Coord c = PointerCell(_friendly, position);
    if (!Valid(c, Size()) || !_selectedShip) return Coord::Invalid;
    const int n = _selectedShip->size, N = Size();
    if (_horizontal) return {std::clamp(c.x - _grabOffset, 0, std::max(0, N - n)), c.y};
    return {c.x, std::clamp(c.y - _grabOffset, 0, std::max(0, N - n))};
}

void BattleScreen::BindPlacementDrag(GridInput& in) {
    in.Move = [this](PointerEvent& e) {
        if (_placementPointer && *_placementPointer == e.pointerId) MovePlacementDrag(e.position, false);
    };
    in.Drop = [this](PointerEvent& e) { DropPlacementDrag(e); };
}

void BattleScreen::BeginPlacementDrag(const ShipDef& def, const Ship* ship, int offset, PointerEvent& e) {
    e.eligibleForClick = false;
    if (!CanDragPlacement() || Dragging()) return;
    SelectShip(&def, ship);
    _placementPointer = e.pointerId;
    _grabOffset = std::max(0, offset);
    _rotateText = _horizontal ? "ROTATE  H" : "ROTATE  V";
    if (_dragGhost) _dragGhost->GetNode().SetAsLastSibling();
    MovePlacementDrag(e.position, true);
}

void BattleScreen::MovePlacementDrag(Vec2 position, bool redraw) {
    if (!CanDragPlacement()) return;
    _dragPosition = position;
    const Coord o = DragOrigin(position);
    if (_dragGhost) {
        _dragGhost->GetNode().SetActive(false);
        if (!Valid(o, Size()) && _selectedShip) {
            const Vec2 l = Page->ScreenToLocal(position);
            const float step = _friendly.Step(Size());
            Node& g = _dragGhost->GetNode();
            g.anchorMin = g.anchorMax = {0, 1};
            g.pivot = {0.5f, 0.5f};
            g.anchoredPosition = l;
            g.sizeDelta = {float(_selectedShip->size) * step - 6, 0.95f * step};
            g.rotation = _horizontal ? 0.0f : -90.0f;
            _dragGhost->sprite = SpriteFactory::Ship(_skin, _selectedShip->kind, _selectedShip->size);
            _dragGhost->color = Color::White();
            g.SetActive(true);
        }
    }
    if (redraw || !(o == _hover)) {
        _hover = o;
        PaintPlacementPreview();
    }
}

void BattleScreen::DropPlacementDrag(PointerEvent& e) {
    if (!_placementPointer || *_placementPointer != e.pointerId) return;
    Coord o = Coord::Invalid;
    if (CanDragPlacement() && EventSystem::Current().Raycast(e.position)) o = DragOrigin(e.position);
    CancelPlacementGesture();
    if (Valid(o, Size()))
        PlaceShip(o);
    else
        PaintPlacementPreview();
}

void BattleScreen::CancelPlacementGesture() {
    if (_placementPointer) _hover = Coord::Invalid;
    _placementPointer.reset();
    if (_dragGhost && !_dragGhost->GetNode().Destroyed()) _dragGhost->GetNode().SetActive(false);
    _grabOffset = 0;
}

void BattleScreen::SelectShip(const ShipDef* def, const Ship* ship) {
    if (def)
        _selectedShip = *def;
    else
        _selectedShip.reset();
    _movingShip = ship ? std::optional<int>(ship->Id) : std::nullopt;
    _hover = Coord::Invalid;
    if (ship) _horizontal = ship->Horizontal;
    _statusUntil = -1;
}

void BattleScreen::PlaceShip(Coord c) {
    const Ship* moving = nullptr;
    if (_movingShip)
        for (const auto& s : _draft.Ships())
            if (s->Id == *_movingShip) moving = s.get();
    if (_movingShip && !moving) _movingShip.reset();
    if (!_selectedShip || !_draft.CanPlace(*_selectedShip, c, _horizontal, moving)) {
        _hover = Coord::Invalid;
        Notify("Drop the ship in a clear part of your grid.", NoticeSeconds);
        Audio::Play(Sfx::Error, 0.42f);
        PaintPlacementPreview();
        return;
    }
    _hover = Coord::Invalid;
    if (moving)
        _draft.RelocateShip(*const_cast<Ship*>(moving), c, _horizontal);
    else
        _draft.PlaceShip(*_selectedShip, c, _horizontal);
    Audio::Play(Sfx::Place, 0.7f);
    _fxView->layer.Sparkle(World(true, Center(true, c)), Aqua, 5);
    _movingShip.reset();
    _selectedShip.reset();
    for (const ShipDef& d : MyFleet()) {
        bool placed = false;
        for (const auto& s : _draft.Ships()) placed = placed || s->Def.id == d.id;
        if (!placed) {
            _selectedShip = d;
            break;
        }
    }
    _statusUntil = -1;
    Refresh(true);
}

void BattleScreen::Rotate() {
    if (!CanDragPlacement() || !_selectedShip) return;
    _horizontal = !_horizontal;
    Ship* moving = nullptr;
    if (_movingShip)
        for (const auto& s : _draft.Ships())
            if (s->Id == *_movingShip) moving = s.get();
    if (moving && !Dragging()) {
        const int n = moving->Size(), N = Size();
        Coord o = moving->Origin;
        if (_horizontal && o.x > N - n) o.x = N - n;
        if (!_horizontal && o.y > N - n) o.y = N - n;
        if (!_draft.CanPlace(moving->Def, o, _horizontal, moving) || !_draft.RelocateShip(*moving, o, _horizontal)) {
            _horizontal = moving->Horizontal;
            Notify("Drag the ship to open water to rotate it.", NoticeSeconds);
            return;
        }
    }
    Audio::Play(Sfx::Rotate, 0.6f);
    _rotateText = _horizontal ? "ROTATE  H" : "ROTATE  V";
    if (Dragging()) {
        DrawControls();
        MovePlacementDrag(_dragPosition, true);
    } else {
        Refresh(true);
    }
}

void BattleScreen::AutoPlace() {
    if (!CanDragPlacement()) return;
    if (!_draft.RandomizeFleet(MyFleet(), _placementRng, true)) {
        Notify("No formation fits this layout.", NoticeSeconds);
        return;
    }
    CancelPlacementGesture();
    _selectedShip.reset();
    _movingShip.reset();
    _hover = Coord::Invalid;
    _statusUntil = -1;
    Audio::Play(Sfx::Place, 0.6f);
    Refresh(true);
}

void BattleScreen::Deploy() {
    if (!_runtime || !CanDragPlacement() || !_draft.IsFleetComplete(MyFleet())) return;
    CancelPlacementGesture();
    _locked = true;
    std::vector<CardId> deck = ShopService::GetDeck();
    if (deck.empty()) deck = _config.DeckFor(_local);
    _runtime->Place(_draft.ExportLayout(), deck);
    if (_controls) DrawControls();
}

void BattleScreen::PaintPlacementPreview() {
    BoardView& B = _friendly;
    if (!B.Grid) return;
    const int N = Size();
    const float s = B.Step(N);
    const bool valid = Placing() && !State().fleetReady && _selectedShip && Valid(_hover, N);
    B.Ghost->GetNode().SetActive(valid);
    const Ship* moving = nullptr;
    if (_movingShip)
        for (const auto& sh : _draft.Ships())
            if (sh->Id == *_movingShip) moving = sh.get();
    const Color tint = valid && _draft.CanPlace(*_selectedShip, _hover, _horizontal, moving) ? Aqua : Coral;
    const int n = _selectedShip ? _selectedShip->size : 0;
    const int dx = _horizontal ? 1 : 0, dy = _horizontal ? 0 : 1;
    for (int i = 0; i < int(B.PlacementCells.size()); ++i) {
        Image* im = B.PlacementCells[size_t(i)];
        const Coord c{_hover.x + i * dx, _hover.y + i * dy};
        const bool show = valid && i < n && Valid(c, N);
        im->GetNode().SetActive(show);
        if (!show) continue;
        Place(&im->GetNode(), s * float(c.x) + 1, s * float(c.y) + 1, s - 2, s - 2);
        im->color = WithAlpha(tint, 0.54f);
    }
    if (valid) {
        const Vec2 p{s * (float(_hover.x) + 0.5f + float(dx) * float(n - 1) / 2),
                     -s * (float(_hover.y) + 0.5f + float(dy) * float(n - 1) / 2)};
        PaintShipGhost(B.Ghost, p, s, WithAlpha(tint, 0.84f));
    }
}

void BattleScreen::PaintShipGhost(Image* image, Vec2 position, float step, Color tint) {
    if (!_selectedShip) return;
    Node& g = image->GetNode();
    g.anchorMin = g.anchorMax = {0, 1};
    g.pivot = {0.5f, 0.5f};
    g.anchoredPosition = position;
    g.sizeDelta = {float(_selectedShip->size) * step - 6, 0.95f * step};
    g.rotation = _horizontal ? 0.0f : -90.0f;
    image->sprite = SpriteFactory::Ship(_skin, _selectedShip->kind, _selectedShip->size);
    image->color = tint;
}

void BattleScreen::PreviewTile(bool own, Coord c) {
    if (Placing() || Dialog() || _locked || _connectionLost || !MyTurn()) return;
    if (own != TargetChartOwn()) return;
    if (own == _aimOwn && c == _targetHover) return;
    _aimOwn = own;
    _targetHover = c;
    PaintAim(_friendly);
    PaintAim(_enemy);
}

void BattleScreen::SelectTile(bool own, Coord c, bool touch) {
    if (Dialog() || _locked || _connectionLost || !Valid(c, Size())) return;
    if (Placing()) {
        if (!own || State().fleetReady || Dragging()) return;
        if (const Ship* ship = _draft.ShipAt(c)) {
            SelectShip(&ship->Def, ship);
            Refresh(true);
            return;
        }
        if (!touch) PlaceShip(c);
        return;
    }
    if (!MyTurn()) return;
    if (_card) {
        if (own != TargetChartOwn()) return;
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
    if (m != Mark::Unknown && m != Mark::Blocked) {
        Notify("Choose an unmarked target.", NoticeSeconds);
        return;
    }
    _aimOwn = false;
    _targetHover = c;
    Act(BattleAction::Fire(_local, c));
}

void BattleScreen::DrawControls() {
    _emoteRow = {};
    if (!_controls) return;
    for (auto& c : std::vector<Node::Ptr>(_controls->Children())) c->Destroy();
    const float W = _controls->sizeDelta.x;
    const MatchSnapshot& s = State();
    if (s.phase == MatchPhase::Placement) {
        DrawPlacement(W);
        return;
    }
    if (s.phase == MatchPhase::Over) return;
    if (Extreme()) {
        DrawHand(W);
    } else if (!_lesson) {
        Image* radio = Plate(_controls, "Fleet radio", 0, 0, W, _sideRail ? 133.0f : 96.0f, Panel);
        Label(&radio->GetNode(), "GUNNERY", 16, 8, W - 32, 39, 26, Aqua, TextAnchor::MiddleLeft, true);
        Label(&radio->GetNode(), MyTurn() ? "Fire once to end your turn." : "Enemy captain has the initiative.", 16, 48,
              W - 32, _sideRail ? 68.0f : 37.0f, 24, Muted, TextAnchor::UpperLeft, false, true);
    }
    if (_lesson) return;
    const int k = _sideRail ? 3 : 6;
    const float f = (W + 9) / float(k);
    float y0 = 0;
    if (!Extreme())
        y0 = _sideRail ? 153.0f : 114.0f;
    else if (_config.AllCardsFor(_local))
        y0 = _sideRail ? 368.0f : 229.0f;
    else
        y0 = _sideRail ? 331.0f : 171.0f;
    int shown = 0;
    for (const std::string& id : SaveService::Data().equippedEmotes) {
        const EmoteDef* def = ContentDatabase::Emote(id);
        if (!def) continue;
        if (shown >= 6) break;
        const int index = EmoteIndex(id);
        Button* b = ActionButton(_controls, def->bubbleText, f * float(shown % k), y0 + 63.0f * float(shown / k), f - 9, 53,
                                 [this, index] { SendEmote(index); }, Panel, 20);
        b->interactable = !_connectionLost;
        ++shown;
    }
    const Vec2 at = _controls->anchoredPosition;
    _emoteRow = {at.x, -at.y + y0, W, 53};
}

void BattleScreen::DrawPlacement(float W) {
    const MatchSnapshot& s = State();
    if (s.fleetReady) {
        Image* p = Plate(_controls, "Waiting", 0, 5, W, 146, Panel);
        Label(&p->GetNode(), "FLEET DEPLOYED", 17, 16, W - 34, 53, 32, Aqua, TextAnchor::MiddleCenter, true);
        Label(&p->GetNode(), "Waiting for the other captain...", 17, 69, W - 34, 56, 24, Muted, TextAnchor::MiddleCenter,
              false, true);
        return;
    }
    const auto& fleet = MyFleet();
    const int count = int(fleet.size());
    const int k = _wide && !_sideRail && !_lesson ? std::max(1, count) : 3;
    const float t = (W + 8) / float(k);
    int placed = 0;
    for (int i = 0; i < count; ++i) {
        const ShipDef& d = fleet[size_t(i)];
        const Ship* ship = nullptr;
        for (const auto& sh : _draft.Ships())
            if (sh->Def.id == d.id) ship = sh.get();
        if (ship) ++placed;
        const bool selected = _selectedShip && _selectedShip->id == d.id;
        Image* tile = PutImage(_controls, d.name, t * float(i % k), 94.0f * float(i / k), t - 8, 85,
                               SpriteFactory::RoundRect(), selected ? Line : Panel, true);
        tile->raycastTarget = true;
        Image* sil = PutImage(&tile->GetNode(), "Silhouette", 7, 9, t - 22, 35, SpriteFactory::Ship(_skin, d.kind, d.size),
                              ship ? Muted : Color::White());
        sil->preserveAspect = true;
        std::string name = d.name;
        if (auto at = name.find(" Boat"); at != std::string::npos) name.erase(at, 5);
        Label(&tile->GetNode(), name, 1, 47, t - 10, 32, 18, ship ? Muted : Snow, TextAnchor::MiddleCenter, true);
        auto& in = tile->GetNode().AddComponent<GridInput>();
        const ShipDef def = d;
        in.Begin = [this, def](PointerEvent& e) {
            const Ship* sh = nullptr;
            for (const auto& x : _draft.Ships())
                if (x->Def.id == def.id) sh = x.get();
            BeginPlacementDrag(def, sh, sh ? 0 : (def.size - 1) / 2, e);
        };
        BindPlacementDrag(in);
        in.Click = [this, def] {
            if (!CanDragPlacement() || Dragging()) return;
            const Ship* sh = nullptr;
            for (const auto& x : _draft.Ships())
                if (x->Def.id == def.id) sh = x.get();
            SelectShip(&def, sh);
            Refresh(true);
        };
    }
    const int rows = (count + k - 1) / k;
    const float y = 94.0f * float(rows) + 8;
    const float b = _sideRail ? (W - 12) / 2 : 0.265f * W;
    ActionButton(_controls, _rotateText, 0, y, b, 78, [this] { Rotate(); }, Panel, 22);
    const bool complete = _draft.IsFleetComplete(MyFleet());
    ActionButton(_controls, "AUTO-PLACE", b + 12, y, b, 78, [this] { AutoPlace(); }, _lesson && !complete ? Gold : Panel, 22);
    const float dy = _sideRail ? y + 91 : y;
    Button* deploy = _sideRail ? ActionButton(_controls, "DEPLOY FLEET", 0, y + 91, W, 78, [this] { Deploy(); }, Aqua, 28)
                               : ActionButton(_controls, "DEPLOY FLEET", 2 * b + 24, y, W - 2 * b - 24, 78,
                                              [this] { Deploy(); }, Aqua, 28);
    deploy->interactable = complete && !_locked;
    Label(_controls, std::to_string(placed) + " / " + std::to_string(count) + " SHIPS PLACED", 0, dy + 87, W, 33, 23, Muted,
          TextAnchor::MiddleCenter, true);
}

void BattleScreen::DrawHand(float W) {
    const MatchSnapshot& s = State();
    Label(_controls, "ENERGY " + std::to_string(s.energy) + " / " + std::to_string(_config.MaxEnergy()), 0, 0, W - 150, 43,
          25, Gold, TextAnchor::MiddleLeft, true);
    if (_card)
        ActionButton(_controls, "CANCEL CARD", W - 150, 0, 150, 41,
                     [this] {
                         _card.reset();
                         _shift = Coord::Invalid;
                         _targetHover = Coord::Invalid;
                         _statusUntil = -1;
                         Refresh(true);
                     },
                     Line, 18);
    if (_card == CardId::TacticalShift && Valid(_shift, Size())) {
        const char* names[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
        const float f = (W + 10) / 4;
        for (int d = 0; d < 4; ++d)
            ActionButton(_controls, names[d], f * float(d), 52, f - 10, 108,
                         [this, d] { PlayCard(CardId::TacticalShift, _shift, d); }, Aqua, 26);
        return;
    }
    const int handSize = int(s.hand.size());
    const int pages = std::max(1, (handSize + 3) / 4);
    _cardPage = std::clamp(_cardPage, 0, pages - 1);
    const int k = _sideRail ? 2 : 4;
    const float f = (W + 10) / float(k);
    int required = -1;
    if (_lesson)
        if (const auto r = _lesson->RequiredCard()) required = static_cast<int>(*r);
    for (int i = 0; i < 4; ++i) {
        const int at = 4 * _cardPage + i;
        if (at >= handSize) break;
        const CardId card = s.hand[size_t(at)];
        const CardRule* rule = CardRules::Find(card);
        if (!rule) continue;  // a value from outside the card list is not drawn
        const bool enabled = MyTurn() && s.energy >= rule->cost && s.cardsPlayed < GameConstants::MaxCardsPerTurn &&
                             (!_lesson || required == static_cast<int>(card));
        const float x = f * float(i % k), y = 52 + 126.0f * float(i / k);
        Button* b = ActionButton(_controls, "", x, y, f - 10, 108, [this, card] { ChooseCard(card); },
                                 _card == card ? Line : Panel, 20);
        b->interactable = enabled;
        b->GetNode().SetName(CardName(card));
        Node* face = &b->GetNode();
        const Color accent = CardAccent(card);
        Image* art = PutImage(face, "Card art", 9, 10, 58, 58, SpriteFactory::CardArt(card), enabled ? accent : Muted);
        art->preserveAspect = true;
        Label(face, std::to_string(rule->cost), 72, 5, 38, 37, 29, enabled ? Gold : Muted, TextAnchor::MiddleCenter, true);
        Label(face, ShortName(card), 3, 73, f - 16, 32, _sideRail ? 17.0f : 20.0f,
              required == static_cast<int>(card) ? Gold : enabled ? Snow : Muted, TextAnchor::MiddleCenter, true);
        CardInfoButton(_controls, x + f - 81, y + 5, 65, [this, card] { OpenBattleCardInfo(card); },
                       required == static_cast<int>(card) && _card != card);
    }
    if (pages >= 2) {
        const float y = _sideRail ? 296.0f : 172.0f;
        const float w = _wide ? 117.0f : 200.0f, h = _wide ? 48.0f : 64.0f;
        Button* prev = ActionButton(_controls, "PREVIOUS PAGE", 0, y, w, h,
                                    [this] {
                                        --_cardPage;
                                        DrawControls();
                                    },
                                    Line, 17);
        prev->interactable = _cardPage > 0;
        Label(_controls, std::to_string(_cardPage + 1) + " / " + std::to_string(pages), w, y, W - 2 * w, h, 23, Snow,
              TextAnchor::MiddleCenter, false);
        Button* next = ActionButton(_controls, "NEXT PAGE", W - w, y, w, h,
                                    [this] {
                                        ++_cardPage;
                                        DrawControls();
                                    },
                                    Line, 17);
        next->interactable = _cardPage < pages - 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Actions

void BattleScreen::ChooseCard(CardId card) {
    if (!MyTurn() || Dialog() || _locked || _connectionLost || !CardRules::Exists(card)) return;
    _card = card;
    _shift = Coord::Invalid;
    if (CardRules::Get(card).target != CardTarget::None) {
        _statusUntil = -1;
        _targetHover = Coord::Invalid;
        Refresh(true);
        return;
    }
    PlayCard(card, Coord::Invalid, 0);
}

void BattleScreen::PlayCard(CardId card, Coord target, int direction) { Act(BattleAction::Play(_local, card, target, direction)); }

void BattleScreen::Act(const BattleAction& action) {
    if (_locked || _connectionLost || !_runtime) return;
    _locked = true;
    if (Valid(_targetHover, Size())) PaintAim(SideMut(_aimOwn));
    _runtime->Act(action);
}

int BattleScreen::EmoteIndex(const std::string& id) const {
    const auto& list = ContentDatabase::Emotes();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->id == id) return int(i);
    return 0;
}

void BattleScreen::SendEmote(int index) {
    if (Now() < _emoteAt || _connectionLost || _locked || !_runtime) return;
    _emoteAt = Now() + 1.6;
    _runtime->Act(BattleAction::Emote(_local, index));
}

void BattleScreen::Fade(Node* node, double stay, double fade) {
    node->AddComponent<CanvasGroup>().blocksRaycasts = false;
    const double now = Clock::RealtimeSinceStartup();
    _fading.push_back({node->weak_from_this(), {now + stay, now + stay + fade}});
}

void BattleScreen::Emote(int index, bool mine) {
    const auto& list = ContentDatabase::Emotes();
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)]) return;
    const EmoteDef& e = *list[size_t(index)];
    // Over the row of emote buttons (the player's own at its left end, the opponent's at its right),
    // so no chart coordinate or mark is hidden while the bubble shows.
    float x = mine ? 42.0f : float(_stageWidth) - 258.0f, y = _boardTop + 36;
    if (_emoteRow.w > 0) {
        x = mine ? _emoteRow.x : _emoteRow.XMax() - 216;
        y = _emoteRow.y;
    }
    Image* bubble = Plate(Page, "Radio emote", x, y, 216, 91, Ink);
    Image* face = PutImage(&bubble->GetNode(), "Face", 10, 10, 68, 68, SpriteFactory::Emote(e.face), Color::White());
    face->preserveAspect = true;
    Label(&bubble->GetNode(), e.bubbleText, 83, 13, 126, 65, 21, Gold, TextAnchor::MiddleCenter, true, true);
    Fade(&bubble->GetNode(), 1.65, 0.32);
    Audio::Play(Sfx::Emote, 0.48f);
}

void BattleScreen::Banner(const std::string& text, Color color) {
    if (!Page) return;
    // Over the turn badge of the briefing bar, which says the same: the charts' captions and the
    // aimed cell stay in sight.
    const float y = (_wide ? 16.0f : 18.0f) + 55;
    Image* b = Plate(Page, "Turn banner", (float(_stageWidth) - 476) / 2, y, 476, 72, Ink);
    Label(&b->GetNode(), text, 0, 0, 476, 72, 38, color, TextAnchor::MiddleCenter, true);
    Fade(&b->GetNode(), 0.95, 0.32);
    _fxView->GetNode().SetAsLastSibling();
}

// ---------------------------------------------------------------------------------------------
// Presentation

Vec2 BattleScreen::Center(bool own, Coord c) const {
    const float s = Side(own).Step(Size());
    return {(float(c.x) + 0.5f) * s, -(float(c.y) + 0.5f) * s};
}

Vec2 BattleScreen::World(bool own, Vec2 gridPoint) const {
    const BoardView& B = Side(own);
    if (!B.Grid || !Root) return {};
    return B.Grid->LocalToRoot().Apply(gridPoint);
}

Vec2 BattleScreen::CellScreenCenter(bool own, Coord c) const {
    const BoardView& B = Side(own);
    if (!B.Grid) return {};
    return B.Grid->LocalToScreenPoint(Center(own, c));
}

float BattleScreen::AirstrikeArrival(int row, int boardSize) {
    return (float(row) + 1.55f) * 1.33f / (float(boardSize) + 2.1f);
}

bool BattleScreen::OnHull(const VisibleShip& ship, int length, Coord cell) {
    if (ship.horizontal) return cell.y == ship.origin.y && cell.x >= ship.origin.x && cell.x < ship.origin.x + length;
    return cell.x == ship.origin.x && cell.y >= ship.origin.y && cell.y < ship.origin.y + length;
}

void BattleScreen::QueueShotPresentation() {
    const MatchSnapshot& s = State();
    const int N = Size();
    if (s.size != N) return;
    for (const VisibleEvent& e : s.events) {
        if (e.type != BattleEventType::ShotFired || !Valid(e.coord, N)) continue;
        const bool chartOwn = e.slot != _local;  // the defender's chart
        const std::vector<int32_t>& before = chartOwn ? _lastHomeMarks : _lastTargetMarks;
        auto previous = [&](Coord c) {
            const size_t i = size_t(c.y * N + c.x);
            if (!_hasPrevious || before.size() != size_t(N * N)) return Mark::Unknown;
            const int32_t v = before[i];
            return v >= 0 && v <= 5 ? static_cast<Mark>(v) : Mark::Unknown;
        };
        _pendingMarks.try_emplace({chartOwn, e.coord.y * N + e.coord.x}, previous(e.coord));
        if (e.kind != ShotKind::Sunk) continue;
        const auto& ships = chartOwn ? s.ships : s.revealed;
        for (const VisibleShip& v : ships) {
            const int n = ShipLength(v);
            if (n <= 0 || !OnHull(v, n, e.coord)) continue;
            for (int i = 0; i < n; ++i) {
                const Coord c = v.horizontal ? v.origin + Coord{i, 0} : v.origin + Coord{0, i};
                if (Valid(c, N)) _pendingMarks.try_emplace({chartOwn, c.y * N + c.x}, previous(c));
            }
            break;
        }
    }
}

void BattleScreen::RevealImpact(const VisibleEvent& shot, bool defenderIsLocal) {
    const MatchSnapshot& s = State();
    const int N = Size();
    if (!Valid(shot.coord, N)) return;
    const int index = shot.coord.y * N + shot.coord.x;
    _pendingMarks.erase({defenderIsLocal, index});
    const Mark now = defenderIsLocal ? s.HomeAt(shot.coord) : s.TargetAt(shot.coord);
    if (shot.kind == ShotKind::Hit && now == Mark::Sunk) _heldHits[{defenderIsLocal, index}] = 1;
    const auto& ships = defenderIsLocal ? s.ships : s.revealed;
    for (const VisibleShip& v : ships) {
        const int n = ShipLength(v);
        if (n <= 0 || !OnHull(v, n, shot.coord)) continue;
        if (auto it = _vessels.find({defenderIsLocal, v.id}); it != _vessels.end() && !it->second->GetNode().Destroyed())
            it->second->Strike(shot.kind == ShotKind::Sunk);
        if (shot.kind == ShotKind::Sunk)
            for (int i = 0; i < n; ++i) {
                const Coord c = v.horizontal ? v.origin + Coord{i, 0} : v.origin + Coord{0, i};
                if (!Valid(c, N)) continue;
                _pendingMarks.erase({defenderIsLocal, c.y * N + c.x});
                _heldHits.erase({defenderIsLocal, c.y * N + c.x});
            }
        break;
    }
    // A ship still afloat in the latest snapshot has nothing to hold back.
    if (shot.kind != ShotKind::Hit) _heldHits.erase({defenderIsLocal, index});
}

void BattleScreen::Shake(BoardView& B, float magnitude, float seconds) {
    if (!B.Shell) return;
    B.Shell->anchoredPosition = B.RestPosition;
    B.shakeStart = Clock::RealtimeSinceStartup();
    B.shakeUntil = B.shakeStart + seconds;
    B.shakeMagnitude = magnitude;
}

void BattleScreen::Impact(const VisibleEvent& shot, bool own) {
    if (_finished) return;
    const bool defenderLocal = !own;
    RevealImpact(shot, defenderLocal);
    PaintBoard();
    if (!Valid(shot.coord, Size())) return;
    const Vec2 p = World(defenderLocal, Center(defenderLocal, shot.coord));
    const ArenaTheme theme = _arena ? _arena->theme : ArenaTheme::Lagoon;
    const ShipSkinDef* defenderSkin = defenderLocal ? _skin : _enemySkin;
    const FxStyle style = defenderSkin ? defenderSkin->fx : FxStyle::Standard;
    if (BoardView& D = SideMut(defenderLocal); D.Water)
        D.Water->Ripple(p, shot.kind == ShotKind::Sunk ? 1.45f : shot.kind == ShotKind::Hit ? 1.0f : 0.74f);
    switch (shot.kind) {
        case ShotKind::Miss:
            _fxView->layer.Splash(p, 0.7f, _arena ? std::optional<Color>(_arena->accent) : std::nullopt);
            Audio::Combat(Sfx::Splash, FxStyle::Standard, theme, 0.62f);
            break;
        case ShotKind::Blocked:
            _fxView->layer.Ring(p, Aqua, 0.35f, 2.05f, 0.5f);
            _fxView->layer.Sparkle(p, Aqua, 8);
            Audio::Play(Sfx::Shield, 0.65f);
            break;
        case ShotKind::Hit:
        case ShotKind::Sunk: {
            const bool sunk = shot.kind == ShotKind::Sunk;
            if (sunk)
                _fxView->layer.SinkDebris(p, style);
            else
                _fxView->layer.Explosion(p, style, 0.66f);
            Audio::Combat(sunk ? Sfx::Sunk : Sfx::ArmorHit, style, theme, 0.73f);
            if (SaveService::Data().screenShake) {
                Shake(SideMut(defenderLocal), sunk ? 9.0f : 5.0f, sunk ? 0.3f : 0.18f);
                _clockPunchAt = Clock::RealtimeSinceStartup();
                _clockPunch = sunk ? 0.19f : 0.1f;
            }
            break;
        }
    }
    const std::string kind = shot.kind == ShotKind::Blocked ? "shield absorbed"
                             : shot.kind == ShotKind::Miss  ? "miss"
                             : shot.kind == ShotKind::Hit   ? "hit"
                                                            : "sunk";
    // Who fired, then where and what came of it: "You: D4 miss", "Salty Sam: B7 hit".
    Notify((own ? std::string("You") : _ticket.opponentName) + ": " + CellLabel(shot.coord) + " " + kind, NoticeSeconds);
}

float BattleScreen::LaunchShot(const VisibleEvent& shot, bool own, float delay) {
    const float t = shot.flag2 ? 0.34f : 0.2f;
    const VisibleEvent copy = shot;
    After(delay, "launch " + CellLabel(shot.coord), [this, copy, own, t] {
        if (_finished || !Valid(copy.coord, Size())) return;
        Vec2 from;
        if (own) {
            from = World(true, {_friendly.Extent - 12, -0.57f * _friendly.Extent});
            for (const VisibleShip& v : State().ships)
                if (!v.sunk) {
                    from = World(true, Center(true, v.origin));
                    break;
                }
        } else {
            from = World(false, {12, -0.57f * _enemy.Extent});
        }
        const ShipSkinDef* shooter = own ? _skin : _enemySkin;
        Audio::Combat(Sfx::Launch, shooter ? shooter->fx : FxStyle::Standard, _arena ? _arena->theme : ArenaTheme::Lagoon,
                      0.6f);
        const Vec2 to = World(!own, Center(!own, copy.coord));
        _fxView->layer.Missile(from, to, shooter ? shooter->glow : Color::White(), t);
    });
    After(delay + t, "impact " + CellLabel(shot.coord), [this, copy, own] { Impact(copy, own); });
    return delay + t;
}

float BattleScreen::StartStrike(CardId card, bool defenderIsLocal, Coord target) {
    const int N = Size();
    const BoardView& B = Side(defenderIsLocal);
    const float s = B.Step(N);
    const Color A = CardAccent(card);
    Banner(Upper(CardName(card)), A);
    if (card == CardId::Airstrike || card == CardId::Broadside) {
        const bool column = card == CardId::Airstrike;
        const Vec2 from = column ? Center(defenderIsLocal, {target.x, -1}) : Center(defenderIsLocal, {-1, target.y});
        const Vec2 to = column ? Center(defenderIsLocal, {target.x, N}) : Center(defenderIsLocal, {N, target.y});
        _fxView->layer.Overflight(World(defenderIsLocal, from), World(defenderIsLocal, to), s, 1.33f);
        Audio::Play(Sfx::StrikeFlyby, 0.68f);
        for (int i = 0; i < N; ++i) {
            const Coord c = column ? Coord{target.x, i} : Coord{i, target.y};
            After(AirstrikeArrival(i, N), "strafe " + CellLabel(c), [this, defenderIsLocal, c, s] {
                _fxView->layer.Strafe(World(defenderIsLocal, Center(defenderIsLocal, c)), s);
            });
        }
        return 1.33f;
    }
    const std::vector<Coord> cells = StrikePattern::Cells(card, target, N);
    if (card == CardId::BurnOcean) {
        Audio::Play(Sfx::OceanIgnition, 0.64f);
        for (size_t k = 0; k < cells.size(); ++k) {
            const Vec2 p = World(defenderIsLocal, Center(defenderIsLocal, cells[k]));
            _fxView->layer.Ring(p, A, 0.35f * s, 0.99f * s, 0.42f);
            After(0.24 + 0.06 * double(k), "ignite " + CellLabel(cells[k]), [this, p, s] { _fxView->layer.Ignite(p, s); });
        }
        return 0.73f;
    }
    Audio::Play(Sfx::Typhoon, 0.58f);
    for (Coord c : cells) {
        const Vec2 p = World(defenderIsLocal, Center(defenderIsLocal, c));
        _fxView->layer.Ring(p, A, 0.2f * s, 1.8f * s, 0.67f);
        After(0.34, "sparkle " + CellLabel(c), [this, p, A] { _fxView->layer.Sparkle(p, A, 8); });
    }
    return 0.74f;
}

float BattleScreen::PresentTimeline(const std::vector<VisibleEvent>& events) {
    float R = 0, S = 0;
    std::optional<std::pair<CardId, PlayerSlot>> strike;
    const int N = Size();
    const double now = Clock::RealtimeSinceStartup();
    auto notice = [this](const std::string& text) { Notify(text, NoticeSeconds); };
    for (const VisibleEvent& e : events) {
        const bool own = e.slot == _local;
        switch (e.type) {
            case BattleEventType::TurnStarted: {
                const std::string text = own ? "YOUR TURN" : "OPPONENT'S TURN";
                const Color c = own ? Aqua : Coral;
                if (R == 0)
                    Banner(text, c);
                else
                    After(R + 0.08, "banner " + text, [this, text, c] { Banner(text, c); });
                break;
            }
            case BattleEventType::TurnSkipped:
                notice(own ? "Your turn was skipped by a mine." : "Opponent's turn skipped.");
                break;
            case BattleEventType::ShotFired: {
                float end;
                const bool partOfStrike = strike && strike->second == e.slot && e.flag2 && !e.flag;
                if (partOfStrike) {
                    const CardId card = strike->first;
                    float b;
                    if (card == CardId::Airstrike)
                        b = AirstrikeArrival(e.coord.y, N);
                    else if (card == CardId::Broadside)
                        b = AirstrikeArrival(e.coord.x, N);
                    else if (card == CardId::BurnOcean)
                        b = S + 0.33f;
                    else if (card == CardId::Armageddon || card == CardId::PoseidonWrath) {
                        const float leave = 1.55f * S;
                        b = leave + 0.43f;
                        const VisibleEvent shot = e;
                        const Color col = card == CardId::Armageddon ? Coral : Aqua;
                        After(leave, "missile " + CellLabel(e.coord), [this, shot, own, col] {
                            if (!Valid(shot.coord, Size())) return;
                            const Vec2 cell = Center(!own, shot.coord);
                            _fxView->layer.Missile(World(!own, cell + Vec2{55, 310}), World(!own, cell), col, 0.43f);
                        });
                    } else {
                        b = S + 0.39f;
                    }
                    const VisibleEvent shot = e;
                    const bool arma = card == CardId::Armageddon;
                    After(b, "impact " + CellLabel(e.coord), [this, shot, own, arma] {
                        if (arma && Valid(shot.coord, Size()))
                            _fxView->layer.Ignite(World(!own, Center(!own, shot.coord)), Side(!own).Step(Size()));
                        Impact(shot, own);
                    });
                    end = b;
                } else {
                    end = LaunchShot(e, own, e.flag ? R + 0.08f : S);
                }
                R = std::max(R, end);
                S += 0.085f;
                break;
            }
            case BattleEventType::ShotJammed:
                if (e.flag) notice("Jammer drift  /  " + CellLabel(e.coord) + " to " + CellLabel(e.coord2));
                Audio::Play(Sfx::Jam, 0.62f);
                break;
            case BattleEventType::CardPlayed: {
                if (!CardRules::Exists(e.card)) break;
                notice((own ? "" : "Enemy played ") + CardName(e.card));
                Audio::Play(Sfx::CardPlay, 0.65f);
                const bool validTarget = Valid(e.coord, N);
                if ((StrikePattern::IsCinematic(e.card) && validTarget) || e.card == CardId::Armageddon ||
                    e.card == CardId::PoseidonWrath) {
                    strike = {e.card, e.slot};
                    if (validTarget)
                        R = std::max(R, StartStrike(e.card, !own, e.coord));
                    else
                        Banner(Upper(CardName(e.card)), CardAccent(e.card));
                }
                break;
            }
            case BattleEventType::ScanResult: {
                if (!Valid(e.coord, N)) break;
                const Vec2 p = World(false, Center(false, e.coord));
                _fxView->layer.Ring(p, Gold, 0.5f, 3.6f, 0.5f);
                if (_enemy.Water) _enemy.Water->Ripple(p, 0.68f);
                Audio::Play(Sfx::Ping, 0.69f);
                notice(std::string(e.flag ? "Scrambled reading" : "Recon") + "  /  " + std::to_string(e.value2) +
                       " unhit segments");
                break;
            }
            case BattleEventType::ShieldApplied:
            case BattleEventType::ShipRepaired:
            case BattleEventType::ShipShifted: {
                if (!Valid(e.coord, N)) break;
                const Vec2 p = World(own, Center(own, e.coord));
                _fxView->layer.Sparkle(p, Aqua, 14);
                _fxView->layer.Ring(p, Aqua, 0.32f, e.type == BattleEventType::ShieldApplied ? 1.6f : 1.1f, 0.5f);
                Audio::Play(e.type == BattleEventType::ShieldApplied ? Sfx::Shield
                            : e.type == BattleEventType::ShipRepaired ? Sfx::Repair
                                                                      : Sfx::Shift,
                            0.55f);
                break;
            }
            case BattleEventType::MinePlanted:
                if (!Valid(e.coord, N)) break;
                _fxView->layer.Ring(World(own, Center(own, e.coord)), Gold, 0.25f, 1.25f, 0.5f);
                Audio::Play(Sfx::MineArm, 0.45f);
                break;
            case BattleEventType::MineTriggered:
                notice(e.value == static_cast<int32_t>(MineKind::Counter) ? "Mine triggered  /  counter-fire!"
                                                                         : "Mine triggered  /  next attacker turn skipped.");
                Audio::Play(Sfx::MineBlast, 0.75f);
                break;
            case BattleEventType::JammerApplied:
            case BattleEventType::SmokeApplied: {
                const bool chartOwn = !own;  // the card player's opponent's chart
                const BoardView& B = Side(chartOwn);
                const Vec2 mid{B.Extent / 2, -B.Extent / 2};
                const bool smoke = e.type == BattleEventType::SmokeApplied;
                _fxView->layer.Ring(World(chartOwn, mid), smoke ? Muted : Gold, 52, 0.92f * B.Extent, 0.62f);
                if (smoke)
                    for (float k : {-0.3f, -0.15f, 0.0f, 0.15f, 0.3f})
                        _fxView->layer.Smoke(World(chartOwn, mid + Vec2{k * B.Extent, 0}), 2.1f);
                Audio::Play(smoke ? Sfx::Whoosh : Sfx::Jam, 0.54f);
                break;
            }
            case BattleEventType::Emote: Emote(e.value, own); break;
            case BattleEventType::Reinforcement:
                if (own && Valid(e.coord, N)) {
                    _fxView->layer.Ring(World(true, Center(true, e.coord)), Gold, 0.46f, 2.6f, 0.7f);
                    Audio::Play(Sfx::Launch, 0.65f);
                }
                notice(own ? "Your pirate ship has arrived." : "An enemy pirate ship has arrived.");
                break;
            default: break;
        }
    }
    if (R > 0) _impactUntil = std::max(_impactUntil, now + double(R) + 0.12);
    return R;
}

}  // namespace keelwright
