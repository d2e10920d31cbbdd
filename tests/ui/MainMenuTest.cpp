/*
 * Drives the main menu without a window, by taps on named nodes, clock steps and the Back event,
 * then compares the drawn page with the current scene, the session and the save. The usual path is
 * `OpenMenu`, a tap, some frames, and only then the checks. Tests that need control over
 * matchmaking hand their own search to `MenuServices::SetSearch` before the menu opens and keep a
 * reference to speak through. Language, save data, session and resource root are shared by the
 * whole process, so what a test stores there has to be set before the menu draws.
 */
#include <gtest/gtest.h>

#include "MainMenuFixture.h"

// The main menu: its layout in both languages, the welcome, every button, practice, searches and the
// conveniences (the chosen strength, Escape, trying again, playing again).
namespace keelwright {
namespace {

using namespace keelwright::test;

// Portrait keeps the width at 960 and derives the height as 960 / aspect, held between 1440 and
// 2200. An aspect of 0.3 would give 3200 and is cut to 2200.
TEST(MainMenuLayout, DesignSizeFollowsTheSafeAspect) {
    // 1080 / 1920 gives 1706.67. The expected side repeats the same float division, so the two can
    // be compared exactly; the next line has a rounded literal and needs a tolerance.
    EXPECT_EQ(MainMenuScreen::DesignSizeFor(false, 1080.0f / 1920.0f).y, 960.0f / (1080.0f / 1920.0f));
    EXPECT_NEAR(MainMenuScreen::DesignSizeFor(false, 0.45f).y, 2133.33f, 0.01f);
    EXPECT_EQ(MainMenuScreen::DesignSizeFor(false, 0.3f).y, 2200.0f);  // very tall phones are clamped
    // 960 / 0.9 is only 1066.67, so the lower bound of 1440 applies.
    EXPECT_EQ(MainMenuScreen::DesignSizeFor(false, 0.9f).y, 1440.0f);
    // Landscape fixes the height instead: 900 high and 900 * 2.0 = 1800 wide.
    EXPECT_EQ(MainMenuScreen::DesignSizeFor(true, 2.0f), (Vec2{1800, 900}));
    // With 1 as the first number, the second one tells the two labels apart: 3 is the all-cards
    // room, 2 the plain MODERN one.
    EXPECT_EQ(MainMenuScreen::RoomMode(1, 3), "EXTREME: ALL CARDS");
    EXPECT_EQ(MainMenuScreen::RoomMode(1, 2), "MODERN");
    EXPECT_EQ(MainMenuScreen::RoomMode(0, 2), "CLASSIC");
}

// The layout is written for a height of 1440, and whatever a taller canvas adds is shared out in
// fixed parts: half of it moves the match panel down, 0.18 makes the panel taller and 0.77 moves
// the cards down.
TEST_F(MainMenuTest, TallPhonesSpreadThePageOverTheExtraHeight) {
    struct Case {
        int w, h;
        float designH, panelY, panelH, cardsY;
    };
    // At 1080x2400 the extra is 2133.33 - 1440 = 693.33, so the panel starts at 697 + 346.67 =
    // 1043.67 and is 425 + 124.8 = 549.8 high. The last row is landscape, where nothing is
    // stretched and the positions are plain constants.
    const Case cases[] = {
        {1080, 1920, 1706.67f, 697 + 0.5f * 266.67f, 425 + 0.18f * 266.67f, 1150 + 0.77f * 266.67f},
        {1080, 2400, 2133.33f, 1043.67f, 549.8f, 1150 + 0.77f * 693.33f},
        {2000, 1000, 900, 134, 425, 584},
    };
    // One menu serves all sizes: the change of screen size alone must make it lay itself out
    // again, which is why the nodes are looked up anew in each round.
    MainMenuScreen& menu = OpenMenu();
    for (const Case& c : cases) {
        Screen::SetSize(c.w, c.h);
        Frames();
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_NEAR(menu.DesignHeight(), c.designH, 0.01f);
        Node* panel = menu.Page->Find("Match controls");
        ASSERT_NE(panel, nullptr);
        // Children hang from the top of the page with negative y, so the sign is turned to compare
        // with a distance from the top.
        EXPECT_NEAR(-panel->anchoredPosition.y, c.panelY, 0.01f);
        EXPECT_NEAR(panel->sizeDelta.y, c.panelH, 0.01f);
        // In landscape the panel moves to the right half at 910; in portrait it keeps the left
        // margin of 48.
        EXPECT_NEAR(panel->anchoredPosition.x, c.w > c.h ? 910 : 48, 0.01f);
        EXPECT_NEAR(-menu.Page->Find("Campaign card")->anchoredPosition.y, c.cardsY, 0.01f);
        // Everything on the page stays inside the design canvas.
        const Rect page = menu.Page->ScreenRect();
        Node* learn = menu.Page->Find("LEARN TO PLAY");
        EXPECT_LE(learn->ScreenRect().YMax(), page.YMax() + 0.5f);
    }
}

// Mirroring swaps the ends of each row. `ButtonX` gives -1 for a missing button, which matches
// none of the positions here, so a lost button fails as well.
TEST_F(MainMenuTest, HebrewMirrorsTheMatchPanelAndTheCards) {
    Locale::SetLanguage(true);
    MainMenuScreen& menu = OpenMenu();
    Node* panel = menu.Page->Find("Match controls");
    EXPECT_FLOAT_EQ(ButtonX(panel, "CASUAL"), 440);
    EXPECT_FLOAT_EQ(ButtonX(panel, "FIND MATCH"), 440);
    EXPECT_FLOAT_EQ(ButtonX(panel, "RANKED"), 24);
    EXPECT_FLOAT_EQ(ButtonX(panel, "ONLINE ROOMS"), 24);
    // The row of three has columns at 24, 301.33 and 578.67. CLASSIC and EXTREME trade the outer
    // two, while MODERN sits halfway between them: (24 + 578.67) / 2 = 301.33.
    EXPECT_NEAR(ButtonX(panel, "CLASSIC"), 578.67f, 0.01f);
    EXPECT_FLOAT_EQ(ButtonX(panel, "EXTREME"), 24);
    EXPECT_NEAR(ButtonX(panel, "MODERN"), 301.33f, 0.01f);
    EXPECT_FLOAT_EQ(menu.Page->Find("Campaign card")->anchoredPosition.x, 488);
    EXPECT_FLOAT_EQ(menu.Page->Find("Depot card")->anchoredPosition.x, 48);
    EXPECT_FLOAT_EQ(ButtonX(menu.Page, "LEARN TO PLAY"), 488);

    // Changing the language back needs an explicit `Draw` here, and the panel is looked up again
    // because the nodes found before it may be gone.
    Locale::SetLanguage(false);
    menu.Draw();
    panel = menu.Page->Find("Match controls");
    EXPECT_FLOAT_EQ(ButtonX(panel, "CASUAL"), 24);
    EXPECT_FLOAT_EQ(ButtonX(panel, "EXTREME"), 578.67f);
    EXPECT_FLOAT_EQ(menu.Page->Find("Campaign card")->anchoredPosition.x, 48);
}

// The tests' resource folder holds no Hebrew table: a player who chose Hebrew is told, once.
TEST_F(MainMenuTest, HebrewWithoutItsTableSaysSoOnce) {
    // A new folder without files makes the missing table certain. The order matters: the root is
    // changed first, then `Unload` drops any table already loaded, so that choosing Hebrew has to
    // look in the empty folder.
    const std::filesystem::path empty = folder.Root() / "resources";
    std::filesystem::create_directories(empty);
    Resources::SetRoot(empty);
    Locale::Unload();
    Locale::SetLanguage(true);
    MainMenuScreen& menu = OpenMenu();
    Node* notice = menu.Root->Find("Hebrew texts missing");
    ASSERT_NE(notice, nullptr);
    Tap(notice, "GOT IT");
    Frames();
    EXPECT_EQ(menu.Root->Find("Hebrew texts missing"), nullptr);
    // A redraw is the moment the notice could return, so its absence is checked once more after
    // it.
    menu.Draw();
    Frames(2);
    EXPECT_EQ(menu.Root->Find("Hebrew texts missing"), nullptr);
    // Language and resource root outlive this test, so both are put back for the ones that follow.
    Locale::SetLanguage(false);
    Resources::SetRoot({});
}

// The fixture starts at 540x960; swapping the sides turns the page to landscape. Checking the
// dialog's name too shows that the lessons dialog is still the one open.
TEST_F(MainMenuTest, RotatingRedrawsWithoutClosingTheDialog) {
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "LEARN TO PLAY");
    ASSERT_TRUE(menu.DialogOpen());
    Screen::SetSize(960, 540);
    Frames();
    EXPECT_TRUE(menu.LandscapeLayout());
    EXPECT_TRUE(menu.DialogOpen());
    EXPECT_EQ(menu.Dialog()->Name(), "Learn to Play");
}

TEST_F(MainMenuTest, TheWelcomeShowsOnceThenNever) {
    // A pointer rather than a reference, because opening the scene again further down creates
    // another screen to look at.
    MainMenuScreen* menu = &OpenMenu(false);
    ASSERT_TRUE(menu->DialogOpen());
    EXPECT_EQ(menu->Dialog()->Name(), "Welcome, Captain");
    Tap(menu->Dialog(), "SKIP FOR NOW");
    EXPECT_FALSE(menu->DialogOpen());
    EXPECT_TRUE(SaveService::Data().tutorialWelcomeSeen);
    // The flag reached the file: a fresh load keeps it.
    SaveService::Unload();
    SaveService::Load();
    EXPECT_TRUE(SaveService::Data().tutorialWelcomeSeen);
    // Opened directly and not with `OpenMenu`, which would write `tutorialWelcomeSeen` itself and
    // hide whether the loaded value is respected.
    Engine::Open("MainMenu");
    Frames(2);
    menu = Engine::FindObject("MainMenu")->GetComponent<MainMenuScreen>();
    EXPECT_FALSE(menu->DialogOpen());
}

TEST_F(MainMenuTest, EveryPageButtonLeadsSomewhere) {
    const struct {
        const char* button;
        const char* scene;
    } scenes[] = {{"PROFILE", "Profile"}, {"OPEN MAP", "CampaignMap"}, {"OPEN DEPOT", "DeckAndShop"}};
    // Each of these buttons leaves the menu, so every round opens it again. The scene's name must
    // also be the name of an object in it, which shows that the scene was really built.
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.button);
        MainMenuScreen& menu = OpenMenu();
        Tap(menu.Page, s.button);
        Frames();
        EXPECT_EQ(Engine::CurrentScene(), s.scene);
        EXPECT_NE(Engine::FindObject(s.scene), nullptr);
    }
    const struct {
        const char* button;
        const char* dialog;
    } dialogs[] = {{"LEARN TO PLAY", "Learn to Play"},
                   {"PRACTICE AGAINST AI", "Practice against AI"},
                   {"FIND MATCH", "Finding a rival"},
                   {"ONLINE ROOMS", "Fleet Lobbies"},
                   {"EXTREME", "Extreme: All Cards"}};
    // Dialogs stay on the menu, so one screen is enough as long as each dialog is closed before
    // the next button is tapped.
    MainMenuScreen& menu = OpenMenu();
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.button);
        Tap(menu.Page, d.button);
        ASSERT_TRUE(menu.DialogOpen());
        EXPECT_EQ(menu.Dialog()->Name(), d.dialog);
        menu.Close();
        Frames();
    }
    // The label and the enum differ: MODERN selects `GameMode::Extreme` at once, while the EXTREME
    // button above opens the all-cards dialog.
    Tap(menu.Page, "MODERN");
    EXPECT_EQ(menu.Mode(), GameMode::Extreme);
    EXPECT_EQ(TextOf(menu.Page->Find("Match controls"), "Text"), "1V1 DUEL");
    EXPECT_TRUE(HasText(menu.Page, "Spend energy on tactical cards, then fire."));
    Tap(menu.Page, "RANKED");
    EXPECT_EQ(menu.QueueType(), MatchType::Ranked);
    EXPECT_TRUE(HasText(menu.Page, "RANKED  /  HUMAN PLAYERS ONLY"));
}

// The lesson skips matchmaking: the tap itself must leave a ticket marked as tutorial in the
// session, with the card rules, a board of 6 and the menu as the scene to return to.
TEST_F(MainMenuTest, LessonsStartTheTrainingBattle) {
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "LEARN TO PLAY");
    Tap(menu.Dialog(), "START CARD TUTORIAL");
    Frames();
    EXPECT_EQ(Engine::CurrentScene(), "Battle");
    ASSERT_TRUE(GameSession::Current().ticket);
    EXPECT_TRUE(GameSession::Current().ticket->tutorial);
    EXPECT_EQ(GameSession::Current().ticket->mode, GameMode::Extreme);
    EXPECT_EQ(GameSession::Current().config->boardSize, 6);
    EXPECT_EQ(GameSession::Current().returnScene, "MainMenu");
}

// Three rounds cover each strength and each set of rules once, not all nine pairs. OWNED DECK and
// TRY ALL CARDS share `GameMode::Extreme` and differ only in `trialCollection`.
TEST_F(MainMenuTest, PracticeMeetsTheChosenStrengthInTheChosenRules) {
    const struct {
        const char* level;
        BotDifficulty difficulty;
        const char* rules;
        GameMode mode;
        bool allCards;
    } cases[] = {
        {"EASY", BotDifficulty::Rookie, "CLASSIC", GameMode::Classic, false},
        {"MEDIUM", BotDifficulty::Skipper, "OWNED DECK", GameMode::Extreme, false},
        {"HEAVY THINKER", BotDifficulty::Admiral, "TRY ALL CARDS", GameMode::Extreme, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        MainMenuScreen& menu = OpenMenu();
        Tap(menu.Page, "PRACTICE AGAINST AI");
        // The same node takes all three taps, so choosing a strength or rules has to change the
        // dialog in place and not replace it.
        Node* dialog = menu.Dialog();
        Tap(dialog, c.level);
        Tap(dialog, c.rules);
        Tap(dialog, "START PRACTICE");
        Frames();
        EXPECT_EQ(Engine::CurrentScene(), "Battle");
        ASSERT_TRUE(GameSession::Current().ticket && GameSession::Current().ticket->bot);
        EXPECT_EQ(GameSession::Current().ticket->bot->difficulty, c.difficulty);
        EXPECT_EQ(GameSession::Current().ticket->mode, c.mode);
        EXPECT_EQ(GameSession::Current().ticket->trialCollection, c.allCards);
        EXPECT_EQ(GameSession::Current().ticket->type, MatchType::Practice);
        // Without this the next round could find the ticket of the previous battle and pass on old
        // data.
        GameSession::Clear();
    }
}

// The clock is stepped to just before the shortest search and then just past the longest, so the
// test holds whatever duration is drawn.
TEST_F(MainMenuTest, CasualFindMatchWithNobodyOnlineMeetsABot) {
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "MODERN");
    Tap(menu.Page, "FIND MATCH");
    // The choice is saved before the search starts.
    EXPECT_EQ(SaveService::Data().lastMode, 1);
    EXPECT_EQ(SaveService::Data().lastMatchType, 0);
    ASSERT_TRUE(menu.DialogOpen());
    EXPECT_TRUE(HasText(menu.Dialog(), "Searching for an opponent..."));
    Pass(0.68);  // the search lasts 0.7 to 1.6 seconds
    EXPECT_EQ(Engine::CurrentScene(), "MainMenu");
    // 0.68 + 0.95 = 1.63 seconds, just over the longest search of 1.6.
    Pass(0.95);
    EXPECT_EQ(Engine::CurrentScene(), "Battle");
    ASSERT_TRUE(GameSession::Current().ticket);
    EXPECT_EQ(GameSession::Current().ticket->kind, OpponentKind::Bot);
    EXPECT_EQ(GameSession::Current().ticket->type, MatchType::Casual);
    EXPECT_EQ(GameSession::Current().ticket->mode, GameMode::Extreme);
    EXPECT_EQ(GameSession::Current().returnScene, "MainMenu");
}

// Ranked never falls back to a bot: with no server the menu stays where it is and explains why.
TEST_F(MainMenuTest, RankedWithoutItsServerSaysSoAndCancelCloses) {
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "RANKED");
    Tap(menu.Page, "FIND MATCH");
    ASSERT_TRUE(menu.DialogOpen());
    // Longer than any casual search, so a bot battle would have opened by now if Ranked were
    // treated like Casual.
    Pass(3);
    EXPECT_EQ(Engine::CurrentScene(), "MainMenu");
    // Either text is accepted, since sign-in and the server are separate steps and the test does
    // not fix which of them fails.
    const bool unavailable = HasText(menu.Dialog(), "Ranked server unavailable. Please try again.") ||
                             HasText(menu.Dialog(), "Ranked sign-in failed. Please try again.");
    EXPECT_TRUE(unavailable);
    EXPECT_EQ(SaveService::Data().lastMatchType, 1);
    Tap(menu.Dialog(), "CANCEL");
    EXPECT_FALSE(menu.DialogOpen());
    // A casual search cancelled in time never opens the battle.
    Tap(menu.Page, "CASUAL");
    Tap(menu.Page, "FIND MATCH");
    Tap(menu.Dialog(), "CANCEL");
    // Again longer than the 1.6 seconds a casual search can last; a search that survived CANCEL
    // would have changed the scene.
    Pass(2.5);
    EXPECT_EQ(Engine::CurrentScene(), "MainMenu");
}

// Whatever the search reports stays inside the dialog, in both languages: the longest texts of the
// matchmaking and the match server's own refusals take a second line instead of running past the
// dialog's edge, and a line of text never reaches the CANCEL button.
TEST_F(MainMenuTest, EverySearchStatusFitsTheDialog) {
    const char* texts[] = {
        "No players in your trophy range. Try again soon.",
        "Searching your rank and trophy range\xE2\x80\xA6",
        "Ranked server unavailable. Please try again.",
        "Ranked sign-in is unavailable right now. Please try again soon.",
        "This account is already searching or playing a match.",
        "Your sign-in has expired. Please sign in again to play Ranked.",
        "Opponent found!",
    };
    for (const bool hebrew : {false, true}) {
        SCOPED_TRACE(hebrew ? "Hebrew" : "English");
        Locale::SetLanguage(hebrew);
        // `SetSearch` takes ownership, so a reference is taken before the move. It stays usable
        // while the service holds this object, and the next round takes a new one.
        auto owned = std::make_unique<ScriptedSearch>();
        ScriptedSearch& search = *owned;
        MenuServices::SetSearch(std::move(owned));
        MainMenuScreen& menu = OpenMenu();
        Tap(menu.Page, "RANKED");
        Tap(menu.Page, "FIND MATCH");
        ASSERT_TRUE(menu.DialogOpen());
        Node* cancel = menu.Dialog()->Find("CANCEL");
        ASSERT_NE(cancel, nullptr);
        const Rect dialog = menu.Dialog()->ScreenRect();
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            // `Say` has an effect only between `Find` and `Cancel`, while the search holds the
            // status callback; hence the tap on FIND MATCH before this loop.
            search.Say(text);
            Frames();
            // The checks sit inside a search over all labels and would pass if no status line were
            // found; this flag rules that out.
            bool seen = false;
            menu.Dialog()->ForEachDescendant([&](Node& n) {
                Text* t = n.GetComponent<Text>();
                if (!t || !n.ActiveInHierarchy()) return;
                const Rect box = n.ScreenRect();
                // Text measures are in design units and rectangles in screen pixels, so the
                // measure is scaled before comparing. One pixel is left for rounding.
                const float width = t->PreferredWidth() * t->PixelsPerUnit();
                EXPECT_LE(width, box.w + 1) << t->GetText();
                EXPECT_LE(box.x + box.w, dialog.x + dialog.w) << t->GetText();
                // The status line is picked by position, below the top 30% of the dialog and above
                // CANCEL, because its wording may be translated or wrapped.
                if (box.y < cancel->ScreenRect().y && box.y > dialog.y + dialog.h * 0.3f) {
                    seen = true;  // the status line
                    // The text is taken as centred in its box, so its lower edge is the box's
                    // middle plus half the text's height. For example, a box at 100 that is 60
                    // high with text 80 high ends at 130 + 40 = 170, lower than the box itself.
                    const float height = t->PreferredHeight() * t->PixelsPerUnit();
                    EXPECT_LT(box.y + box.h / 2 + height / 2, cancel->ScreenRect().y) << t->GetText();
                }
            });
            EXPECT_TRUE(seen);
        }
        // The dialog is closed first, so its search is over before the scene, and in the next
        // round the service, is replaced.
        menu.Close();
        Engine::Open("MainMenu");
        Frames(2);
    }
    Locale::SetLanguage(false);
}

// With no stored choice the language comes from the environment. The test changes real process
// variables and therefore has to save and restore them.
TEST_F(MainMenuTest, TheFirstStartLanguageFollowsTheUserLocale) {
    struct Case {
        const char* lcAll;
        const char* lang;
        bool hebrew;
    };
    // `LC_ALL` outranks `LANG` in both directions: "he_IL" over "en_US" is Hebrew, "C" over
    // "he_IL" is not. The encoding suffix makes no difference, and with neither variable set the
    // game starts in English.
    const Case cases[] = {
        {nullptr, "he_IL.UTF-8", true}, {nullptr, "en_GB.UTF-8", false}, {"he_IL", "en_US", true},
        {"C", "he_IL", false},          {nullptr, nullptr, false},
    };
    const char* savedAll = std::getenv("LC_ALL");
    const char* savedMessages = std::getenv("LC_MESSAGES");
    const char* savedLang = std::getenv("LANG");
    // The texts are copied because the pointers from `getenv` may not survive the changes below;
    // afterwards the pointers serve only to tell whether a variable was set.
    const std::string all = savedAll ? savedAll : "", messages = savedMessages ? savedMessages : "",
                      lang = savedLang ? savedLang : "";
    ::unsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        c.lcAll ? ::setenv("LC_ALL", c.lcAll, 1) : ::unsetenv("LC_ALL");
        c.lang ? ::setenv("LANG", c.lang, 1) : ::unsetenv("LANG");
        // `SetUp` has stored English, and a stored choice would hide the environment, so it is
        // removed before each case.
        PreferenceStore::DeleteKey(Locale::Preference);
        EXPECT_EQ(Locale::Hebrew(), c.hebrew) << (c.lcAll ? c.lcAll : "-") << " / " << (c.lang ? c.lang : "-");
    }
    // A stored choice wins over the locale.
    ::setenv("LANG", "he_IL.UTF-8", 1);
    // The last case left `LC_ALL` unset, so only the Hebrew `LANG` stands against the stored
    // English.
    Locale::SetLanguage(false);
    EXPECT_FALSE(Locale::Hebrew());
    // A variable that did not exist is removed again and not set to an empty text, which programs
    // can tell apart.
    savedAll ? ::setenv("LC_ALL", all.c_str(), 1) : ::unsetenv("LC_ALL");
    savedMessages ? ::setenv("LC_MESSAGES", messages.c_str(), 1) : ::unsetenv("LC_MESSAGES");
    savedLang ? ::setenv("LANG", lang.c_str(), 1) : ::unsetenv("LANG");
}

// The third argument is the fallback: it is used whenever nothing is left after trimming and
// dropping, so blanks count the same as no text at all.
TEST(MenuText, CleanDropsControlsAndCutsToTheLimit) {
    EXPECT_EQ(MenuServices::Clean("", 20, "Captain"), "Captain");
    EXPECT_EQ(MenuServices::Clean("  \t ", 20, "Captain"), "Captain");
    EXPECT_EQ(MenuServices::Clean("  Ann\x01\x7F  ", 20, "Captain"), "Ann");
    EXPECT_EQ(MenuServices::Clean(std::string(30, 'a'), 20, "Captain"), std::string(20, 'a'));
    // Hebrew letters count as one character each and are never split.
    EXPECT_EQ(MenuServices::Clean("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 2, "Captain"), "\xD7\xA9\xD7\x9C");
    // Neither byte can occur in valid UTF-8, so both are dropped and the fallback takes over.
    EXPECT_EQ(MenuServices::Clean("\xFF\xFE", 20, "Captain"), "Captain");
}

TEST_F(MenuConveniencesTest, PracticeLightsTheChosenStrengthAndReadsFromTheRightInHebrew) {
    for (const bool hebrew : {false, true}) {
        SCOPED_TRACE(hebrew ? "Hebrew" : "English");
        Locale::SetLanguage(hebrew);
        MainMenuScreen& menu = OpenMenu();
        menu.ShowPractice();
        Frames();
        Node* d = menu.Dialog();
        ASSERT_NE(d, nullptr);
        // Aqua marks the chosen strength and Line the others, and MEDIUM is chosen when the dialog
        // opens. After the tap exactly these two colours must trade places.
        EXPECT_EQ(FaceColor(d, "MEDIUM"), ScreenUI::Aqua);
        EXPECT_EQ(FaceColor(d, "EASY"), ScreenUI::Line);
        Tap(d, "EASY");
        EXPECT_EQ(FaceColor(d, "EASY"), ScreenUI::Aqua);
        EXPECT_EQ(FaceColor(d, "MEDIUM"), ScreenUI::Line);
        // The outer columns are 48 and 534; Hebrew swaps them, so EASY is still the first one
        // read.
        EXPECT_FLOAT_EQ(ButtonX(d, "EASY"), hebrew ? 534 : 48);
        EXPECT_FLOAT_EQ(ButtonX(d, "HEAVY THINKER"), hebrew ? 48 : 534);
        menu.Close();
    }
}

TEST_F(MenuConveniencesTest, EscapeClosesTheDialogOnTop) {
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "LEARN TO PLAY");
    ASSERT_TRUE(menu.DialogOpen());
    // `Back` stands in for the key press and goes through the event system, as opposed to calling
    // `Close` on the menu.
    EventSystem::Current().Back();
    Frames();
    EXPECT_FALSE(menu.DialogOpen());
    EventSystem::Current().Back();  // nothing to close on the menu itself: it stays
    Frames();
    EXPECT_EQ(Engine::CurrentScene(), "MainMenu");
}

// Escape on the first-start welcome is as good as SKIP FOR NOW: it is not shown again; Escape on
// another dialog leaves the welcome to come.
TEST_F(MenuConveniencesTest, EscapeOnTheWelcomeMarksItSeen) {
    MainMenuScreen& first = OpenMenu(false);
    ASSERT_TRUE(first.DialogOpen());
    // Closing from code is no answer by the player: the flag must still be false after this and
    // after the Escape on the practice dialog.
    first.Close();
    Tap(first.Page, "PRACTICE AGAINST AI");
    ASSERT_TRUE(first.DialogOpen());
    EventSystem::Current().Back();
    Frames();
    EXPECT_FALSE(SaveService::Data().tutorialWelcomeSeen);

    // `OpenMenu(false)` sets the flag to false again, so this half does not depend on the first.
    MainMenuScreen& menu = OpenMenu(false);
    ASSERT_TRUE(menu.DialogOpen());
    ASSERT_EQ(menu.Dialog()->Name(), "Welcome, Captain");
    EventSystem::Current().Back();
    Frames();
    EXPECT_FALSE(menu.DialogOpen());
    EXPECT_TRUE(SaveService::Data().tutorialWelcomeSeen);
    // Dropping the data and loading it again shows that Escape wrote the file and did not only
    // change memory.
    SaveService::Unload();
    SaveService::Load();
    EXPECT_TRUE(SaveService::Data().tutorialWelcomeSeen);
    Engine::Open("MainMenu");
    Frames(2);
    EXPECT_FALSE(Engine::FindObject("MainMenu")->GetComponent<MainMenuScreen>()->DialogOpen());
}

// A failed search is shown in the error colour with TRY AGAIN beside CANCEL; a running one has CANCEL only.
TEST_F(MenuConveniencesTest, AFailedSearchOffersToTryAgain) {
    auto owned = std::make_unique<CountingSearch>();
    CountingSearch& search = *owned;
    MenuServices::SetSearch(std::move(owned));
    MainMenuScreen& menu = OpenMenu();
    Tap(menu.Page, "RANKED");
    Tap(menu.Page, "FIND MATCH");
    ASSERT_TRUE(menu.DialogOpen());
    // The button exists from the start and is only hidden, so `Find` returns it and visibility is
    // what has to be checked.
    Node* again = menu.Dialog()->Find("TRY AGAIN");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->ActiveInHierarchy());
    search.Say(MatchmakingText::SignInFailed);
    Frames();
    EXPECT_TRUE(again->ActiveInHierarchy());
    // The status label is found by its text, as the test relies on no node name for it.
    Text* status = nullptr;
    menu.Dialog()->ForEachDescendant([&](Node& n) {
        if (auto* t = n.GetComponent<Text>(); t && t->GetText() == MatchmakingText::SignInFailed) status = t;
    });
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->color, ScreenUI::Coral);
    // CANCEL and TRY AGAIN share the row without overlapping.
    const Rect cancel = menu.Dialog()->Find("CANCEL")->ScreenRect(), retry = again->ScreenRect();
    EXPECT_LE(cancel.x + cancel.w, retry.x + 0.5f);
    Tap(menu.Dialog(), "TRY AGAIN");
    // One search from FIND MATCH and one from the retry. The retry must also keep the Ranked queue
    // without asking again.
    EXPECT_EQ(search.finds, 2);
    EXPECT_EQ(search.last, MatchType::Ranked);
    ASSERT_TRUE(menu.DialogOpen());
    // Looked up afresh and not through `again`, since the retry may have built another dialog.
    EXPECT_FALSE(menu.Dialog()->Find("TRY AGAIN")->ActiveInHierarchy());
}

// PLAY AGAIN after a matchmade battle: the menu opens already searching the same queue.
TEST_F(MenuConveniencesTest, PlayAgainStartsTheSameSearch) {
    auto owned = std::make_unique<CountingSearch>();
    CountingSearch& search = *owned;
    MenuServices::SetSearch(std::move(owned));
    // The request is left in the session before the menu opens. Ranked is used because
    // `CountingSearch` starts with Casual as its last type, so an untouched value cannot pass.
    GameSession::Current().searchAgain = MatchType::Ranked;
    MainMenuScreen& menu = OpenMenu();
    EXPECT_EQ(search.finds, 1);
    EXPECT_EQ(search.last, MatchType::Ranked);
    ASSERT_TRUE(menu.DialogOpen());
    EXPECT_EQ(menu.Dialog()->Name(), "Finding a rival");
    // The menu must use the request up; left in place, it would start a search at every later
    // visit.
    EXPECT_FALSE(GameSession::Current().searchAgain.has_value());
}

// In Hebrew a dialog's title and body (its wrapped lines too), the search status and the lobby's
// labels start from the right.
TEST_F(MenuConveniencesTest, HebrewDialogsStartFromTheRight) {
    for (const bool hebrew : {false, true}) {
        SCOPED_TRACE(hebrew ? "Hebrew" : "English");
        Locale::SetLanguage(hebrew);
        MenuServices::SetSearch(std::make_unique<CountingSearch>());
        MainMenuScreen& menu = OpenMenu();
        auto anchorOf = [&](const std::string& text) {
            // No expected result is MiddleCenter, so a label that is not found fails the
            // comparison.
            TextAnchor found = TextAnchor::MiddleCenter;
            menu.Dialog()->ForEachDescendant([&](Node& n) {
                // Shown as written, or translated when a table is loaded.
                const std::string shown = Locale::VisualLine(Locale::Translate(text));
                if (auto* t = n.GetComponent<Text>(); t && (t->GetText() == text || t->GetText() == shown))
                    found = t->alignment;
            });
            return found;
        };
        menu.ShowTraining(false);
        // The title and the body are the dialog's first two labels.
        std::vector<Text*> labels;
        // Only direct children are read, in the order they were added; labels inside buttons lie
        // deeper and do not count.
        for (const auto& child : menu.Dialog()->Find("Dialog")->Children())
            if (auto* t = child->GetComponent<Text>()) labels.push_back(t);
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels[0]->alignment, hebrew ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft);
        // The body wraps, so it hangs from the top of its box, while the one-line title is centred
        // vertically; only the horizontal side changes with the language.
        EXPECT_EQ(labels[1]->alignment, hebrew ? TextAnchor::UpperRight : TextAnchor::UpperLeft);
        menu.Close();
        menu.ShowRooms();
        EXPECT_EQ(anchorOf("OPEN ROOMS"), hebrew ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft);
        EXPECT_EQ(anchorOf("JOIN WITH AN INVITE CODE"), hebrew ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft);
        menu.Close();
        // `CountingSearch` reports nothing by itself, so the dialog still shows its own opening
        // text when the anchor is read.
        Tap(menu.Page, "FIND MATCH");
        EXPECT_EQ(anchorOf("Looking for a captain\xE2\x80\xA6"), hebrew ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft);
        menu.Close();
    }
    Locale::SetLanguage(false);
}

}  // namespace
}  // namespace keelwright
