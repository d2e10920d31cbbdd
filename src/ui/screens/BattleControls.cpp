// The battle screen's controls under the charts: the dock and buttons of fleet placement, the hand
// of cards with its energy and pages, the gunnery note of Classic battles, and the emote buttons.
#include <algorithm>

#include "assetsgen/SpriteFactory.h"
#include "cards/CardRules.h"
#include "content/ContentDatabase.h"
#include "content/EmoteDef.h"
#include "core/GameConstants.h"
#include "match/TrainingBattle.h"
#include "profile/SaveService.h"
#include "ui/battle/BattleKit.h"
#include "ui/screens/BattleScreen.h"

namespace keelwright {

using namespace battle;

// Rebuilds the whole control area from the current state: placement dock, hand or gunnery note,
// then the emotes. The emote rectangle is emptied first, so the early returns for placement, a
// finished battle and lessons leave it empty.
void BattleScreen::DrawControls() {
    _emoteRow = {};
    if (!_controls) return;
    // Walks a copy of the child list, so a Destroy that alters the list cannot disturb the loop.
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
        Label(&radio->GetNode(), "GUNNERY", 16, 8, W - 32, 39, {.size = 26, .color = Aqua, .bold = true});
        Label(&radio->GetNode(), MyTurn() ? "Fire once to end your turn." : "Enemy captain has the initiative.", 16, 48,
              W - 32, _sideRail ? 68.0f : 37.0f,
              {.size = 24, .color = Muted, .anchor = TextAnchor::UpperLeft, .wrap = true});
    }
    if (_lesson) return;
    const int k = _sideRail ? 3 : 6;
    // The added 9 is the gap after the last column, so the row ends exactly at W. With W = 600 and
    // 6 columns, f is 101.5, each button is 92.5 wide and the last spans 507.5 to 600.
    const float f = (W + 9) / float(k);
    // These offsets depend on the heights drawn above and must change with them: the 96 high note
    // puts the emotes at 114, and one row of cards, ending at 52 + 108 = 160, puts them at 171.
    float y0 = 0;
    if (!Extreme())
        y0 = _sideRail ? 153.0f : 114.0f;
    else if (_config.AllCardsFor(_local))
        y0 = _sideRail ? 368.0f : 229.0f;
    else
        y0 = _sideRail ? 331.0f : 171.0f;
    int shown = 0;
    // `shown` counts only the emotes drawn, so an id without a definition leaves no gap and does
    // not use up one of the six places.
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
    // The node's y falls as it goes down, while this rectangle's y grows, hence the sign change:
    // at.y = -700 with y0 = 171 gives 871.
    _emoteRow = {at.x, -at.y + y0, W, 53};
}

// Once the fleet is deployed only the waiting plate is drawn. Before that, the tiles, buttons and
// count are laid out from MyFleet and the draft in _placement.
void BattleScreen::DrawPlacement(float W) {
    const MatchSnapshot& s = State();
    if (s.fleetReady) {
        Image* p = Plate(_controls, "Waiting", 0, 5, W, 146, Panel);
        Label(&p->GetNode(), "FLEET DEPLOYED", 17, 16, W - 34, 53,
              {.size = 32, .color = Aqua, .anchor = TextAnchor::MiddleCenter, .bold = true});
        Label(&p->GetNode(), "Waiting for the other captain...", 17, 69, W - 34, 56,
              {.size = 24, .color = Muted, .anchor = TextAnchor::MiddleCenter, .wrap = true});
        return;
    }
    const auto& fleet = MyFleet();
    const int count = int(fleet.size());
    // A wide layout gives each ship its own column; max keeps an empty fleet from causing a
    // division by zero below.
    const int k = _wide && !_sideRail && !_lesson ? std::max(1, count) : 3;
    const float t = (W + 8) / float(k);
    int placed = 0;
    for (int i = 0; i < count; ++i) {
        const ShipDef& d = fleet[size_t(i)];
        const Ship* ship = _placement.Placed(d.id);
        if (ship) ++placed;
        const bool selected = _placement.Selected() && _placement.Selected()->id == d.id;
        Image* tile = PutImage(_controls, d.name, t * float(i % k), 94.0f * float(i / k), t - 8, 85,
                               SpriteFactory::RoundRect(), selected ? Line : Panel, true);
        tile->raycastTarget = true;
        Image* sil = PutImage(&tile->GetNode(), "Silhouette", 7, 9, t - 22, 35, SpriteFactory::Ship(_skin, d.kind, d.size),
                              ship ? Muted : Color::White());
        sil->preserveAspect = true;
        std::string name = d.name;
        if (auto at = name.find(" Boat"); at != std::string::npos) name.erase(at, 5);
        FitWidth(Label(&tile->GetNode(), name, 1, 47, t - 10, 32,
                       {.size = 18, .color = ship ? Muted : Snow, .anchor = TextAnchor::MiddleCenter, .bold = true}),
                 t - 14);
        auto& in = tile->GetNode().AddComponent<GridInput>();
        // The handlers outlive this loop, so they keep a copy of the definition. They ask for the
        // placed ship again at each event, because it may have been placed or moved since the tile
        // was drawn.
        const ShipDef def = d;
        in.Begin = [this, def](PointerEvent& e) {
            const Ship* sh = _placement.Placed(def.id);
            // A placed ship is held at its first cell, a dock ship near its middle: offset 2 for
            // size 5, 1 for size 4 and 0 for size 2.
            BeginPlacementDrag(def, sh, sh ? 0 : (def.size - 1) / 2, e);
        };
        BindPlacementDrag(in);
        in.Click = [this, def] {
            // A click that arrives while a drag is running must not change the selection.
            if (!CanDragPlacement() || Dragging()) return;
            SelectShip(&def, _placement.Placed(def.id));
            Refresh(true);
        };
    }
    // Rounds up, so a part-filled row still gets its height: 7 ships in 3 columns make 3 rows, and
    // the buttons start at 94 * 3 + 8 = 290.
    const int rows = (count + k - 1) / k;
    const float y = 94.0f * float(rows) + 8;
    const float b = _sideRail ? (W - 12) / 2 : 0.265f * W;
    ActionButton(_controls, _placement.RotateText(), 0, y, b, 78, [this] { Rotate(); }, Panel, 22);
    const bool complete = _placement.Complete();
    ActionButton(_controls, "AUTO-PLACE", b + 12, y, b, 78, [this] { AutoPlace(); }, _lesson && !complete ? Gold : Panel, 22);
    // With the side rail DEPLOY FLEET has a row of its own, 91 lower, and the count below must
    // move down with it.
    const float dy = _sideRail ? y + 91 : y;
    Button* deploy = _sideRail ? ActionButton(_controls, "DEPLOY FLEET", 0, y + 91, W, 78, [this] { Deploy(); }, Aqua, 28)
                               : ActionButton(_controls, "DEPLOY FLEET", 2 * b + 24, y, W - 2 * b - 24, 78,
                                              [this] { Deploy(); }, Aqua, 28);
    deploy->interactable = complete && !_locked;
    Label(_controls, ShipsPlaced(placed, count), 0, dy + 87, W, 33,
          {.size = 23, .color = Muted, .anchor = TextAnchor::MiddleCenter, .bold = true});
}

// Draws the energy line, then either the four directions of a shift or one page of up to four
// cards. The choice rests on _card and _shift, which CANCEL CARD resets together with the hover.
void BattleScreen::DrawHand(float W) {
    const MatchSnapshot& s = State();
    Label(_controls, EnergyOf(s.energy, _config.MaxEnergy()), 0, 0, W - 150, 43,
          {.size = 25, .color = Gold, .bold = true});
    if (_card)
        ActionButton(_controls, "CANCEL CARD", W - 150, 0, 150, 41,
                     [this] {
                         _card.reset();
                         _shift = Coord::Invalid;
                         _targetHover = Coord::Invalid;
                         _hud.ClearNotice();
                         Refresh(true);
                     },
                     Line, 18);
    // The shift needs two choices. Once a valid cell is held in _shift, the directions take the
    // place of the hand. The order of the names fixes the number passed to PlayCard: 0 for UP, 1
    // for RIGHT, 2 for DOWN, 3 for LEFT.
    if (_card == CardId::TacticalShift && Valid(_shift, Size())) {
        const char* names[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
        const float f = (W + 10) / 4;
        for (int d = 0; d < 4; ++d)
            ActionButton(_controls, names[d], f * float(d), 52, f - 10, 108,
                         [this, d] { PlayCard(CardId::TacticalShift, _shift, d); }, Aqua, 26);
        return;
    }
    const int handSize = int(s.hand.size());
    // Rounds up, so 5 cards need 2 pages. An empty hand still counts as one page, which keeps the
    // upper bound of the clamp from falling below 0.
    const int pages = std::max(1, (handSize + 3) / 4);
    // The hand can shrink while a later page is open: going from 5 cards to 4 on page 1 brings the
    // view back to page 0.
    _cardPage = std::clamp(_cardPage, 0, pages - 1);
    const int k = _sideRail ? 2 : 4;
    const float f = (W + 10) / float(k);
    int required = -1;
    if (_lesson)
        if (const auto r = _lesson->RequiredCard()) required = static_cast<int>(*r);
    for (int i = 0; i < 4; ++i) {
        // Page 1, slot 2 is hand index 6. The place on screen comes from the slot, so a skipped
        // card leaves its slot empty.
        const int at = 4 * _cardPage + i;
        if (at >= handSize) break;
        const CardId card = s.hand[size_t(at)];
        const CardRule* rule = CardRules::Find(card);
        if (!rule) continue;  // a value from outside the card list is not drawn
        // In a lesson only the required card can be chosen; while none is required, `required` is
        // -1 and the cards stay disabled.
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
        Label(face, std::to_string(rule->cost), 72, 5, 38, 37,
              {.size = 29, .color = enabled ? Gold : Muted, .anchor = TextAnchor::MiddleCenter, .bold = true});
        Label(face, ShortName(card), 3, 73, f - 16, 32,
              {.size = _sideRail ? 17.0f : 20.0f, .color = required == static_cast<int>(card) ? Gold : enabled ? Snow : Muted, .anchor = TextAnchor::MiddleCenter, .bold = true});
        // Sits over the card's upper right corner but is a child of the controls, not of the card
        // button. The last argument is true while the lesson's required card has not been picked
        // yet.
        CardInfoButton(_controls, x + f - 81, y + 5, 65, [this, card] { OpenBattleCardInfo(card); },
                       required == static_cast<int>(card) && _card != card);
    }
    if (pages >= 2) {
        const float y = _sideRail ? 296.0f : 172.0f;
        const float w = _wide ? 117.0f : 200.0f, h = _wide ? 48.0f : 64.0f;
        // Turning a page only changes _cardPage and redraws the controls. The first and last pages
        // disable the button that would lead outside the range.
        Button* prev = ActionButton(_controls, "PREVIOUS PAGE", 0, y, w, h,
                                    [this] {
                                        --_cardPage;
                                        DrawControls();
                                    },
                                    Line, 17);
        prev->interactable = _cardPage > 0;
        Label(_controls, PageOf(_cardPage + 1, pages), w, y, W - 2 * w, h,
              {.size = 23, .color = Snow, .anchor = TextAnchor::MiddleCenter});
        Button* next = ActionButton(_controls, "NEXT PAGE", W - w, y, w, h,
                                    [this] {
                                        ++_cardPage;
                                        DrawControls();
                                    },
                                    Line, 17);
        next->interactable = _cardPage < pages - 1;
    }
}

}  // namespace keelwright
