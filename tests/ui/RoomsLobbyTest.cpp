/*
 * Drives the main menu's room dialogs by taps and reads back the texts and node names they show.
 * Most tests hand a FakeRooms to MenuServices before opening the menu and keep a reference to it,
 * since ownership moves away with the pointer. The fake then plays the server: it supplies
 * listings, counts calls, and fires the ready, status, error and play callbacks when the test
 * chooses. A play callback ends the lobby and opens the battle scene, with the ticket kept in
 * GameSession.
 */
#include <gtest/gtest.h>

#include "MainMenuFixture.h"

// The rooms lobby in the main menu: the public list, passwords, hosting, joining by code and by the
// launch link.
namespace keelwright {
namespace {

using namespace keelwright::test;

// No rooms service is installed here, so the lobby has to fall back to its own texts. The check
// against "Connecting..." matters because a lobby that never gets an answer would otherwise wait
// forever.
TEST_F(MainMenuTest, UnconfiguredRoomsShowTheUnavailableTexts) {
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "ONLINE ROOMS");
    EXPECT_TRUE(HasText(menu.Dialog(), "Could not connect to online play."));
    Tap(menu.Dialog(), "CREATE ROOM");
    Tap(menu.Dialog(), "OPEN LOBBY");
    EXPECT_EQ(menu.Dialog()->Name(), "Your Fleet Lobby");
    EXPECT_TRUE(HasText(menu.Dialog(), "Online rooms are unavailable."));
    EXPECT_FALSE(HasText(menu.Dialog(), "Connecting..."));
    Tap(menu.Dialog(), "CLOSE ROOM");
    EXPECT_EQ(menu.Dialog()->Name(), "Fleet Lobbies");
}

TEST_F(MainMenuTest, APublicListLongerThanAskedForShowsOnlyTheRoomsAskedFor) {
    auto owned = std::make_unique<FakeRooms>();
    FakeRooms& rooms = *owned;
    MenuServices::SetRooms(std::move(owned));
    // The listings may repeat one code: the limit is on the number of rows, here 100,000 offered
    // against ListedRooms shown.
    rooms.listings = std::vector<RoomListing>(100'000, Listing("3FA9C01B2E", "Host"));
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "ONLINE ROOMS");
    size_t rows = 0;
    // The comparison adds 0 or 1 per node. Destroyed rows are skipped because a rebuilt list can
    // leave them in the tree until a later frame.
    menu.Dialog()->ForEachDescendant([&](Node& n) { rows += n.Name() == "Public room" && !n.Destroyed(); });
    EXPECT_EQ(rows, FirebaseRooms::ListedRooms);
}

// Six listings go in and two rows come out. Dropped are the one with uid "me", the quick one, the
// one numbered 4 and the one whose code is malformed; the locked room and the lower-case code
// "bbbbbbbbb4" stay.
TEST_F(MainMenuTest, ThePublicListShowsOnlyJoinableRoomsSafely) {
    auto owned = std::make_unique<FakeRooms>();
    FakeRooms& rooms = *owned;
    MenuServices::SetRooms(std::move(owned));
    RoomListing mine = Listing("AAAAAAAAA1", "Me");
    mine.uid = "me";
    RoomListing quick = Listing("AAAAAAAAA2", "Quick", 1);
    quick.quick = true;
    rooms.listings = std::vector<RoomListing>{
        Listing("3FA9C01B2E", "\x1B[31mRed\x07 \xE2\x80\xAEWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 2, true),
        mine,
        quick,
        Listing("AAAAAAAAA3", "Future", 4),
        Listing("not-a-code", "Broken"),
        Listing("bbbbbbbbb4", "AllCards", 3),
    };
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "ONLINE ROOMS");
    Node* dialog = menu.Dialog();
    std::vector<Node*> rows;
    dialog->ForEachDescendant([&](Node& n) {
        if (n.Name() == "Public room" && !n.Destroyed()) rows.push_back(&n);
    });
    // The assert guards the indexing below. Rows keep the order of the listings, so rows[0] is the
    // locked room and rows[1] the all-cards one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(HasText(dialog, "Choose an open room."));
    EXPECT_NE(rows[0]->Find("ENTER PASSWORD"), nullptr);
    EXPECT_NE(rows[1]->Find("JOIN ROOM"), nullptr);
    EXPECT_TRUE(HasText(rows[1], "EXTREME: ALL CARDS"));
    // The hostile name lost its control and direction characters and was cut to its box.
    Text* host = nullptr;
    // The label is found by "Red", the part of the name that survives the cleaning, so the search
    // does not depend on how the rest was cut.
    rows[0]->ForEachDescendant([&](Node& n) {
        if (auto* t = n.GetComponent<Text>(); t && t->GetText().find("Red") != std::string::npos) host = t;
    });
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetText().find('\x1B'), std::string::npos);
    EXPECT_EQ(host->GetText().find("\xE2\x80\xAE"), std::string::npos);
    EXPECT_LE(host->PreferredWidth(), 429.0f);

    // The extreme lobby shows only all-cards rooms; an empty list says so.
    menu.ShowExtremeRooms();
    Frames();
    rows.clear();
    menu.Dialog()->ForEachDescendant([&](Node& n) {
        if (n.Name() == "Public room") rows.push_back(&n);
    });
    EXPECT_EQ(rows.size(), 1u);
    // An engaged but empty vector is an answer with no rooms.
    rooms.listings = std::vector<RoomListing>{};
    Tap(menu.Dialog(), "REFRESH");
    EXPECT_TRUE(HasText(menu.Dialog(), "No public rooms. Open one to play."));
    // The list refreshes itself every 9 seconds while it is shown.
    const int calls = rooms.publicCalls;
    // The count was taken right after REFRESH, so 8.5 s stays short of the next call and 8.5 + 0.6
    // = 9.1 s passes it once. After Close, ten more seconds bring no call: the timer must end with
    // the dialog.
    Pass(8.5);
    EXPECT_EQ(rooms.publicCalls, calls);
    Pass(0.6);
    EXPECT_EQ(rooms.publicCalls, calls + 1);
    menu.Close();
    Pass(10);
    EXPECT_EQ(rooms.publicCalls, calls + 1);
}

TEST_F(MainMenuTest, RowsThatArriveLaterFitTheirButtons) {
    // The list answers frames after the lobby opened; the rows' labels still shrink to their boxes.
    auto owned = std::make_unique<FakeRooms>();
    FakeRooms& rooms = *owned;
    MenuServices::SetRooms(std::move(owned));
    // Holds the listings back until Answer() is called, so the rows are built after the dialog has
    // already been laid out.
    rooms.deferred = true;
    rooms.listings = std::vector<RoomListing>{Listing("3FA9C01B2E", "Locked", 2, true), Listing("AAAAAAAAA1", "Open")};
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{540, 960}, Case{658, 1170}, Case{1080, 1920}, Case{1600, 900}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The size is set before the menu opens, so the dialog is first laid out at this case's
        // scale.
        Screen::SetSize(c.width, c.height);
        MainMenuScreen& menu = OpenMenu();
        menu.ShowRooms();
        Frames(3);
        rooms.Answer();
        Frames(2);
        int checked = 0;
        menu.Dialog()->ForEachDescendant([&](Node& n) {
            if (n.Name() != "Public room" || n.Destroyed()) return;
            n.ForEachDescendant([&](Node& child) {
                auto* t = child.GetComponent<Text>();
                // Labels with another overflow mode are left out, as they do not rely on shrinking
                // to stay inside their box. Half a unit of slack absorbs rounding in the text
                // measurement.
                if (!t || t->GetText().empty() || t->horizontalOverflow != Text::Overflow::Overflow) return;
                ++checked;
                EXPECT_LE(t->PreferredWidth(), child.Size().x + 0.5f) << t->GetText();
            });
        });
        // Four labels in two rows make 8. Without this minimum the test would pass with no rows at
        // all.
        EXPECT_GE(checked, 8);  // name, rules, access and button label of both rows
        menu.Close();
    }
}

// Follows one menu through two hosted rooms: the first has a password and is closed by its host,
// the second is open and gets a guest. Running both in the same menu shows that nothing of the
// first room leaks into the second.
TEST_F(MainMenuTest, LobbyPasswordsAndHostingEndToTheBattle) {
    auto owned = std::make_unique<FakeRooms>();
    FakeRooms& rooms = *owned;
    MenuServices::SetRooms(std::move(owned));
    rooms.listings = std::vector<RoomListing>{};
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "ONLINE ROOMS");
    Tap(menu.Dialog(), "CREATE ROOM");
    // Looks the field up again on each call, because the dialog is replaced whenever a lobby is
    // opened or closed.
    auto password = [&](const std::string& value) {
        menu.Dialog()->Find("Room password")->GetComponent<InputField>()->SetValue(value);
        Tap(menu.Dialog(), "OPEN LOBBY");
    };
    // The second value has eight characters but all are spaces, so it is refused as well: length
    // alone is not enough. The count of hosts must stay 0, which shows that the refusal comes
    // before the service is called.
    for (const char* refused : {"1234567", "        "}) {
        password(refused);
        EXPECT_EQ(rooms.hosts, 0) << refused;
        EXPECT_TRUE(HasText(menu.Dialog(), "Use at least eight characters for a password."));
    }
    Tap(menu.Dialog(), "EXTREME: ALL CARDS");
    password("12345678");
    ASSERT_EQ(rooms.hosts, 1);
    EXPECT_EQ(rooms.hostPassword, "12345678");
    EXPECT_TRUE(rooms.hostAllCards);
    EXPECT_EQ(menu.Dialog()->Name(), "Your Fleet Lobby");
    Button* share = menu.Dialog()->Find("SHARE INVITE")->GetComponent<Button>();
    // There is no code to share until the service reports one; ready() supplies it and enables the
    // same button in place, so the pointer stays usable.
    EXPECT_FALSE(share->interactable);
    rooms.ready("3FA9C01B2E");
    EXPECT_TRUE(share->interactable);
    EXPECT_TRUE(HasText(menu.Dialog(), "3FA9C01B2E   \xE2\x80\xA2   PASSWORD"));
    rooms.status("A captain is boarding.");
    EXPECT_TRUE(HasText(menu.Dialog(), "A captain is boarding."));
    // Closing the room cancels the hosting.
    auto hosted = rooms.last;
    Tap(menu.Dialog(), "CLOSE ROOM");
    EXPECT_TRUE(hosted->Cancelled());

    // An empty password opens an open lobby; a guest arriving starts the battle.
    Tap(menu.Dialog(), "CREATE ROOM");
    password("");
    EXPECT_EQ(rooms.hostPassword, "");
    // The all-cards choice made for the first room is not carried over to the new one.
    EXPECT_FALSE(rooms.hostAllCards);
    MatchTicket ticket;
    ticket.kind = OpponentKind::Human;
    ticket.mode = GameMode::Extreme;
    ticket.sessionId = "3FA9C01B2E";
    rooms.play(ticket);
    Frames();
    EXPECT_EQ(Engine::CurrentScene(), "Battle");
    // The Extreme battle is remembered in the profile as mode 1 with match type 0, so starting
    // from a room also updates the saved choices.
    EXPECT_EQ(SaveService::Data().lastMode, 1);
    EXPECT_EQ(SaveService::Data().lastMatchType, 0);
    EXPECT_EQ(GameSession::Current().ticket->sessionId, "3FA9C01B2E");
}

TEST_F(MainMenuTest, JoiningByCodeStartsOneJoinAndReportsErrors) {
    auto owned = std::make_unique<FakeRooms>();
    FakeRooms& rooms = *owned;
    MenuServices::SetRooms(std::move(owned));
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "ONLINE ROOMS");
    InputField* input = menu.Dialog()->Find("Invite input")->GetComponent<InputField>();
    input->SetValue("not a code");
    Tap(menu.Dialog(), "JOIN ROOM");
    EXPECT_TRUE(HasText(menu.Dialog(), "Enter a valid room code."));
    // The field accepts a whole link: the blanks around it are dropped, the room value is taken
    // without the "&x=1" behind it, and 3fa9c01b2e becomes 3FA9C01B2E.
    input->SetValue("  https://keelwright.example/join?room=3fa9c01b2e&x=1 ");
    Tap(menu.Dialog(), "JOIN ROOM");
    ASSERT_EQ(menu.Dialog()->Name(), "Join a Fleet Lobby");
    EXPECT_TRUE(HasText(menu.Dialog(), "3FA9C01B2E"));
    // The earlier tap merely opened this dialog. Of these two taps the first starts the join and
    // the second is ignored while it is pending, so joins is 1. After the error the button works
    // again and the count goes to 2.
    Tap(menu.Dialog(), "JOIN ROOM");
    Tap(menu.Dialog(), "JOIN ROOM");
    EXPECT_EQ(rooms.joins, 1);
    EXPECT_TRUE(HasText(menu.Dialog(), "Joining the room..."));
    rooms.error("That room is full, expired, or unavailable.");
    EXPECT_TRUE(HasText(menu.Dialog(), "That room is full, expired, or unavailable."));
    Tap(menu.Dialog(), "JOIN ROOM");
    EXPECT_EQ(rooms.joins, 2);
    MatchTicket ticket;
    ticket.kind = OpponentKind::Human;
    rooms.play(ticket);
    Frames();
    EXPECT_EQ(Engine::CurrentScene(), "Battle");
}

TEST_F(MainMenuTest, TheLaunchLinkOpensTheLobbyOncePerProcess) {
    auto owned = std::make_unique<FakeRooms>();
    // Set before the move, because the menu reads the invitation while it opens.
    owned->invitation = "3FA9C01B2E";
    MenuServices::SetRooms(std::move(owned));
    MainMenuScreen* menu = &OpenMenu(false);
    ASSERT_TRUE(menu->DialogOpen());
    EXPECT_EQ(menu->Dialog()->Name(), "Fleet Lobbies");
    EXPECT_EQ(menu->Dialog()->Find("Invite input")->GetComponent<InputField>()->Value(), "3FA9C01B2E");
    Engine::Open("MainMenu");
    Frames(2);
    // Opening the scene again builds a new menu, so the old pointer must not be used any more.
    menu = Engine::FindObject("MainMenu")->GetComponent<MainMenuScreen>();
    ASSERT_TRUE(menu->DialogOpen());
    EXPECT_EQ(menu->Dialog()->Name(), "Welcome, Captain");  // not the lobby again
}

TEST_F(MenuConveniencesTest, APasswordRoomIsNotAnnouncedAsPublic) {
    auto owned = std::make_unique<FakeRooms>();
    MenuServices::SetRooms(std::move(owned));
    MainMenuScreen& menu = OpenMenu();
    menu.CreateRoom("secret", false);
    Frames();
    bool publicClaim = false, lockNote = false;
    // The fragments are searched across the dialog's texts and the flags accumulate, so one public
    // claim anywhere fails the test, whatever the wording around it.
    for (const auto& t : Texts(menu.Dialog())) {
        publicClaim = publicClaim || t.find("appears in the public list") != std::string::npos;
        lockNote = lockNote || t.find("listed with a lock") != std::string::npos;
    }
    EXPECT_FALSE(publicClaim);
    EXPECT_TRUE(lockNote);
    menu.CreateRoom("", false);
    Frames();
    EXPECT_TRUE(HasText(menu.Dialog(), "Your room appears in the public list. Invite a friend to fill the second seat."));
}

}  // namespace
}  // namespace keelwright
