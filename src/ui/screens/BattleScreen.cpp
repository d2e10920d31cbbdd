/*
 * Runs a battle from prepared match to result: Start picks a runtime (lesson, online or local),
 * subscribes to it and builds the page, and OnUpdate ticks it. Player input becomes an action that
 * locks the screen until the runtime answers; a change arrives in StateChanged and a refusal in
 * ShowError, and both release the lock. Painting reads the runtime's snapshot, while the timeline
 * holds back shots, banners and the result so that they appear in order. The match context is
 * shared with the other screens, so Exit and PlayAgain take what they need from it before clearing
 * it.
 */
#include "ui/screens/BattleScreen.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "ads/ReleaseCommerce.h"
#include "ai/BotRoster.h"
#include "assetsgen/ArtViews.h"
#include "assetsgen/AudioService.h"
#include "cards/CardRules.h"
#include "content/CampaignNodeDef.h"
#include "content/ContentDatabase.h"
#include "core/ServiceRegistry.h"
#include "content/EmoteDef.h"
#include "core/Clock.h"
#include "core/GameConstants.h"
#include "core/Log.h"
#include "engine/Engine.h"
#include "match/BattleFactory.h"
#include "match/GameSession.h"
#include "match/LocalBattle.h"
#include "match/TrainingBattle.h"
#include "profile/MatchRewards.h"
#include "profile/SaveService.h"
#include "ui/CardGuide.h"
#include "ui/KeelWrightApp.h"
#include "ui/Locale.h"
#include "ui/battle/BattleKit.h"

namespace keelwright {

using namespace battle;

namespace {
// The hooks live in the current service registry and are created on first use, so the accessors
// below return references that other code can assign through.
BattleScreenState& Seams() { return ServiceRegistry::Ensure(ServiceRegistry::Current().battleScreen); }
}  // namespace

BattleScreen::RuntimeMaker& BattleScreen::OnlineRuntime() { return Seams().onlineRuntime; }

std::function<void(const std::string&)>& BattleScreen::OpenScene() { return Seams().openScene; }

std::function<void()>& BattleScreen::StartCardTraining() { return Seams().startCardTraining; }

BattleScreen::BattleScreen() {
    // Fills in the default just when no hook is set, so one installed before the screen was
    // created is kept.
    if (!OpenScene()) OpenScene() = [](const std::string& scene) { KeelWrightApp::Open(scene); };
}

BattleScreen::~BattleScreen() = default;

// Falls back to an empty snapshot without a runtime, so painting and phase checks need no null
// test of their own.
const MatchSnapshot& BattleScreen::State() const { return _runtime ? _runtime->State() : _empty; }

bool BattleScreen::Placing() const { return State().phase == MatchPhase::Placement; }

bool BattleScreen::MyTurn() const { return State().phase == MatchPhase::Battle && State().current == _local; }

float BattleScreen::Now() const { return static_cast<float>(Clock::RealtimeSinceStartup()); }

// The single gate for placement gestures. OnUpdate also asks it each frame, so a drag ends when a
// dialog, a lock or a lost connection comes up in the middle of it.
bool BattleScreen::CanDragPlacement() const {
    return Placing() && !State().fleetReady && !_locked && !_connectionLost && !Dialog();
}

void BattleScreen::OpenBattleCardInfo(CardId card) {
    if (Dialog()) return;
    Node* holder = CardDetails(card, !_lesson, [this] { Refresh(true); }, false);
    // Held weakly: once the dialog's node is gone, Dialog() has nothing to find and input opens up
    // again.
    _dialog = holder->weak_from_this();
    if (_lesson && _lesson->RequiredCard() == card && !_card) Refresh(true);
}

MatchContext& BattleScreen::Match() const { return _match ? *_match : GameSession::Current(); }

// Lets the screen be opened with no match prepared: it then makes a Classic practice match against
// a bot for zero trophies and returns to the main menu. A match that already exists is left
// untouched.
void BattleScreen::PrepareMatch() {
    if (!_match) _match = &GameSession::Current();
    if (_match->HasMatch()) return;
    Rng rng(Clock::TickCount());
    const int32_t trophies = 0;
    BotProfile bot = BotRoster::ForTrophies(trophies, rng, GameMode::Classic);
    const MatchTicket ticket = MatchTicket::ForBot(GameMode::Classic, MatchType::Practice, bot, Clock::TickCount());
    BattleFactory::Prepare(*_match, ticket, nullptr);
    _match->returnScene = SceneNames::MainMenu;
}

void BattleScreen::Start() {
    _startedAt = Clock::RealtimeSinceStartup();
    _fxView = Fx;
    PrepareMatch();
    if (!_match->HasMatch()) return;
    // The screen works on its own copies of the ticket and configuration; PlayAgain, for one,
    // still reads the ticket after the match has been cleared.
    _ticket = *_match->ticket;
    _config = *_match->config;
    // A tutorial with another board size is reconfigured, and the result is written back so that
    // the match and this screen hold the same board.
    if (_ticket.tutorial && _config.boardSize != TrainingBattle::BoardSize) {
        TrainingBattle::Configure(_config);
        _match->config = _config;
    }
    _local = _ticket.localSlot;
    _outcome.emplace(*_match, _ticket);
    _arena = ContentDatabase::Arena(_match->arenaId.empty() ? std::optional<std::string_view>{}
                                                            : std::optional<std::string_view>{_match->arenaId});
    _skin = ContentDatabase::Skin(SaveService::Data().equippedSkin);
    _enemySkin = ContentDatabase::Skin(_ticket.opponentSkinId);
    _placement.Reset(_config.boardSize, _config.rocks, MyFleet(), Clock::TickCount());

    if (_ticket.tutorial) {
        auto lesson = std::make_unique<TrainingBattle>(_config);
        // _lesson is a plain pointer into the object _runtime owns. It is set for tutorials alone
        // and must not be used once _runtime is gone; elsewhere a null value means an ordinary
        // battle.
        _lesson = lesson.get();
        _runtime = std::move(lesson);
    } else if (_ticket.kind == OpponentKind::Human) {
        // With no online hook, or one that returns nothing, _runtime stays null and the branch
        // below takes over.
        if (OnlineRuntime()) _runtime = OnlineRuntime()(_ticket, _config);
    } else {
        _runtime = std::make_unique<LocalBattle>(_config, _ticket);
    }
    if (!_runtime) {
        Log::Error("[Battle] no runtime for this match");
        // The page is still built so that the player sees the message and can leave; ConfirmLeave
        // exits at once in this state. The notice is given an hour, in effect as long as the
        // screen is open.
        _connectionLost = true;
        _hud.Notify("Connection lost. This match cannot be played here.", Now() + 3600);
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
    // Taken after the first paint as the baseline for later changes, in the same order
    // StateChanged uses.
    _timeline.RememberMarks(State());
    _seenEvents = 0;
    if (_match->node && !_match->node->taunt.empty()) Notify(_match->node->taunt, 4);
}

void BattleScreen::OnDestroy() {
    if (_runtime) {
        // Unsubscribed before Dispose, so that a change or error raised while the runtime closes
        // does not reach a screen being destroyed. Clearing the timeline then drops scheduled
        // callbacks that hold this screen.
        _runtime->Changed.Unsubscribe(_changedToken);
        _runtime->Error.Unsubscribe(_errorToken);
        _runtime->Dispose();
    }
    _timeline.Clear();
}

void BattleScreen::OnUpdate(float dt) {
    _friendly.UpdateShake();
    _enemy.UpdateShake();
    _hud.UpdateFades();
    if (!_runtime) {
        _timeline.RunScheduled();
        return;
    }
    Rect safe = Screen::SafeArea();
    if (safe.w <= 0) safe = {0, 0, float(Screen::Width()), float(Screen::Height())};
    if (!(safe == _layoutBounds)) {
        const float aspect = safe.w / std::max(safe.h, 1.0f);
        const bool landscape = aspect > BattleLayout::WideAspect;
        // Crossing between wide and narrow rebuilds at once. A smaller change, such as a few
        // pixels of window size, waits for the current impact and drag to finish; _layoutBounds
        // stays old until then, so the test repeats each frame.
        if (landscape != _wide || (Now() >= _timeline.ImpactUntil() && !Dragging())) {
            CancelPlacementGesture();
            DrawShell();
            Refresh(true);
        }
    }
    // The state can change under a held pointer, for example when the fleet becomes ready, so the
    // drag is checked here and not just on pointer events.
    if (Dragging() && !CanDragPlacement()) {
        CancelPlacementGesture();
        PaintPlacementPreview();
    }
    // Ticked before the snapshot is read, so the clock and the instruction below show this frame's
    // state.
    _runtime->Tick(dt);
    _timeline.RunScheduled();
    const MatchSnapshot& s = State();
    const float total = s.phase == MatchPhase::Placement ? float(GameConstants::PlacementSeconds) : _config.turnSeconds;
    _hud.UpdateClock(_runtime->Remaining(), total, !_lesson && s.phase != MatchPhase::Over);
    UpdateInstruction();
    if (!Engine::Headless()) {
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        const bool r = keys && keys[SDL_SCANCODE_R];
        // Reacts to the press and not to the key being held: with R down for 30 frames, the first
        // one rotates and the rest see _rWasDown set.
        if (r && !_rWasDown && Placing() && !State().fleetReady && !_locked) Rotate();
        _rWasDown = r;
    }
}

// Handles every change the runtime reports. Shots are queued before Refresh, because painting asks
// the timeline which cells are pending; the marks are remembered after it, and then the events are
// presented.
void BattleScreen::StateChanged() {
    _locked = false;
    _timeline.QueueShotPresentation();
    const MatchSnapshot& s = State();
    if (_placementLayout && s.phase != MatchPhase::Placement) {
        CancelPlacementGesture();
        // The narrow layout is rebuilt when the battle starts, while the wide one keeps its shell.
        // The flag is cleared by hand for the cases where DrawShell did not run.
        if (!_wide && s.phase == MatchPhase::Battle) DrawShell();
        _placementLayout = false;
    }
    if (s.phase == MatchPhase::Battle) {
        // A card chosen but not played does not carry over into the next turn.
        if (s.turn != _previousTurn) _card.reset();
        _previousTurn = s.turn;
    }
    for (const VisibleEvent& e : s.events) {
        if (e.type == BattleEventType::CardPlayed && e.slot == _local) _card.reset();
        if (e.type == BattleEventType::TurnStarted && e.slot == _local) Audio::Play(Sfx::TurnStart, 0.65f);
    }
    // During placement the controls are redrawn just when readiness flips. A change that leaves
    // fleetReady as painted repaints the rest of the page.
    const bool redraw = !(s.phase == MatchPhase::Placement && s.fleetReady == _paintedFleetReady);
    Refresh(redraw);
    _timeline.RememberMarks(s);
    const float d = _timeline.PresentTimeline(s.events);
    if (s.phase == MatchPhase::Over && !_resultScheduled) {
        // Set before anything is shown, since more changes may arrive after the end and must not
        // schedule a second result.
        _resultScheduled = true;
        if (s.forfeit)
            Result();
        else
            _timeline.After(d + 1.0, "result", [this] { Result(); });
    }
}

// The duration is in seconds from now; the HUD is given the end time. In a lesson the line stays
// with the instruction, so it is not updated here.
void BattleScreen::Notify(const std::string& message, float seconds) {
    _hud.Notify(message, Now() + seconds);
    if (!_lesson) UpdateInstruction();
}

void BattleScreen::UpdateInstruction() {
    if (!_hud.HasBox()) return;
    // While the seat is being taken back that is all the line says: other notices wait.
    const bool rejoining = !_connectionLost && _runtime && _runtime->Reconnecting();
    // The last turn before a forfeit by time-out is warned over any passing notice.
    _hud.ShowLine(!_lesson && !rejoining && !LastChance() && _hud.NoticeLive(Now()) ? _hud.NoticeText() : Instruction());
}

bool BattleScreen::LastChance() const {
    const MatchSnapshot& s = State();
    // True on the player's turn when one more missed turn would reach the limit; with a limit of
    // 3, that is after 2 missed turns.
    return s.phase == MatchPhase::Battle && MyTurn() && s.missedTurns >= GameConstants::MaxConsecutiveTimeouts - 1;
}

// The order is the priority, and the first match wins. Connection trouble comes before the lesson,
// and the last warning before card, jam and smoke hints.
std::string BattleScreen::Instruction() const {
    const MatchSnapshot& s = State();
    if (_connectionLost) return "Connection lost.";
    if (_runtime && _runtime->Reconnecting()) return "Reconnecting...";
    if (_lesson) return TrainingInstruction();
    if (s.phase == MatchPhase::Placement) {
        if (s.fleetReady) return "Fleet deployed. Waiting for the other captain.";
        if (_placement.Complete()) return "Drag a ship to move it, or deploy your fleet.";
        return "Drag ships onto your fleet grid.";
    }
    if (s.phase == MatchPhase::Over) return "Battle resolved.";
    if (LastChance()) return "Last warning: if this turn runs out too, you forfeit the match.";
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
    // Ready means the current step can be completed: the fleet is fully placed when deploying, or
    // the required card is chosen in later steps.
    const bool ready = _lesson->Step() == TrainingStep::Deploy ? _placement.Complete()
                                                                : _card && _card == _lesson->RequiredCard();
    return std::string(_lesson->Instruction(ready));
}

void BattleScreen::ShowError(const std::string& error) {
    // A refused action changes no state, so the lock is released here to let the player try again;
    // outside placement the aim is repainted without it.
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

void BattleScreen::OnBack() {
    if (!Dialog()) {
        ConfirmLeave();
    } else if (!_finished) {  // the result stays until the player picks a way on
        CloseBattleDialog();
        Refresh(true);
    }
}

void BattleScreen::ConfirmLeave() {
    if (Dialog()) return;
    if (_lesson) {
        Node* d = Overlay("Leave the tutorial?", "You can replay this lesson from Fleet Command.", 616);
        // Overlay returns the inner panel, so the handle is taken on its parent and closing
        // removes the whole overlay.
        _dialog = d->Parent()->weak_from_this();
        ActionButton(d, "KEEP PLAYING", 48, 472, 345, 71, [this] { CloseBattleDialog(); }, Aqua, 24);
        ActionButton(d, "LEAVE", 413, 472, 355, 71, [this] { Exit(); }, Line, 24);
        return;
    }
    // There is nothing left to forfeit, so no question is asked.
    if (_connectionLost || _finished) {
        Exit();
        return;
    }
    // The battle is decided but its result is still waiting on the timeline; leaving is held back
    // until it shows.
    if (State().phase == MatchPhase::Over) return;
    Node* d = Overlay("Forfeit match?", "Your opponent will receive the win.", 616);
    _dialog = d->Parent()->weak_from_this();
    ActionButton(d, "KEEP PLAYING", 48, 472, 345, 71, [this] { CloseBattleDialog(); }, Aqua, 24);
    ActionButton(d, "FORFEIT", 413, 472, 355, 71,
                 [this] {
                     CloseBattleDialog();
                     // Set before Leave, because the runtime may report the end of the match from
                     // inside that call, and Exit passes the flag on to the outcome.
                     _leaving = true;
                     _runtime->Leave();
                     if (_ticket.kind == OpponentKind::Human && !_finished) {
                         _locked = true;
                         Notify("Leaving match\xE2\x80\xA6", 4);
                         // Against a human the end may have to come from elsewhere, so the screen
                         // waits three seconds for the result and then exits on its own. If the
                         // result has arrived by then, the timer does nothing.
                         _timeline.After(3.0, "leave", [this] {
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

// The outcome is told first, while the match still exists, and the return scene is read before
// Clear. The scene opens last, as that may replace this screen.
void BattleScreen::Exit() {
    if (_outcome && _runtime) _outcome->Abandon(State(), _leaving, _connectionLost);
    const std::string scene = Match().ReturnTo();
    Match().Clear();
    if (OpenScene()) OpenScene()(scene);
}

void BattleScreen::Result() {
    // Can be reached by more than one path, so the flag keeps rewards and the dialog to a single
    // run. It also makes OnBack keep the result open.
    if (_finished) return;
    _finished = true;
    CloseBattleDialog();
    if (_lesson) {
        FinishTraining();
        return;
    }
    // Finish has to come first: lastResult is dereferenced right after it without a check.
    const MatchRewards rewards = _outcome->Finish(State());
    const MatchResult r = *Match().lastResult;
    Audio::StopMusic(0.35f);
    Audio::Play(r.won ? Sfx::Victory : Sfx::Defeat, 0.84f);

    const std::string body = ResultSummary(r, rewards, _ticket.type == MatchType::Ranked);
    Node* d = Overlay(r.won ? "Victory" : "Defeat", body, 616);
    _dialog = d->Parent()->weak_from_this();
    _fxView->GetNode().SetAsLastSibling();
    if (r.won) _fxView->layer.Confetti(d->LocalToRoot().Apply({0.0f, 616.0f / 2 - 105.0f}), 40);
    const bool completed = !r.forfeit;
    // PLAY AGAIN stands beside the way out, on the reading side first.
    const bool again = CanPlayAgain();
    const bool rtl = Locale::Hebrew();
    const float half = 354;
    // Two buttons of 354 with a gap of 12 fill the same 720 as a single one: 48 to 402 and 414 to
    // 768. For Hebrew the pair swaps sides.
    ActionButton(d, _ticket.type == MatchType::Campaign ? "RETURN TO MAP" : "FLEET COMMAND", again && rtl ? 414 : 48, 473,
                 again ? half : 720, 75,
                 [this, completed] {
                     auto go = [this] { Exit(); };
                     // The next step is handed over as a callback, so whatever follows a battle
                     // can run before the screen is left. A forfeited match is passed as not
                     // completed.
                     ReleaseCommerce::AfterBattle(completed, go);
                 },
                 Aqua, 28);
    if (again)
        ActionButton(d, "PLAY AGAIN", rtl ? 48 : 414, 473, half, 75,
                     [this, completed] {
                         auto go = [this] { PlayAgain(); };
                         ReleaseCommerce::AfterBattle(completed, go);
                     },
                     Gold, 28);
    Refresh(true);
}

// A rematch with the computer needs a stored bot and no tutorial; PlayAgain relies on this when it
// dereferences last.bot. A human match needs a record of how the opponent was found.
bool BattleScreen::CanPlayAgain() const {
    if (_ticket.kind == OpponentKind::Bot) return !_ticket.tutorial && _ticket.bot;
    return Match().foundBy.has_value();  // rooms keep their own flow
}

void BattleScreen::PlayAgain() {
    MatchContext& match = Match();
    if (_ticket.kind != OpponentKind::Bot) {
        // Set before Exit, which leaves for the return scene where the new search can be picked
        // up.
        match.searchAgain = match.foundBy;
        Exit();
        return;
    }
    // Against the computer: the same strength, mode and rules at once.
    const MatchTicket last = _ticket;
    const int32_t seed = Clock::TickCount();
    // Node and return scene are copied out because Clear comes before the new match is prepared.
    // Prepare gets a pointer to this local copy, and the return scene is put back afterwards.
    const std::optional<CampaignNodeDef> node = match.node;
    MatchTicket next;
    if (last.type == MatchType::Campaign && node)
        next = MatchTicket::ForCampaign(*node, seed);
    else if (last.type == MatchType::Practice)
        next = MatchTicket::ForPractice(last.mode, last.bot->difficulty, seed, last.trialCollection);
    else
        next = MatchTicket::ForBot(last.mode, last.type, *last.bot, seed);
    const std::string back = match.ReturnTo();
    match.Clear();
    BattleFactory::Prepare(match, next, node ? &*node : nullptr);
    match.returnScene = back;
    if (OpenScene()) OpenScene()(std::string(SceneNames::Battle));
}

void BattleScreen::FinishTraining() {
    _outcome->CompleteTutorial();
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
                         // An installed hook takes over the start completely. Otherwise the card
                         // lesson is prepared in the same match context and the battle scene is
                         // opened again.
                         if (StartCardTraining()) {
                             StartCardTraining()();
                             return;
                         }
                         const MatchTicket t = MatchTicket::ForTraining(GameMode::Extreme, Clock::TickCount());
                         BattleFactory::Prepare(Match(), t, nullptr);
                         if (OpenScene()) OpenScene()(std::string(SceneNames::Battle));
                     },
                     Gold, 28);
    ActionButton(d, "FLEET COMMAND", 48, 470, 720, 75, [this] { Exit(); }, Aqua, 28);
}

// ---------------------------------------------------------------------------------------------
// Actions

void BattleScreen::ChooseCard(CardId card) {
    if (!MyTurn() || Dialog() || _locked || _connectionLost || !CardRules::Exists(card)) return;
    _card = card;
    // Forgets a cell picked for an earlier Tactical Shift, so a newly chosen card does not start
    // with an old one.
    _shift = Coord::Invalid;
    // A card with a target waits for SelectTile; the old aim is dropped because the card may point
    // at the other chart. A card without one is played at once with an Invalid cell.
    if (CardRules::Get(card).target != CardTarget::None) {
        _hud.ClearNotice();
        _targetHover = Coord::Invalid;
        Refresh(true);
        return;
    }
    PlayCard(card, Coord::Invalid, 0);
}

void BattleScreen::PlayCard(CardId card, Coord target, int direction) { Act(BattleAction::Play(_local, card, target, direction)); }

// The way out for shots and cards. The lock is set before the runtime is called, since an answer
// may come back within the call and release it; setting it afterwards could leave the screen
// locked.
void BattleScreen::Act(const BattleAction& action) {
    if (_locked || _connectionLost || !_runtime) return;
    _locked = true;
    if (Valid(_targetHover, Size())) PaintAim(SideMut(_aimOwn));
    _runtime->Act(action);
}

// An unknown id gives 0, the same value as the first emote, so callers cannot tell the two apart.
int BattleScreen::EmoteIndex(const std::string& id) const {
    const auto& list = ContentDatabase::Emotes();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->id == id) return int(i);
    return 0;
}

void BattleScreen::SendEmote(int index) {
    if (Now() < _emoteAt || _connectionLost || _locked || !_runtime) return;
    // At most one emote every 1.6 seconds: one sent at 10.0 blocks the next until 11.6. Emotes
    // skip Act, so they neither take the lock nor repaint the aim.
    _emoteAt = Now() + 1.6;
    _runtime->Act(BattleAction::Emote(_local, index));
}

void BattleScreen::Emote(int index, bool mine) {
    const auto& list = ContentDatabase::Emotes();
    // The index may come from the other player, so it is checked against the list before use.
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)]) return;
    // Over the row of emote buttons (the player's own at its left end, the opponent's at its right),
    // so no chart coordinate or mark is hidden while the bubble shows.
    float x = mine ? 42.0f : float(_stageWidth) - 258.0f, y = _boardTop + 36;
    if (_emoteRow.w > 0) {
        x = mine ? _emoteRow.x : _emoteRow.XMax() - 216;
        y = _emoteRow.y;
    }
    _hud.Bubble(Page, x, y, *list[size_t(index)]);
    Audio::Play(Sfx::Emote, 0.48f);
}

void BattleScreen::Banner(const std::string& text, Color color) {
    if (!Page) return;
    // Over the turn badge of the briefing bar, which says the same: the charts' captions and the
    // aimed cell stay in sight.
    _hud.Banner(Page, float(_stageWidth), (_wide ? 16.0f : 18.0f) + 55, text, color);
    _fxView->GetNode().SetAsLastSibling();
}

void BattleScreen::Notice(const std::string& text) { Notify(text, NoticeSeconds); }

const std::string& BattleScreen::OpponentName() const { return _ticket.opponentName; }

// ---------------------------------------------------------------------------------------------
// Geometry

Vec2 BattleScreen::Center(bool own, Coord c) const { return Side(own).Center(c, Size()); }

// Converts a point on a chart's grid to root coordinates, where effects are placed. Without a
// built grid or root it gives the zero point, so a caller cannot tell that from a real position.
Vec2 BattleScreen::World(bool own, Vec2 gridPoint) const {
    const ChartView& B = Side(own);
    if (!B.Grid || !Root) return {};
    return B.Grid->LocalToRoot().Apply(gridPoint);
}

// Gives screen coordinates, unlike World, so the two results must not be mixed.
Vec2 BattleScreen::CellScreenCenter(bool own, Coord c) const {
    const ChartView& B = Side(own);
    if (!B.Grid) return {};
    return B.Grid->LocalToScreenPoint(Center(own, c));
}

FxLayer& BattleScreen::Effects() { return _fxView->layer; }

}  // namespace keelwright
