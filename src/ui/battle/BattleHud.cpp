/*
 * Builds the battle screen's status bar and instruction box, then keeps them current from values
 * passed in by the caller. BuildBriefing must run before ShowPhase, which uses the widgets
 * unchecked; UpdateClock and ShowLine do nothing until theirs exist. Timed effects are stored as
 * moments on the realtime clock and worked out again in UpdateClock and UpdateFades, so they
 * advance only when those are called.
 */
#include "ui/battle/BattleHud.h"

#include <algorithm>
#include <cmath>

#include "assetsgen/SpriteFactory.h"
#include "content/EmoteDef.h"
#include "core/Clock.h"
#include "gameplay/MatchSnapshot.h"
#include "ui/ScreenUI.h"
#include "ui/battle/BattleKit.h"
#include "ui/screens/MainMenuScreen.h"

namespace keelwright {

using namespace battle;

// Positions inside the bar count from its own corner and use its width W, the stage less 22 on
// both sides. On a stage 1000 wide W is 956: the mode ends near 433, the ship count spans 478 to
// 786, and LEAVE starts at 808.
void BattleHud::BuildBriefing(ScreenUI& screen, Node* page, float W0, const Briefing& brief) {
    const bool wide = brief.wide;
    Image* bar = Plate(page, "Battle briefing", 22, wide ? 16.0f : 18.0f, W0 - 44, wide ? 116.0f : 135.0f,
                       {0.027f, 0.079f, 0.105f, 0.94f});
    Node* b = &bar->GetNode();
    screen.UseAuthoredSlot(b, "Battle briefing");
    const float W = W0 - 44;
    ScreenUI::Label(b, brief.mode, 22, 4, 0.43f * W, 26, {.size = 21, .color = Aqua, .bold = true});
    // The ships left share the top row with the mode, so the captains' names below have the row to
    // themselves: one line, cut to its box, so a long name never runs under LEAVE.
    _fleetSummary = ScreenUI::Label(b, "", 0.5f * W, 4, W - 170 - 0.5f * W, 26,
                                    {.size = 22, .color = Gold, .anchor = TextAnchor::MiddleRight, .bold = true});
    FitText(ScreenUI::Label(b, "", 22, 27, W - 200, 27, {.size = 22, .color = Snow, .localize = false}), brief.names);
    const float h = wide ? 49.0f : 60.0f;
    _turnBadge = Plate(b, "Turn status", 21, 55, W - 180, h, Gold);
    _subtitle = ScreenUI::Label(&_turnBadge->GetNode(), "", 13, 0, W - 206, h,
                                {.size = wide ? 36.0f : 43.0f, .color = Ink, .bold = true});
    ScreenUI::ActionButton(b, "LEAVE", W - 148, 7, 129, 50, brief.leave, Panel, 21);
    // As tall as the face's line (the digits sit in the same place as in a 50-pixel box).
    _clockText = ScreenUI::Label(b, "", W - 135, wide ? 56.0f : 62.0f, 105, 58,
                                 {.size = 47, .color = Snow, .anchor = TextAnchor::MiddleRight, .bold = true});
    // The pivot sits at the middle of the right edge, so the pulse in UpdateClock grows the digits
    // leftward and keeps that edge in place. The position then names this point: x is the box's
    // right edge, W - 30, and y is negative because it counts downward.
    _clockText->GetNode().pivot = {1.0f, 0.5f};
    _clockText->GetNode().anchoredPosition = {W - 135 + 105, -((wide ? 56.0f : 62.0f) + 25)};
    const float ry = wide ? 109.0f : 125.0f;
    ScreenUI::PutImage(b, "Timer rail", 21, ry, W - 42, 5, SpriteFactory::White(), Line);
    _clockBar = ScreenUI::PutImage(b, "Turn time", 21, ry, W - 42, 5, SpriteFactory::White(), Gold);
    // The full width is kept because UpdateClock overwrites the bar's size with a share of it.
    _clockBarWidth = W - 42;
    // A value that matches neither a second nor the -1 used for the dash, so the first UpdateClock
    // after a rebuild is sure to write its text.
    _clockSecond = -2;
}

void BattleHud::BuildNotice(Node* page, Rect r, bool wide) {
    Image* box = Plate(page, "Target instructions", r.x, r.y, r.w, r.h, {0.027f, 0.079f, 0.105f, 0.94f});
    _notice = ScreenUI::Label(
        &box->GetNode(), "", 15, 4, r.w - 30, r.h - 8,
        {.size = wide ? 23.0f : 27.0f, .color = Gold, .anchor = TextAnchor::MiddleCenter, .bold = true, .wrap = true});
    _noticeSize = _notice->fontSize;
    // The new box is blank; without this, ShowLine would take an unchanged instruction for one
    // already shown and leave it empty.
    _shownInstruction.clear();
}

void BattleHud::ShowPhase(const MatchSnapshot& s, bool myTurn) {
    const bool placing = s.phase == MatchPhase::Placement;
    const bool over = s.phase == MatchPhase::Over;
    // A phase other than Over and Battle gets the placement wording, where `fleetReady` tells a
    // player who has finished from one still placing.
    _subtitle->SetText(over                            ? "MATCH COMPLETE"
                       : s.phase == MatchPhase::Battle ? (myTurn ? "YOUR TURN" : "OPPONENT'S TURN")
                                                       : (s.fleetReady ? "WAITING FOR OPPONENT" : "PLACE YOUR FLEET"));
    _subtitle->color = myTurn || placing ? Ink : Snow;
    _turnBadge->color = placing ? Gold : over ? Line : myTurn ? Aqua : Hex("#703B35");
    _clockBar->color = myTurn ? Aqua : placing ? Gold : Coral;
    _fleetSummary->SetText(placing ? "" : EnemyShipsLeft(s.enemyAlive));
    // Fits to the label's own box, which ends short of LEAVE.
    ScreenUI::FitWidth(_fleetSummary, _fleetSummary->GetNode().sizeDelta.x);
}

void BattleHud::UpdateClock(float r, float total, bool counting) {
    if (!_clockText) return;
    // Rounds up, so 4.2 seconds left reads 05 and 00 appears once the time has run out. The text
    // is rewritten when the shown second changes, not on each call.
    const int shown = counting ? static_cast<int>(std::ceil(r)) : -1;
    if (shown != _clockSecond) {
        _clockSecond = shown;
        _clockText->SetText(shown < 0 ? "\xE2\x80\x94" : TwoDigits(shown));
    }
    // Tests the exact time rather than the rounded digits: 05 is already red at 4.9.
    _clockText->color = r < 5 && shown >= 0 ? Coral : Snow;
    if (_clockBar)
        _clockBar->GetNode().sizeDelta.x = _clockBarWidth * std::clamp(total > 0 ? r / total : 0.0f, 0.0f, 1.0f);
    // The digits' pulse after a heavy impact.
    const double since = Clock::RealtimeSinceStartup() - _clockPunchAt;
    float k = 1.0f;
    // Half a sine wave over 0.23 seconds, strongest at 0.115, where the scale is 1 plus the
    // punch's magnitude. A negative start means no punch yet. Afterwards k stays 1, which resets
    // the scale.
    if (_clockPunchAt >= 0 && since < 0.23) k = 1.0f + _clockPunch * float(std::sin(since / 0.23 * 3.14159265));
    _clockText->GetNode().localScale = {k, k, 1};
}

// Records the start and strength alone. A second punch simply restarts the pulse; the scale is
// computed from 1 and not from its current value, so punches do not add up.
void BattleHud::Punch(float magnitude) {
    _clockPunchAt = Clock::RealtimeSinceStartup();
    _clockPunch = magnitude;
}

// Draws nothing: the text waits behind NoticeLive and NoticeText until it is passed to ShowLine.
// `until` is an absolute time and must come from the same clock as the `now` given to NoticeLive.
void BattleHud::Notify(const std::string& message, double until) {
    _status = message;
    _statusUntil = until;
}

void BattleHud::ShowLine(const std::string& text) {
    if (!_notice || text == _shownInstruction) return;
    // The size goes back to the original before fitting; otherwise one long line would leave the
    // shorter ones after it small.
    _shownInstruction = text;
    // Two-line lesson steps shrink to the box rather than spill over the charts.
    _notice->fontSize = _noticeSize;
    ScreenUI::FitHeight(*_notice, text, _notice->GetNode().sizeDelta.y, 14);
}

void BattleHud::Banner(Node* page, float stageWidth, float y, const std::string& text, Color color) {
    Image* b = Plate(page, "Turn banner", (stageWidth - 476) / 2, y, 476, 72, Ink);
    ScreenUI::Label(&b->GetNode(), text, 0, 0, 476, 72,
                    {.size = 38, .color = color, .anchor = TextAnchor::MiddleCenter, .bold = true});
    // Gone 1.27 seconds after it appears: 0.95 at full strength, then 0.32 fading.
    Fade(&b->GetNode(), 0.95, 0.32);
}

void BattleHud::Bubble(Node* page, float x, float y, const EmoteDef& e) {
    Image* bubble = Plate(page, "Radio emote", x, y, 216, 91, Ink);
    Image* face =
        ScreenUI::PutImage(&bubble->GetNode(), "Face", 10, 10, 68, 68, SpriteFactory::Emote(e.face), Color::White());
    face->preserveAspect = true;
    ScreenUI::Label(&bubble->GetNode(), e.bubbleText, 83, 13, 126, 65,
                    {.size = 21, .color = Gold, .anchor = TextAnchor::MiddleCenter, .bold = true, .wrap = true});
    Fade(&bubble->GetNode(), 1.65, 0.32);
}

void BattleHud::Fade(Node* node, double stay, double fade) {
    // Lets clicks through to what lies beneath, from the first moment and not just during the
    // fade.
    node->AddComponent<CanvasGroup>().blocksRaycasts = false;
    const double now = Clock::RealtimeSinceStartup();
    _fading.push_back({node->weak_from_this(), {now + stay, now + stay + fade}});
}

// Drops entries whose node has died, for example with its page, and destroys nodes whose time is
// up. Erasing yields the next entry, so those branches skip the increment.
void BattleHud::UpdateFades() {
    const double now = Clock::RealtimeSinceStartup();
    for (auto it = _fading.begin(); it != _fading.end();) {
        Node* n = Node::Alive(it->first) ? it->first.lock().get() : nullptr;
        if (!n) {
            it = _fading.erase(it);
            continue;
        }
        const auto [from, to] = it->second;
        // Tested before the division below, which keeps a fade of zero length from dividing by
        // zero: its node is destroyed as soon as `stay` is over.
        if (now >= to) {
            n->Destroy();
            it = _fading.erase(it);
            continue;
        }
        // With a fade from 10 to 10.32, alpha at 10.08 is 0.75.
        if (now > from)
            if (auto* g = n->GetComponent<CanvasGroup>()) g->alpha = float(1.0 - (now - from) / (to - from));
        ++it;
    }
}

}  // namespace keelwright
