// Every text the screens and dialogs show stays inside its own box, in English and in Hebrew, on a
// tall phone, a desktop landscape window and a taller phone: each scene is built headless and its
// node tree walked, measuring every visible label's lines against the label's rectangle.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "content/ContentDatabase.h"
#include "engine/Resources.h"
#include "engine/TestSupport.h"
#include "match/BattleFactory.h"
#include "match/GameSession.h"
#include "match/MatchTicket.h"
#include "match/TrainingBattle.h"
#include "profile/SaveService.h"
#include "ui/KeelWrightApp.h"
#include "ui/Locale.h"
#include "ui/app/GameScenes.h"
#include "ui/battle/BattleKit.h"
#include "ui/screens/BattleScreen.h"
#include "ui/screens/CampaignMapScreen.h"
#include "ui/screens/DeckShopScreen.h"
#include "ui/screens/MainMenuScreen.h"
#include "ui/screens/MenuServices.h"
#include "ui/screens/ProfileScreen.h"

namespace keelwright {
namespace {

using battle::Upper;

// A search that reports only what it is told.
class SilentSearch final : public IMatchSearch {
public:
    // Holds the callback of the search in progress and is null when there is none, which is what
    // IsSearching reports. It is public so that Walk can push status texts through it.
    TextCallback status;
    // Keeps the status callback and drops the ticket callback, so no match is ever found and the
    // dialog stays in its searching state until it is closed.
    void Find(GameMode, MatchType, TicketCallback, TextCallback s) override { status = std::move(s); }
    void Cancel() override { status = nullptr; }
    void Tick(float) override {}
    bool IsSearching() const override { return status != nullptr; }
};

// Walk goes through the scenes in the current size and language, and Measure adds each misfit to
// the faults instead of failing at once. One run therefore reports every misfit together.
class TextFitTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The process id keeps runs side by side apart; the folder is emptied first because an
        // earlier process with the same id may have left files in it.
        dataDir = std::filesystem::temp_directory_path() / ("kw-textfit-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        ::setenv("KEELWRIGHT_DATA_DIR", dataDir.c_str(), 1);
        // The data folder is set before this point, so what Initialize loads is looked up in the
        // fresh folder and not carried over from an earlier test.
        KeelWrightApp::Reset();
        SaveService::Unload();
        RegisterGameScenes();
        KeelWrightApp::Initialize();
        // Points at the project's own resources in place of the empty Hebrew table the test
        // environment installs. The locale is unloaded afterwards, so that a table read earlier is
        // not kept.
        Resources::SetRoot(std::filesystem::path(KW_SOURCE_DIR) / "resources");
        Locale::Unload();
        GameSession::Clear();
        // Requests by the battle screen to change scene do nothing here, so the finished battle
        // stays open to be measured.
        BattleScreen::OpenScene() = [](const std::string&) {};
    }
    void TearDown() override {
        BattleScreen::OpenScene() = nullptr;
        GameSession::Clear();
        MenuServices::SetSearch(nullptr);
        EngineTest::TearDown();
        KeelWrightApp::Reset();
        SaveService::Unload();
        // The last walk runs in Hebrew, so the language is put back for the tests that follow in
        // this process.
        Locale::SetLanguage(false);
        Locale::Unload();
        Resources::SetRoot({});
        std::filesystem::remove_all(dataDir);
    }

    // The scene's root object is looked up by the scene's own name, and S must be a component of
    // that root. Three frames run first, before anything is looked up.
    template <class S>
    S& Open(const std::string& scene) {
        Engine::Open(scene);
        Frames(3);
        Node* root = Engine::FindObject(scene);
        EXPECT_NE(root, nullptr) << scene;
        return *root->GetComponent<S>();
    }
    // Clicks the middle of the named node, so the tap goes through the same input path as a
    // player's. Names are node names, not shown text, which is why the same English names work in
    // the Hebrew passes. A missing node is a fatal failure, but it returns from Tap only and the
    // caller goes on.
    void Tap(Node* root, std::string_view name) {
        Node* n = root ? root->Find(name) : nullptr;
        ASSERT_NE(n, nullptr) << name;
        const Rect r = n->ScreenRect();
        Click({r.x + r.w / 2, r.y + r.h / 2});
        Frames(2);
    }

    // Where a label's lines are drawn inside its box, by its anchor, in screen pixels.
    static Rect Extent(const Text& t, const Rect& box, float w, float h) {
        // The anchor value counts the nine positions row by row: the remainder by 3 is the column,
        // the quotient the row. Value 5 gives column 2 and row 1, right and middle; a text 40 wide
        // in a box 100 wide at x 10 then starts at 10 + 100 - 40 = 70.
        const int a = static_cast<int>(t.alignment);
        const float x = a % 3 == 0 ? box.x : a % 3 == 1 ? box.x + (box.w - w) / 2 : box.x + box.w - w;
        const float y = a / 3 == 0 ? box.y : a / 3 == 1 ? box.y + (box.h - h) / 2 : box.y + box.h - h;
        return {x, y, w, h};
    }

    // Records every visible label under the scene roots whose text runs outside its rectangle, and
    // labels of one panel whose drawn lines cross each other.
    void Measure(const std::string& where) {
        Frames(2);
        // KW_TEXTFIT_SHOTS=folder keeps a picture of every measured frame, to look at by eye.
        if (const char* shots = std::getenv("KW_TEXTFIT_SHOTS")) {
            std::string file = where;
            // "1080x1920 en menu" becomes "1080x1920_en_menu". Measurements with the same label,
            // such as the three search statuses, share one file name. The cast matters because
            // isalnum is undefined for negative char values.
            for (char& c : file)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            Engine::SaveScreenshot((std::filesystem::path(shots) / (file + ".png")).string());
        }
        std::map<const Node*, std::vector<std::pair<Rect, std::string>>> drawn;  // by parent
        for (Node* root : Engine::Roots())
            root->ForEachDescendant([&](Node& n) {
                auto* t = n.GetComponent<Text>();
                if (!t || n.Destroyed() || !n.ActiveInHierarchy() || t->GetText().empty() || t->color.a <= 0) return;
                // Counted before the box is checked, so a label with an empty rectangle counts
                // although it is not judged.
                ++measured;
                const Rect box = n.ScreenRect();
                if (box.w <= 0 || box.h <= 0) return;
                // ScreenRect is in pixels while PreferredHeight is in the text's own units, so the
                // height is scaled before comparing; the line widths are asked for in pixels
                // already.
                const float ppu = t->PixelsPerUnit();
                const auto lines = t->Lines();
                float widest = 0;
                for (const auto& line : lines) widest = std::max(widest, t->PreferredWidthPixels(line));
                const float height = t->PreferredHeight() * ppu;
                // A pixel of rounding either way; text taller than its box by a twelfth spills
                // into what is drawn above or below it.
                const bool wide = widest > box.w + 1.5f;
                // A box 100 pixels high allows 109.5, so text of 109 passes and 110 is a fault.
                // Width has only the 1.5 pixel allowance.
                const bool tall = height > box.h * 1.08f + 1.5f;
                if (wide || tall)
                    faults.insert(where + ": \"" + t->GetText() + "\" " + std::to_string(int(widest)) + "x" +
                                  std::to_string(int(height)) + " in " + std::to_string(int(box.w)) + "x" +
                                  std::to_string(int(box.h)));
                // Stores where the lines are drawn, not the box, so boxes may overlap as long as
                // their texts do not. Labels under different parents are not compared.
                drawn[n.Parent()].push_back({Extent(*t, box, widest, height), t->GetText()});
            });
        for (const auto& [parent, texts] : drawn)
            for (size_t i = 0; i < texts.size(); ++i)
                for (size_t j = i + 1; j < texts.size(); ++j) {
                    const Rect& a = texts[i].first;
                    const Rect& b = texts[j].first;
                    // Two pixels of overlap are the fonts' own padding.
                    const float across = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
                    // The overlap is the nearer end minus the farther start, negative when the
                    // texts are apart. Lines at 100 to 130 and 127 to 150 share 3 pixels, which is
                    // still allowed. Both directions must overlap for a crossing.
                    const float down = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
                    if (across > 2 && down > 4)
                        faults.insert(where + ": \"" + texts[i].second + "\" crosses \"" + texts[j].second + "\"");
                }
    }

    // One full pass in the size and language already set by the caller. The size and language
    // start every label, so a fault tells which pass it came from.
    void Walk() {
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + (Locale::Hebrew() ? " he" : " en");
        SaveService::Data().tutorialWelcomeSeen = true;
        SaveService::Data().playerName = "Captain Horatio Hor";  // 19 characters, the most a name shows

        // The menu and its dialogs.
        auto search = std::make_unique<SilentSearch>();
        // The reference is taken before the move; moving the pointer leaves the object where it
        // is, so it stays valid while MenuServices owns it.
        SilentSearch& silent = *search;
        MenuServices::SetSearch(std::move(search));
        MainMenuScreen& menu = Open<MainMenuScreen>("MainMenu");
        Measure(size + " menu");
        menu.ShowTraining(true);
        Measure(size + " welcome");
        menu.Close();
        menu.ShowPractice();
        Measure(size + " practice");
        Tap(menu.Dialog(), "HEAVY THINKER");
        Tap(menu.Dialog(), "TRY ALL CARDS");
        Measure(size + " practice, heavy thinker");
        menu.Close();
        Tap(menu.Page, "FIND MATCH");
        for (const char* status : {"Searching your rank and trophy range\xE2\x80\xA6", "Ranked sign-in failed. Please try again.",
                                   "Your sign-in has expired. Please sign in again to play Ranked."}) {
            // The callback is null if the tap started no search, and calling an empty
            // std::function would throw.
            if (silent.status) silent.status(status);
            Measure(size + " search");
        }
        menu.Close();
        menu.ShowRooms();
        Measure(size + " lobby");
        menu.ConfigureRoom(false);
        Measure(size + " create lobby");
        menu.CreateRoom("secret", false);
        Measure(size + " hosting");
        menu.JoinPrompt("3FA9C01B2E", nullptr);
        Measure(size + " join prompt");
        menu.Close();

        // The captain's quarters, each tab.
        ProfileScreen& profile = Open<ProfileScreen>("Profile");
        for (const char* tab : {"LOADOUT", "COLLECTION", "SETTINGS"}) {
            Tap(profile.Page, tab);
            Measure(size + " profile " + tab);
        }

        // The campaign map and its last boss's briefing.
        CampaignMapScreen& map = Open<CampaignMapScreen>("CampaignMap");
        for (const auto& island : ContentDatabase::Islands()) {
            Tap(map.Page, Upper(island->displayName));
            Measure(size + " campaign " + island->id);
        }
        for (const auto& island : ContentDatabase::Islands())
            for (const auto& node : island->nodes)
                if (node.id == "neon_2") {
                    map.Brief(node);
                    Measure(size + " briefing " + node.id);
                }

        // The deck and the shop, and a card's details.
        DeckShopScreen& shop = Open<DeckShopScreen>("DeckAndShop");
        for (const char* tab : {"COSMETICS", "REWARDS", "BUNDLES", "DECK"}) {
            Tap(shop.Page, tab);
            Measure(size + " shop " + tab);
        }
        shop.CardDetails(CardId::Smoke, false, nullptr, true);
        Measure(size + " card details");

        // A battle against the computer while placing and while firing, a lesson, and the result.
        BattleFactory::Prepare(MatchTicket::ForPractice(GameMode::Extreme, BotDifficulty::Skipper, 5, true), nullptr);
        // The battle is prepared before its scene opens, since the scene name alone does not say
        // which battle to run.
        BattleScreen& battle = Open<BattleScreen>("Battle");
        Measure(size + " placement");
        Tap(battle.Root, "AUTO-PLACE");
        Tap(battle.Root, "DEPLOY FLEET");
        Frames(10);
        Measure(size + " battle");
        EventSystem::Current().Back();
        Measure(size + " forfeit question");
        Tap(battle.Root, "FORFEIT");
        // The end of the battle may take a while to show, so this polls for up to 200 x 3 = 600
        // frames.
        for (int i = 0; i < 200 && !battle.Finished(); ++i) Frames(3);
        EXPECT_TRUE(battle.Finished()) << size;
        Measure(size + " result");
        for (const GameMode mode : {GameMode::Classic, GameMode::Extreme}) Lesson(size, mode);
    }

    // Plays a lesson by its highlighted taps, measuring every instruction it shows and its end.
    void Lesson(const std::string& size, GameMode mode) {
        const std::string where = size + (mode == GameMode::Classic ? " classic lesson" : " card lesson");
        BattleFactory::Prepare(MatchTicket::ForTraining(mode, 5), nullptr);
        BattleScreen& s = Open<BattleScreen>("Battle");
        Measure(where);
        Tap(s.Root, "AUTO-PLACE");
        Measure(where);
        Tap(s.Root, "DEPLOY FLEET");
        std::string shown = s.Notice();
        // The bound makes a lesson that gets stuck fail at the check after the loop instead of
        // running forever.
        for (int guard = 0; guard < 80 && !s.Finished(); ++guard) {
            const auto* lesson = dynamic_cast<const TrainingBattle*>(s.Runtime());
            ASSERT_NE(lesson, nullptr);
            // Measures only when the instruction has changed, as many rounds pass under the same
            // one.
            if (s.Notice() != shown) {
                shown = s.Notice();
                Measure(where);
            }
            if (s.MyTurn() && !s.Locked()) {
                // A round either picks the card or fires, so a step with a card takes two: the
                // first taps the card, and a later one finds it chosen and clicks the target.
                const auto required = lesson->RequiredCard();
                if (required && s.ChosenCard() != required) {
                    Tap(s.Root, ContentDatabase::Card(*required)->displayName);
                } else {
                    const Vec2 at = s.CellScreenCenter(false, lesson->Target());
                    Click(at);
                }
            }
            // Ten long frames of 0.05 s move the lesson on by half a second per round, so 80
            // rounds cover at least 40 s. The frame delta and the clock are advanced by the same
            // amount to stay in step.
            for (int i = 0; i < 10; ++i) {
                clock.clock.delta = 0.05f;
                clock.clock.Advance(0.05);
                Engine::Frame();
            }
        }
        ASSERT_TRUE(s.Finished()) << where;
        Measure(where + " complete");
    }

    // A set, so the same misfit met again under the same label is reported once.
    std::set<std::string> faults;
    size_t measured = 0;
    std::filesystem::path dataDir;
};

TEST_F(TextFitTest, EveryTextFitsItsBoxInBothLanguagesAtEverySize) {
    struct Size {
        int w, h;
    };
    // Three sizes in two languages make six walks. The fixture's width and height are set along
    // with Screen, because Walk builds its labels from them.
    for (const Size s : {Size{1080, 1920}, Size{1920, 1080}, Size{1080, 2400}})
        for (const bool hebrew : {false, true}) {
            width = s.w;
            height = s.h;
            Screen::SetSize(s.w, s.h);
            Locale::SetLanguage(hebrew);
            Walk();
        }
    // Without this floor, a walk that met no labels would pass with an empty fault set.
    EXPECT_GT(measured, 1000u);
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts outside their boxes:" << all;
}

}  // namespace
}  // namespace keelwright
