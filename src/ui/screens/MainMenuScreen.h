#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Geometry.h"
#include "engine/Routine.h"
#include "match/MatchTicket.h"
#include "ui/ScreenUI.h"

namespace keelwright {

class RoomOperation;

// The hub of the game: the captain card, the flagship over the arena's water, the match panel
// (rules, queue, FIND MATCH, ONLINE ROOMS), the campaign and depot cards, the lessons and
// practice. Dialogs: the matchmaking wait, lessons, practice and the rooms lobby (RoomsLobby.cpp).
class MainMenuScreen : public ScreenUI {
public:
    void Start() override;
    void OnDestroy() override;

    // The design size for a safe area: landscape 1800 × 900, portrait 960 × (960 / aspect)
    // clamped to 1440…2200. The extra height of tall phones is e = height − 1440 in portrait.
    static Vec2 DesignSizeFor(bool landscape, float safeAspect);
    // A room's rules as the lobby names them.
    static std::string RoomMode(int32_t mode, int32_t version);

    // The page and the dialogs (internal; public for the headless tests).
    void Draw();
    void Close();
    void Queue(MatchType queue);
    void ShowTraining(bool welcome);
    void AcknowledgeTraining();
    void LaunchTraining(GameMode mode);
    void ShowPractice();
    void ShowRooms(const std::string& code = "", bool extremeOnly = false);
    void ShowExtremeRooms() { ShowRooms("", true); }
    void UpdateRooms(Node* list, Text* message, bool extremeOnly);
    void ConfigureRoom(bool extremeOnly);
    void CreateRoom(const std::string& password, bool allCards);
    void JoinPrompt(const std::string& code, Text* fallback);
    void JoinRoom(const std::string& code, Text* message, const std::string& password);
    void EnterRoom(const MatchTicket& ticket);
    void CancelRooms();

    GameMode Mode() const { return static_cast<GameMode>(_mode); }
    MatchType QueueType() const { return static_cast<MatchType>(_queue); }
    bool DialogOpen() const { return Node::Alive(_modal); }
    Node* Dialog() const { return DialogOpen() ? _modal.lock().get() : nullptr; }
    bool LandscapeLayout() const { return _landscape; }
    // Starts a match: prepares the session, returns to this menu afterwards, opens the battle.
    static void BattleFactoryEntry(const MatchTicket& ticket);

protected:
    void OnUpdate(float dt) override;
    void OnBack() override;

private:
    void DrawCaptain(float y);
    void DrawMatchControls(float x0, float y, float e);
    void DrawCards(float x0, float y, float buttonY, float e, bool rtl);
    void DrawShowcase(float y);
    Node* OpenDialog(const std::string& title, const std::string& body, float height);
    Node* PasswordField(Node* dialog, float y);
    Routine RefreshRooms(std::weak_ptr<Node> list, std::weak_ptr<Node> message, bool extremeOnly);
    bool Alive() const { return Node::Alive(_self); }

    std::shared_ptr<RoomOperation> _roomOperation;
    bool _listingRooms = false;
    int32_t _mode = 0;
    int32_t _queue = 0;
    std::weak_ptr<Node> _modal;
    std::weak_ptr<Node> _search;  // the status line of the matchmaking dialog
    std::weak_ptr<Node> _training;  // the lessons dialog, while it is open
    bool _landscape = false;
    Rect _layoutBounds{-1, -1, -1, -1};
    std::weak_ptr<Node> _self;
    RoutineHost* _routines = nullptr;
    bool _fitPending = false;
};

// Shrinks the font of one-line labels under `root` whose text is wider than their box.
void ShrinkOverflowing(Node* root);
void ShrinkToWidth(Text* label, float width);
// Shortens a label's text with "…" until it fits its width (names from the save or a room list).
void FitText(Text* label, const std::string& text);

}  // namespace keelwright
