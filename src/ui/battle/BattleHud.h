#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Geometry.h"
#include "engine/Graphics.h"
#include "engine/Node.h"
#include "engine/Text.h"

namespace keelwright {

class ScreenUI;
struct EmoteDef;
struct MatchSnapshot;

// The battle screen's heads-up display: the briefing bar (mode, captains, turn badge, clock and
// timer rail, LEAVE), the instruction box with its short-lived notices, and the banners and radio
// bubbles that fade away on their own.
class BattleHud {
public:
    struct Briefing {
        std::string mode;   // "CLASSIC TACTICAL  /  PRACTICE"
        std::string names;  // "You   VS   Rival", already in the player's language (names stay as typed)
        bool wide = false;
        std::function<void()> leave;
    };

    // Builds the briefing bar across the top of `page` (the stage `stageWidth` wide).
    void BuildBriefing(ScreenUI& screen, Node* page, float stageWidth, const Briefing& briefing);
    // Builds the instruction box at `box`.
    void BuildNotice(Node* page, Rect box, bool wide);
    bool Built() const { return _subtitle != nullptr; }
    // The page was rebuilt: forgets what fades on it.
    void Forget() { _fading.clear(); }

    // The turn badge, subtitle, timer colour and the enemy fleet's count for this snapshot.
    void ShowPhase(const MatchSnapshot& s, bool myTurn);
    // The clock's digits ("—" when `counting` is false), red under five seconds, and the rail's share
    // of `total`; then the pulse after a heavy impact.
    void UpdateClock(float remaining, float total, bool counting);
    void Punch(float magnitude);

    // A notice shown until `until` (screen time) in place of the instruction.
    void Notify(const std::string& message, double until);
    void ClearNotice() { _statusUntil = -1; }
    bool NoticeLive(double now) const { return now < _statusUntil; }
    const std::string& NoticeText() const { return _status; }
    // Shows `text` in the instruction box (nothing happens before the box exists).
    void ShowLine(const std::string& text);
    bool HasBox() const { return _notice != nullptr; }
    const std::string& Shown() const { return _shownInstruction; }

    // A turn or card banner centred across the stage above the charts.
    // A turn banner 476 × 72 centred across the stage at `y`.
    void Banner(Node* page, float stageWidth, float y, const std::string& text, Color color);
    // An emote's radio bubble at `x`.
    void Bubble(Node* page, float x, float y, const EmoteDef& emote);
    // Fades `node` out after `stay` seconds over `fade` seconds, then destroys it.
    void Fade(Node* node, double stay, double fade);
    void UpdateFades();

private:
    Text* _clockText = nullptr;
    Text* _subtitle = nullptr;
    Text* _notice = nullptr;
    float _noticeSize = 27;  // the instruction's font size before it shrinks to fit its box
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
    std::vector<std::pair<std::weak_ptr<Node>, std::pair<double, double>>> _fading;  // node, (fade start, end)
};

}  // namespace keelwright
