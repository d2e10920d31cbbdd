// The shipped Hebrew table covers every fixed text the screens build: each screen and dialog is
// walked in Hebrew and any label still showing English is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "ai/BotRoster.h"
#include "cards/CardRules.h"
#include "content/ContentDatabase.h"
#include "profile/MatchRewards.h"
#include "engine/Resources.h"
#include "engine/TestSupport.h"
#include "match/BattleFactory.h"
#include "match/GameSession.h"
#include "match/LocalBattle.h"
#include "network/FirebaseBattle.h"
#include "network/HostedBattle.h"
#include "profile/SaveService.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "ui/Locale.h"
#include "ui/LocalizedLabel.h"
#include "ui/battle/BattleKit.h"
#include "ui/screens/BattleScreen.h"
#include "ui/screens/MainMenuScreen.h"
#include "ui/screens/MenuServices.h"
#include "support/TestServices.h"

namespace keelwright {
namespace {

// A text counts as English when it has no right-to-left letter and two ASCII letters stand side by
// side. "D4" and "12 / 30" therefore pass, while "VS" is reported. A line that mixes Hebrew with
// an English name passes too.
bool LooksEnglish(const std::string& text) {
    if (Locale::RightToLeft(text)) return false;
    // Testing i + 1 against the size, rather than i against size() - 1, keeps an empty text out of
    // the loop, since the unsigned subtraction would wrap. The casts matter because UTF-8 bytes
    // can be negative as char, which isalpha does not accept.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(text[i])) && std::isalpha(static_cast<unsigned char>(text[i + 1])))
            return true;
    return false;
}

// A search that only reports the statuses it is told to.
class SilentSearch final : public IMatchSearch {
public:
    TextCallback status;
    // Drops the ticket callback, so no match can start, and keeps the text callback for the test
    // to call with each status in turn.
    void Find(GameMode, MatchType, TicketCallback, TextCallback s) override { status = std::move(s); }
    void Cancel() override {}
    void Tick(float) override {}
    bool IsSearching() const override { return true; }
};

// Each test walks many screens, gathering results in `missing` and `walked`, and calls Report once
// at the end, so a single run lists the untranslated labels of all of them.
class HebrewTableTest : public test::EngineTest {
protected:
    void SetUp() override {
        width = 540;
        height = 960;
        EngineTest::SetUp();
        RegisterGameScenes();
        KeelWrightApp::Initialize();
        Resources::SetRoot(std::filesystem::path(KW_SOURCE_DIR) / "resources");
        Locale::Unload();  // the table is read again from the game's resources
        Locale::SetLanguage(true);
        // The welcome is marked as seen here; the menu test opens it itself through
        // ShowTraining(true).
        SaveService::Data().tutorialWelcomeSeen = true;
        // Scene changes asked for through this hook do nothing, so the battle node a test holds is
        // still there to walk after LEAVE.
        BattleScreen::OpenScene() = [](const std::string&) {};
    }
    void TearDown() override {
        GameSession::Clear();  // the match goes before the engine
        EngineTest::TearDown();
    }
    // Records the English texts of the localized labels shown under `root`.
    void Walk(Node* root, const std::string& where) {
        // A fatal assertion returns from Walk alone: the test is marked failed, but its later
        // steps still run.
        ASSERT_NE(root, nullptr) << where;
        root->ForEachDescendant([&](Node& n) {
            auto* label = n.GetComponent<LocalizedLabel>();
            // Adds 0 or 1. Hidden labels and those shown as given are counted as well, so this
            // measures how much was visited, not how much was checked.
            walked += label != nullptr;
            // Players' own texts (names, room codes) are shown as given.
            if (label && label->translate && n.ActiveInHierarchy() && LooksEnglish(label->GetText()))
                missing.insert(label->GetText() + "   [" + where + "]");
        });
    }
    // Clicks the centre of the named node's screen rectangle, so the tap goes through input
    // handling as a player's would: x 100 and w 40 give a click at 120. The frames afterwards let
    // the screen react before the next walk.
    void Tap(Node* root, std::string_view name) {
        // A null root, such as a dialog that did not open, becomes a failed assertion naming the
        // button instead of a crash.
        Node* n = root ? root->Find(name) : nullptr;
        ASSERT_NE(n, nullptr) << name;
        const Rect r = n->ScreenRect();
        Click({r.x + r.w / 2, r.y + r.h / 2});
        Frames();
    }
    void Report() {
        // Without this floor a walk that met no labels would leave `missing` empty and pass.
        EXPECT_GT(walked, 100u);
        std::string all;
        for (const auto& m : missing) all += "\n  " + m;
        EXPECT_TRUE(missing.empty()) << "labels without a Hebrew entry:" << all;
    }

    // A set keyed by text and place: a label seen twice in one place is listed once, and the same
    // text elsewhere gets its own line.
    std::set<std::string> missing;
    size_t walked = 0;
    // The test's own services (EngineTest's) over a data folder of its own.
    test::TestDataFolder folder{"kw-hebrew"};
};

TEST_F(HebrewTableTest, TheMenuAndItsDialogsAreTranslated) {
    auto search = std::make_unique<SilentSearch>();
    // The reference is taken before ownership moves into MenuServices, and is good only while that
    // search stays installed.
    SilentSearch& silent = *search;
    MenuServices::SetSearch(std::move(search));
    Engine::Open("MainMenu");
    Frames(2);
    MainMenuScreen& menu = *Engine::FindObject("MainMenu")->GetComponent<MainMenuScreen>();
    Walk(menu.Root, "menu, portrait");
    Tap(menu.Page, "MODERN");
    Tap(menu.Page, "RANKED");
    Walk(menu.Root, "menu, modern ranked");

    menu.ShowTraining(true);
    Walk(menu.Dialog(), "welcome");
    menu.Close();
    SaveService::Data().classicTutorialComplete = SaveService::Data().extremeTutorialComplete = true;
    menu.ShowTraining(false);
    Walk(menu.Dialog(), "lessons");
    menu.Close();

    menu.ShowPractice();
    // The dialog is walked after every tap, so a text that appears only for one choice is reported
    // with the tap that brought it up. Dialog() is asked for again each time, so no pointer is
    // held across a redraw.
    for (const char* tap : {"EASY", "OWNED DECK", "MEDIUM", "TRY ALL CARDS", "HEAVY THINKER", "CLASSIC"}) {
        Tap(menu.Dialog(), tap);
        Walk(menu.Dialog(), std::string("practice after ") + tap);
    }
    menu.Close();

    for (int mode : {0, 1}) {
        menu.Draw();
        if (mode == 0) Tap(menu.Page, "CLASSIC");
        Tap(menu.Page, "FIND MATCH");
        // Calling an empty std::function throws, so the test stops here if no search has handed
        // over its callback.
        ASSERT_TRUE(silent.status);
        for (const char* status :
             {"Ranked server unavailable. Please try again.", "Ranked sign-in failed. Please try again.",
              "Signing in for Ranked…", "Connecting...", "Searching your rank and trophy range…",
              "Searching for an opponent...", "No players in your trophy range. Try again soon.",
              "No players nearby - matching a bot", "Server unavailable. Matching a bot…",
              "Ranked queue rejected the request.", "Opponent found!", "Looking for online players..."}) {
            // No frame runs between the status and the walk, so the dialog has to take the new
            // text within the callback itself to be checked.
            silent.status(status);
            Walk(menu.Dialog(), "search");
        }
        menu.Close();
    }

    menu.ShowRooms();
    Walk(menu.Dialog(), "lobby");
    menu.ShowExtremeRooms();
    Walk(menu.Dialog(), "extreme lobby");
    menu.ConfigureRoom(false);
    Walk(menu.Dialog(), "create lobby");
    Tap(menu.Dialog(), "EXTREME: ALL CARDS");
    Walk(menu.Dialog(), "create lobby, all cards");
    menu.CreateRoom("", false);
    Walk(menu.Dialog(), "hosting");
    menu.JoinPrompt("3FA9C01B2E", nullptr);
    Walk(menu.Dialog(), "join prompt");
    Tap(menu.Dialog(), "JOIN ROOM");
    Walk(menu.Dialog(), "joining");
    menu.Close();

    // 960 / 540 is about 1.78, past the 1.16 at which LayoutMath::Landscape turns true; the
    // fixture's 540 / 960 is about 0.56. The two frames let the menu lay itself out again before
    // it is walked.
    Screen::SetSize(960, 540);
    Frames(2);
    Walk(menu.Root, "menu, landscape");
    Report();
}

// These keys differ only in case, so the lookup must prefer the exact spelling. If one entry
// replaced the other, both texts would show the same Hebrew, and the expected strings differ by
// just one letter.
TEST_F(HebrewTableTest, FleetStylesAndSkinsOfTheSameNameKeepTheirOwnTranslations) {
    // The shop's style line ("Pirate fleet") and the skin's title ("Pirate Fleet").
    EXPECT_EQ(Locale::Translate("Pirate fleet"), "\u05E6\u05D9 \u05E4\u05D9\u05E8\u05D0\u05D8\u05D9\u05DD");
    EXPECT_EQ(Locale::Translate("Pirate Fleet"),
              "\u05E6\u05D9 \u05D4\u05E4\u05D9\u05E8\u05D0\u05D8\u05D9\u05DD");
    EXPECT_EQ(Locale::Translate("Ghost fleet"), "\u05E6\u05D9 \u05E8\u05E4\u05D0\u05D9\u05DD");
    EXPECT_EQ(Locale::Translate("Ghost Fleet"), "\u05E6\u05D9 \u05D4\u05E8\u05E4\u05D0\u05D9\u05DD");
    // Uses the battle's own constant, so rewording the message without updating the table fails
    // here.
    EXPECT_TRUE(Locale::RightToLeft(Locale::Translate(LocalBattle::PlacementRefused)));
}

// A text without an entry comes back from Translate unchanged, so a literal here must match what
// its sender produces character for character. Where a named constant exists it is used, and
// follows a rewording by itself.
TEST_F(HebrewTableTest, ServiceMessagesHaveEntries) {
    // Texts that reach the menu's lines through the rooms and matchmaking callbacks.
    for (const char* text :
         {"Online rooms are unavailable.", "Could not connect to online play.", "Could not create the room.",
          "Could not protect the room.", "Could not list the room.", "No online rival found.",
          "The room closed. Create a new room to try again.", "Enter a valid room code.",
          "Password incorrect or room no longer available.", "That room is full, expired, or unavailable.",
          "3FA9C01B2E   \xE2\x80\xA2   PASSWORD", "LEVEL 12   /   3400 XP", "8 islands \xE2\x80\xA2 14 stars",
          // An online battle's loss of its server, and what the match server tells a player (its
          // refusals reach the search dialog or the battle's notice line as they are).
          HostedBattle::ConnectionLost, HostedBattle::RequestRejected,
          "The server is restarting. Please match again in a moment.",
          "Ranked sign-in is unavailable right now. Please try again soon.", "Please sign in to play Ranked.",
          "Your sign-in has expired. Please sign in again to play Ranked.",
          "Ranked ratings are unavailable right now. Please try again soon.",
          "This account is already searching or playing a match.", "You are already in a match.",
          "Too many messages. Please wait a moment and match again.", "The server is full. Please try again soon.",
          "Disconnected for inactivity.", "This version of the game is out of date. Please update to play online.",
          "The match request could not be read. Please update the game.",
          "This kind of match is not played online. Choose Casual or Ranked.", "Invalid fleet submission.",
          "Invalid fleet for this battle."}) {
        const std::string hebrew = Locale::Translate(text);
        EXPECT_FALSE(LooksEnglish(hebrew) && !Locale::RightToLeft(hebrew)) << text;
        // The room code line is excused here but still held by the check above: the "FA" in its
        // code is two letters in a row, so without any Hebrew LooksEnglish would report it.
        EXPECT_TRUE(Locale::RightToLeft(hebrew) || std::string(text).find("3FA9") == 0) << text << " → " << hebrew;
    }
    // What the rooms' runtime and the rules raise during a battle reaches the battle screen's notice (the
    // match server's runtime is checked above).
    for (const char* text :
         {FirebaseBattle::ConnectionLost, FirebaseBattle::Rejected, FirebaseBattle::FleetRefused,
          FirebaseBattle::FleetMalformed, "Not your turn", "Invalid target", "Match over", "Battle not started",
          "Invalid action", "Invalid emote", "Unknown action", "Invalid captain"}) {
        EXPECT_TRUE(Locale::RightToLeft(Locale::Translate(text))) << text;
    }
    // The battle's sentences with numbers and names, line by line.
    for (const char* text :
         {"Against Skipper Rho     /     12 turns\n5 hits   /   20 shots\n\n+40 coins     +25 XP     +2 gems\nTrophies "
          " -8  /  412",
          "+40 coins     +25 XP\nCampaign stars  2 / 3\nNew unlock earned\nChest added to the locker",
          "YOUR FLEET  /  4 AFLOAT", "ENEMY WATERS  /  6 AFLOAT", "ENEMY SHIPS LEFT 3", "ENERGY 4 / 10",
          "3 / 6 SHIPS PLACED", "MODERN CARDS  /  RANKED", "CLASSIC TACTICAL  /  TUTORIAL", "Jammer drift  /  B4 to C4",
          "Scrambled reading  /  3 unhit segments", "Recon  /  0 unhit segments", "You   VS   Skipper Rho",
          "2 ENERGY TO PLAY", "BUY  \xE2\x80\xA2  500 COINS"}) {
        // Each line is checked by itself, because a single Hebrew letter makes a whole text count
        // as right-to-left and one translated line would hide the others.
        const std::string hebrew = Locale::Translate(text);
        size_t start = 0;
        // The bound includes size() so that a text ending in a newline still yields its last,
        // empty line; substr accepts that position.
        while (start <= hebrew.size()) {
            const size_t nl = hebrew.find('\n', start);
            const std::string line = hebrew.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            // Blank lines pass, such as the one between "20 shots" and "+40 coins".
            EXPECT_TRUE(line.empty() || Locale::RightToLeft(line)) << text << " → " << line;
            // Without this break, npos + 1 would wrap to 0 and the loop would start over for ever.
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    // A Hebrew word stands between a name or number and the next number, so the two never fuse into
    // one left-to-right run that reads as if the number belonged to the wrong word.
    for (const auto& [text, fused] :
         {std::pair{"Against Skipper Rho     /     12 turns", "Rho     /     12"}, std::pair{"Trophies  -8  /  412", "8  /  412"},
          std::pair{"Trophies  +8  /  412", "8  /  412"}}) {
        // The check needs the order in which characters are drawn, since the name and number can
        // be apart in the stored text and still end up side by side on screen.
        const std::string visual = Locale::VisualLine(Locale::Translate(text));
        // An untranslated sentence fails as well: it would come back as it was, with the fused
        // part still in it.
        EXPECT_EQ(visual.find(fused), std::string::npos) << text << " → " << visual;
    }
    // Names and numbers inside patterns survive translation.
    EXPECT_NE(Locale::Translate("3FA9C01B2E   \xE2\x80\xA2   OPEN").find("3FA9C01B2E"), std::string::npos);
    EXPECT_NE(Locale::Translate("Enemy played Airstrike"), "Enemy played Airstrike");
    // The card's name inside the sentence must itself be translated, not just the words around it.
    EXPECT_NE(Locale::Translate("Enemy played Airstrike").find(Locale::Translate("Airstrike")), std::string::npos);
    // Who fired: the shooter's name (a bot's in Hebrew) and the cell stay, the rest is Hebrew.
    for (ShotKind kind : {ShotKind::Miss, ShotKind::Hit, ShotKind::Sunk, ShotKind::Blocked}) {
        // The first coordinate picks the column letter and the second the row, both counted from
        // zero: {3, 3} is D4 and {1, 6} is B7. The uneven pair is the one that would show swapped
        // axes.
        const std::string mine = Locale::Translate(battle::ShotNotice("You", Coord{3, 3}, kind));
        EXPECT_TRUE(Locale::RightToLeft(mine)) << mine;
        EXPECT_NE(mine.find("D4"), std::string::npos) << mine;
        const std::string theirs = Locale::Translate(battle::ShotNotice("Salty Sam", Coord{1, 6}, kind));
        EXPECT_NE(theirs.find(Locale::Translate("Salty Sam")), std::string::npos) << theirs;
        // A name without an entry has to come through the pattern exactly as typed, digits
        // included.
        const std::string typed = Locale::Translate(battle::ShotNotice("Moshe 77", Coord{1, 6}, kind));
        EXPECT_NE(typed.find("Moshe 77"), std::string::npos) << typed;
        EXPECT_NE(theirs.find("B7"), std::string::npos) << theirs;
    }
}

TEST_F(HebrewTableTest, CardDetailsAndWaitingScreensAreTranslated) {
    for (int i = 0; i < CardRules::CardCount; ++i) {
        // The scene is opened afresh for each card, so its details are never walked on top of
        // those of the card before.
        Engine::Open("Profile");
        Frames(2);
        auto* screen = Engine::FindObject("Profile")->GetComponent<ScreenUI>();
        ASSERT_NE(screen, nullptr);
        // Once is enough, as the page behind the details does not depend on the card.
        if (i == 0) Walk(screen->Root, "Profile");
        // The flag alternates, true for even card numbers and false for odd ones, so both forms of
        // the details are walked, each with about half of the cards.
        Node* details = screen->CardDetails(static_cast<CardId>(i), i % 2 == 0, nullptr, true);
        Walk(details, "card details " + std::to_string(i));
    }
    for (const char* scene : {"CampaignMap", "DeckAndShop"}) {
        Engine::Open(scene);
        Frames(2);
        // The root object carries the scene's name. If it is not found, Walk receives null and
        // fails with that name.
        Walk(Engine::FindObject(scene), scene);
    }
    Report();
}

TEST_F(HebrewTableTest, TheBattleScreenIsTranslated) {
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme}) {
        // A fixed seed, created anew for each mode, makes the choice of bot repeatable from run to
        // run.
        Rng rng(7);
        const BotProfile bot = BotRoster::ForTrophies(0, rng, mode);
        // The match is prepared before the scene opens, so the battle screen has one to show when
        // it is built.
        BattleFactory::Prepare(MatchTicket::ForBot(mode, MatchType::Practice, bot, 1234), nullptr);
        Engine::Open("Battle");
        Frames(2);
        Node* battle = Engine::FindObject("Battle");
        const std::string name = mode == GameMode::Classic ? "classic" : "modern";
        Walk(battle, name + " placement");
        // The order follows a player's: ships are placed, the fleet is deployed, and the thirty
        // frames give the battle time to begin. Walking between the steps catches texts that exist
        // in one phase only.
        Tap(battle, "AUTO-PLACE");
        Walk(battle, name + " placed");
        Tap(battle, "DEPLOY FLEET");
        Frames(30);
        Walk(battle, name + " battle");
        // The forfeit question is walked but not answered; the next Prepare sets up a new match.
        Tap(battle, "LEAVE");
        Walk(battle, name + " forfeit");
    }
    // Lessons are walked separately, since their texts and the question on leaving can differ from
    // those of a practice match.
    for (GameMode mode : {GameMode::Classic, GameMode::Extreme}) {
        BattleFactory::Prepare(MatchTicket::ForTraining(mode, 0), nullptr);
        Engine::Open("Battle");
        Frames(2);
        Node* battle = Engine::FindObject("Battle");
        Walk(battle, mode == GameMode::Classic ? "classic lesson" : "card lesson");
        Tap(battle, "LEAVE");
        Walk(battle, "leaving the lesson");
    }
    Report();
}

}  // namespace
}  // namespace keelwright

namespace keelwright {
namespace {

// The names the game gives (the default captain, the training fleet, the campaign's captains, the
// bots) read in Hebrew; a name a player typed is shown as typed even when it matches an entry.
TEST_F(HebrewTableTest, TheGamesOwnNamesAreHebrewAndTypedNamesStay) {
    std::vector<std::string> names = {"Captain", "Training Fleet", "Training Captain"};
    // Names come from the roster and the campaign data, so a bot or captain added later is checked
    // without touching this test. emplace_back is needed because a string_view does not convert to
    // std::string implicitly.
    for (std::string_view bot : BotRoster::Names) names.emplace_back(bot);
    for (const auto& island : ContentDatabase::Islands())
        for (const auto& node : island->nodes) names.push_back(node.captainName);
    for (const auto& name : names) {
        const std::string shown = MenuServices::ShownName(name);
        EXPECT_TRUE(Locale::RightToLeft(shown)) << name << " → " << shown;
    }
    EXPECT_EQ(MenuServices::ShownName("Fleet Command"), "Fleet Command");
    EXPECT_EQ(MenuServices::ShownName("Moshe 77"), "Moshe 77");
}

// One of a thing is singular, in English and in the Hebrew table.
TEST_F(HebrewTableTest, CountsOfOneAreSingular) {
    MatchResult r;
    r.opponentName = "Training Captain";
    r.turns = 4;
    r.hitsLanded = 1;
    r.shotsFired = 1;
    // The newlines in the searched text pin the whole line, so "1 hit" cannot be found inside "11
    // hit" or "1 shots".
    const std::string one = battle::ResultSummary(r, MatchRewards{}, false);
    EXPECT_NE(one.find("\n1 hit   /   1 shot\n"), std::string::npos) << one;
    r.turns = 1;
    // rfind with position 0 tests only the start of the text, and the closing newline keeps "1
    // turns" from passing as "1 turn".
    EXPECT_EQ(battle::ResultSummary(r, MatchRewards{}, false).rfind("Against Training Captain     /     1 turn\n", 0), 0u);
    r.hitsLanded = 2;
    r.shotsFired = 5;
    EXPECT_NE(battle::ResultSummary(r, MatchRewards{}, false).find("\n2 hits   /   5 shots\n"), std::string::npos);
    struct Case {
        const char* english;
        const char* hebrew;
    };
    // Hits and shots vary separately, so one side can be singular while the other is plural, and
    // zero takes the plural. Only the first matching pattern applies to a line, so in the table a
    // general count pattern must not come before the singular ones.
    for (const Case c : {Case{"1 hit   /   1 shot", "פגיעה אחת   /   ירייה אחת"},
                         Case{"1 hit   /   7 shots", "פגיעה אחת   /   7 יריות"},
                         Case{"0 hits   /   1 shot", "0 פגיעות   /   ירייה אחת"},
                         Case{"3 hits   /   7 shots", "3 פגיעות   /   7 יריות"},
                         Case{"8 islands \xE2\x80\xA2 1 star", "8 איים • כוכב אחד"},
                         Case{"Against Salty Sam     /     1 turn", "מול סם המלוח     /     תור אחד"}})
        EXPECT_EQ(Locale::Translate(c.english), c.hebrew) << c.english;
}

}  // namespace
}  // namespace keelwright
