// The main menu's rooms lobby: the public list, creating a lobby, the host's waiting dialog and
// joining by code, link or list.
#include <memory>

#include "assetsgen/SpriteFactory.h"
#include "engine/InputField.h"
#include "profile/ProfileChoices.h"
#include "profile/SaveService.h"
#include "ui/screens/MainMenuScreen.h"
#include "ui/screens/MenuServices.h"

namespace keelwright {

namespace {
constexpr const char* Bullet = "   \xE2\x80\xA2   ";

// Does nothing when the line is gone, so a late service callback can call it without checking. The
// Destroyed test is needed as well as lock(), since a destroyed node can still be held by a shared
// pointer elsewhere.
void SetLine(const std::weak_ptr<Node>& line, const std::string& text) {
    if (auto n = line.lock(); n && !n->Destroyed())
        if (auto* t = n->GetComponent<Text>()) t->SetText(text);
}

// A null component gives an empty weak pointer, which SetLine then ignores, so callers can pass on
// an optional Text unchecked.
std::weak_ptr<Node> WeakOf(Component* c) { return c ? c->GetNode().weak_from_this() : std::weak_ptr<Node>{}; }

// True for an empty string too. Only ASCII whitespace counts, so a string of no-break spaces is
// not blank.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

// A one-line field on an Ink surface; the typed text is shown as it is, never translated.
InputField& Field(Node* parent, const std::string& name, float x, float y, float w, float h, float textX, float textW,
                  float size, int limit) {
    Node* box = ScreenUI::Surface(parent, name, x, y, w, h, ScreenUI::Ink);
    box->GetComponent<Image>()->raycastTarget = true;
    auto& field = box->AddComponent<InputField>();
    field.textComponent =
        ScreenUI::Label(box, "", textX, 0, textW, h, {.size = size, .color = ScreenUI::Snow, .localize = false});
    field.characterLimit = limit;
    return field;
}

// A field that no longer exists reads as empty text, the same as one left blank.
std::string FieldText(const std::weak_ptr<Node>& node) {
    if (auto n = node.lock(); n && !n->Destroyed())
        if (auto* f = n->GetComponent<InputField>()) return f->Value();
    return {};
}
}  // namespace

// Opens the lobby list with the invite field prefilled from code. The routine started at the end
// does the first listing and the timed ones; REFRESH calls the same UpdateRooms in between.
// extremeOnly is carried through to the filter and to room creation.
void MainMenuScreen::ShowRooms(const std::string& code, bool extremeOnly) {
    Close();
    Draw();
    Node* dialog = OpenDialog(extremeOnly ? "Extreme: All Cards" : "Fleet Lobbies", "", 845);
    Label(dialog, "OPEN ROOMS", 48, 124, 720, 42,
          {.size = 25, .color = Aqua, .anchor = Leading(TextAnchor::MiddleLeft), .bold = true});
    Text* message = Label(dialog, "Finding open rooms...", 48, 166, 720, 44,
                          {.size = 23, .color = Muted, .anchor = Leading(TextAnchor::UpperLeft), .wrap = true});
    Node* list = Scroll(dialog, 48, 214, 720, 240);
    ActionButton(
        dialog, "REFRESH", 48, 465, 221, 63,
        [this, list, message, extremeOnly] { UpdateRooms(list, message, extremeOnly); }, Line, 24);
    ActionButton(
        dialog, "CREATE ROOM", 284, 465, 484, 63, [this, extremeOnly] { ConfigureRoom(extremeOnly); }, Aqua, 24);
    Label(dialog, "JOIN WITH AN INVITE CODE", 48, 552, 720, 32,
          {.size = 24, .color = Aqua, .anchor = Leading(TextAnchor::MiddleLeft), .bold = true});
    // The limit of 240 leaves room for a whole invite link, not just a bare code; JoinPrompt hands
    // whatever was entered to NormalizeCode.
    InputField& field = Field(dialog, "Invite input", 48, 594, 479, 72, 14, 449, 30, 240);
    field.SetValue(code);
    const std::weak_ptr<Node> input = field.GetNode().weak_from_this();
    ActionButton(
        dialog, "JOIN ROOM", 543, 594, 225, 72, [this, input, message] { JoinPrompt(FieldText(input), message); }, Aqua,
        25);
    ActionButton(
        dialog, "BACK", 48, 736, 720, 64, [this] { Close(); }, Line, 25);
    // The routine can outlive the dialog, so it receives weak pointers, unlike the buttons, which
    // belong to the same dialog as the nodes they capture.
    _routines->StartRoutine(RefreshRooms(list->weak_from_this(), WeakOf(message), extremeOnly));
}

// Lists the rooms at once and then every nine seconds. It ends by itself at the first wake-up that
// finds the list destroyed or hidden, so closing the dialog needs no explicit stop.
Routine MainMenuScreen::RefreshRooms(std::weak_ptr<Node> list, std::weak_ptr<Node> message, bool extremeOnly) {
    while (true) {
        auto shown = list.lock();
        if (!shown || shown->Destroyed() || !shown->ActiveInHierarchy()) co_return;
        auto line = message.lock();
        UpdateRooms(shown.get(), line && !line->Destroyed() ? line->GetComponent<Text>() : nullptr, extremeOnly);
        // Locals of a coroutine survive its suspension. Without these resets the two nodes would
        // be kept alive through the whole wait.
        shown.reset();
        line.reset();
        co_await WaitSeconds{9};
    }
}

// The timer and the REFRESH button share _listingRooms, so one request runs at a time. A call made
// while one is pending is dropped, not queued.
void MainMenuScreen::UpdateRooms(Node* list, Text* message, bool extremeOnly) {
    if (_listingRooms || !list) return;
    _listingRooms = true;
    const std::weak_ptr<Node> self = _self, listNode = list->weak_from_this(), line = WeakOf(message);
    MenuServices::Rooms().Public([this, self, listNode, line,
                                  extremeOnly](std::optional<std::vector<RoomListing>> rooms) {
        // This test must come first: the next line already writes to a member, and the screen may
        // have gone while the request was under way.
        if (!Node::Alive(self)) return;
        // Cleared before the other early returns, so a failed request or a reply to a closed
        // dialog does not block later refreshes.
        _listingRooms = false;
        auto content = listNode.lock();
        if (!content || content->Destroyed() || !content->ActiveInHierarchy() || !DialogOpen()) return;
        // No value means the request failed, and the rows already shown stay. An empty list is a
        // valid answer and goes on to clear them.
        if (!rooms) {
            SetLine(line, "Could not connect to online play.");
            return;
        }
        // The loop runs over a copy of the children, so it stays valid if Destroy changes the
        // node's own list.
        for (const auto& child : std::vector<Node::Ptr>(content->Children())) child->Destroy();
        IRoomsLobby& service = MenuServices::Rooms();
        const std::string me = service.User();
        Text* messageText = nullptr;
        if (auto l = line.lock(); l && !l->Destroyed()) messageText = l->GetComponent<Text>();
        int rows = 0, open = 0;
        // Never more than the list asked for, whatever the service handed back.
        if (rooms->size() > FirebaseRooms::ListedRooms) rooms->resize(FirebaseRooms::ListedRooms);
        for (const RoomListing& room : *rooms) {
            const std::optional<std::string> code = service.NormalizeCode(room.code);
            // Skips quick matches, versions above 3, modes other than 0 and 1, the player's own
            // room and codes that do not normalize; the Extreme list also skips everything but
            // version 3. An empty user id is never compared, or it would match a listing whose uid
            // is empty. Skipped rooms leave no gap, because rows counts only those shown.
            if (room.quick || room.version > 3 || room.mode < 0 || room.mode > 1 || (!me.empty() && room.uid == me) ||
                !code || (extremeOnly && room.version != 3))
                continue;
            Node* row = Surface(content.get(), "Public room", 0, 81.0f * rows, 720, 75, Ink);
            PutImage(row, "Room access", 14, 19, 34, 34,
                     SpriteFactory::Icon(room.locked ? IconId::Lock : IconId::Anchor), room.locked ? Gold : Aqua);
            Text* host = Label(row, "", 59, 3, 429, 36, {.size = 27, .color = Snow, .bold = true, .localize = false});
            // The name was chosen by another player, so it passes through Clean and ShownName, and
            // its label is not localized.
            FitText(host, MenuServices::ShownName(MenuServices::Clean(room.name, 20, "Captain")));
            Label(row, RoomMode(room.mode, room.version), 59, 43, 270, 22, {.size = 19, .color = Muted});
            Label(row, room.locked ? "PASSWORD" : "OPEN", 338, 43, 150, 22,
                  {.size = 19, .color = room.locked ? Gold : Aqua, .bold = true});
            // The buttons run long after this loop has ended, so they capture their own copy of
            // the code.
            const std::string roomCode = *code;
            if (room.locked)
                ActionButton(
                    row, "ENTER PASSWORD", 502, 8, 207, 58,
                    [this, roomCode, messageText] { JoinPrompt(roomCode, messageText); }, Gold, 20);
            else
                ActionButton(
                    row, "JOIN ROOM", 502, 8, 207, 58,
                    [this, roomCode, messageText] { JoinRoom(roomCode, messageText, ""); }, Aqua, 20);
            ++rows;
            // Adds one for an unlocked room. With three rows that are all locked, open stays 0 and
            // the line below asks for a password.
            open += !room.locked;
        }
        // Each row takes 81: 75 of height and a gap of 6. Two rows need 162, so the content keeps
        // the 240 of the visible area; five rows make it 405.
        content->sizeDelta.y = std::max(240.0f, 81.0f * rows);
        _fitPending = true;  // the new rows' labels shrink to their boxes on the next frame
        SetLine(line, open > 0   ? "Choose an open room."
                      : rows > 0 ? "Every listed room has a password. Enter its password to join."
                                 : "No public rooms. Open one to play.");
    });
}

// Returns the node and not the field, so callers can hold it weakly and read it with FieldText.
// The eight-character minimum is not enforced here, because JoinPrompt also accepts a blank field.
Node* MainMenuScreen::PasswordField(Node* dialog, float y) {
    InputField& field = Field(dialog, "Room password", 48, y, 720, 72, 16, 685, 29, 48);
    field.password = true;
    field.placeholder = Label(&field.GetNode(), "Room password", 16, 0, 685, 72, {.size = 27, .color = Muted});
    return &field.GetNode();
}

void MainMenuScreen::ConfigureRoom(bool extremeOnly) {
    Close();
    Node* dialog = OpenDialog("Create a lobby", "", 730);
    Label(dialog, "Players can find your room in the public list.", 48, 137, 720, 53,
          {.size = 27, .color = Muted, .anchor = Leading(TextAnchor::UpperLeft), .wrap = true});
    // Shared by the two choice buttons and OPEN LOBBY, which all run after this function has
    // returned.
    auto allCards = std::make_shared<bool>(extremeOnly);
    const std::string plain = RoomMode(_mode, 2);
    Text* choice = Label(dialog, extremeOnly ? "Both captains can use every card." : plain, 48, 197, 720, 49,
                         {.size = 29, .color = Aqua, .anchor = Leading(TextAnchor::MiddleLeft), .bold = true});
    ActionButton(
        dialog, _mode == 1 ? "OWNED DECK" : "CLASSIC", 48, 255, 353, 74,
        [allCards, choice, plain] {
            *allCards = false;
            choice->SetText(plain);
        },
        Line, 24);
    ActionButton(
        dialog, "EXTREME: ALL CARDS", 414, 255, 354, 74,
        [allCards, choice] {
            *allCards = true;
            choice->SetText("Both captains can use every card.");
        },
        Gold, 23);
    const std::weak_ptr<Node> password = PasswordField(dialog, 359)->weak_from_this();
    Text* status = Label(dialog, "Optional password \xC2\xB7 8 to 48 characters", 48, 443, 720, 55,
                         {.size = 25, .color = Gold, .anchor = Leading(TextAnchor::UpperLeft), .wrap = true});
    ActionButton(
        dialog, "BACK", 48, 588, 230, 66, [this, extremeOnly] { ShowRooms("", extremeOnly); }, Line, 25);
    ActionButton(
        dialog, "OPEN LOBBY", 294, 588, 474, 66,
        [this, password, status, allCards] {
            const std::string secret = FieldText(password);
            // An empty field means an open room. Otherwise seven characters are refused, and so
            // are eight spaces, with the dialog left open for another try.
            if (!secret.empty() && (Utf8Length(secret) < 8 || Blank(secret))) {
                status->SetText("Use at least eight characters for a password.");
                return;
            }
            CreateRoom(secret, *allCards);
        },
        Aqua, 25);
}

// Opens the waiting dialog and asks the service to host. Host reports through three callbacks: the
// first delivers the room code and enables sharing, the second delivers the ticket that starts the
// match, and the third delivers messages for the seat line. The operation is kept in
// _roomOperation so that CancelRooms can end it.
void MainMenuScreen::CreateRoom(const std::string& password, bool allCards) {
    Close();
    Node* dialog =
        OpenDialog("Your Fleet Lobby",
                   allCards            ? "Both captains can use every card."
                   : password.empty() ? "Your room appears in the public list. Invite a friend to fill the second seat."
                                      : "Your room is listed with a lock. Give a friend the password to fill the second seat.",
                   750);
    Node* seat = Surface(dialog, "Opponent seat", 48, 260, 720, 138, Ink);
    PutImage(seat, "Opponent anchor", 20, 25, 61, 61, SpriteFactory::Icon(IconId::Anchor), Gold);
    FitText(Label(seat, "", 105, 10, 590, 45, {.size = 31, .color = Snow, .bold = true, .localize = false}),
            MenuServices::ShownName(MenuServices::Clean(SaveService::Data().playerName, 20, "Captain")));
    Text* seatLine = Label(seat, "Waiting for an opponent\xE2\x80\xA6", 105, 60, 590, 47,
                           {.size = 24, .color = Aqua, .anchor = TextAnchor::UpperLeft, .wrap = true});
    Text* status = Label(dialog, "Connecting...", 48, 417, 720, 55,
                         {.size = 28, .color = Gold, .anchor = Leading(TextAnchor::UpperLeft), .bold = true, .wrap = true});
    // Shared between the share button and the Host callbacks. It stays empty until the room is
    // ready, and both the button and the message callback use that emptiness as the sign that
    // there is no code yet.
    auto code = std::make_shared<std::string>();
    const std::weak_ptr<Node> statusLine = WeakOf(status), seatText = WeakOf(seatLine), self = _self;
    Button* share = ActionButton(
        dialog, "SHARE INVITE", 48, 490, 720, 77,
        [code, statusLine, locked = !password.empty()] {
            if (code->empty()) return;
            MenuServices::Rooms().Share(*code);
            SetLine(statusLine, *code + Bullet + (locked ? "PASSWORD" : "OPEN"));
        },
        Gold, 26);
    // Stays disabled until the ready callback has stored a code, as there is nothing to share
    // before that.
    share->interactable = false;
    const std::weak_ptr<Node> shareNode = share->GetNode().weak_from_this();
    ActionButton(
        dialog, "CLOSE ROOM", 48, 629, 720, 69, [this] { ShowRooms(); }, Line, 25);
    _roomOperation = MenuServices::Rooms().Host(
        _mode,
        [code, statusLine, shareNode, locked = !password.empty()](const std::string& ready) {
            *code = ready;
            SetLine(statusLine, ready + Bullet + (locked ? "PASSWORD" : "OPEN"));
            if (auto n = shareNode.lock(); n && !n->Destroyed())
                if (auto* b = n->GetComponent<Button>()) b->interactable = true;
        },
        [this, self](MatchTicket ticket) {
            if (Node::Alive(self)) EnterRoom(ticket);
        },
        [seatText, statusLine, code](const std::string& message) {
            SetLine(seatText, message);
            // A message before the room has a code means it could not be opened: stop saying "Connecting...".
            if (code->empty()) SetLine(statusLine, "");
        },
        password, allCards);
}

// The code is checked before Close, so an invalid one leaves the current dialog open with the
// error in it. After Close only the normalized copy is used, since code and fallback may belong to
// the dialog just closed.
void MainMenuScreen::JoinPrompt(const std::string& code, Text* fallback) {
    const std::optional<std::string> room = MenuServices::Rooms().NormalizeCode(code);
    if (!room) {
        if (fallback) fallback->SetText("Enter a valid room code.");
        return;
    }
    Close();
    Node* dialog = OpenDialog("Join a Fleet Lobby", "", 575);
    Label(dialog, *room, 48, 139, 720, 56,
          {.size = 34, .color = Gold, .anchor = Leading(TextAnchor::MiddleLeft), .bold = true, .localize = false});
    const std::weak_ptr<Node> password = PasswordField(dialog, 235)->weak_from_this();
    Text* status = Label(dialog, "Leave blank for an open lobby.", 48, 321, 720, 53,
                         {.size = 25, .color = Muted, .anchor = Leading(TextAnchor::UpperLeft), .wrap = true});
    ActionButton(
        dialog, "BACK", 48, 448, 231, 67, [this] { ShowRooms(); }, Line, 24);
    // The password is read at the press, not when the dialog is built. A blank field passes an
    // empty password, which is what the list's JOIN ROOM button sends for open rooms.
    ActionButton(
        dialog, "JOIN ROOM", 295, 448, 473, 67,
        [this, room = *room, status, password] { JoinRoom(room, status, FieldText(password)); }, Aqua, 26);
}

// Does nothing while another room operation is pending, so a second press does not send a second
// join.
void MainMenuScreen::JoinRoom(const std::string& code, Text* message, const std::string& password) {
    if (_roomOperation) return;
    if (message) message->SetText("Joining the room...");
    const std::weak_ptr<Node> self = _self, line = WeakOf(message);
    // Join may report an error before it returns. The error callback's reset would then come too
    // early, and storing the operation afterwards would make each later JoinRoom return at its
    // first line. The flag is shared because the callback can also run after this function has
    // ended.
    auto failed = std::make_shared<bool>(false);
    auto op = MenuServices::Rooms().Join(
        code,
        [this, self](MatchTicket ticket) {
            if (!Node::Alive(self)) return;
            _roomOperation.reset();
            EnterRoom(ticket);
        },
        [this, self, line, failed](const std::string& error) {
            *failed = true;
            if (!Node::Alive(self)) return;
            _roomOperation.reset();
            SetLine(line, error);
        },
        password);
    if (!*failed) _roomOperation = std::move(op);
}

// Host and guest both end up here with their ticket. The operation is dropped without Cancel
// because it has done its work, then the mode is remembered as a casual match before the battle is
// entered.
void MainMenuScreen::EnterRoom(const MatchTicket& ticket) {
    if (!Alive()) return;
    _roomOperation.reset();
    ProfileChoices::RememberMatch(static_cast<int32_t>(ticket.mode), static_cast<int32_t>(MatchType::Casual));
    BattleFactoryEntry(ticket);
}

// The operation is moved out before Cancel runs, so code called back from Cancel does not find it
// still pending. With nothing pending this has no effect.
void MainMenuScreen::CancelRooms() {
    if (auto op = std::move(_roomOperation)) op->Cancel();
    _roomOperation.reset();
}

}  // namespace keelwright
