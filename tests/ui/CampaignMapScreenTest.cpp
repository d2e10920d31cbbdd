/*
 * Drives the campaign map through its rendered page: tests find buttons by their text, tap them,
 * run frames, then compare what is shown with the stored profile. Some tests build the screen
 * alone through the fixture's helper; others open scenes by name, so that leaving the map for a
 * battle and returning can be followed. Results reach the map through the save: a finished match
 * writes stars, and the map opened afterwards reads them back. Setup such as window size or saved
 * stars is done before the screen is opened.
 */
#include "content/ContentDatabase.h"
#include "gameplay/MatchSnapshot.h"
#include "match/LocalBattle.h"
#include "match/MatchOutcome.h"
#include "ui/screens/BattleScreen.h"
#include "profile/CampaignService.h"
#include "ui/ProfileScreensFixture.h"
#include "ui/screens/CampaignMapScreen.h"

namespace keelwright {
namespace {

class CampaignMapScreenTest : public test::ProfileScreensTest {
protected:
    // Builds the screen outside any scene and hands it the fixture's match context, the same
    // object a test later reads through `services.match`. The two frames run before a test looks
    // at the page.
    CampaignMapScreen& Open() {
        auto node = Engine::CreateObject("CampaignMap");
        auto& screen = node->AddComponent<CampaignMapScreen>();
        screen.Use(services.match);
        Frames(2);
        return screen;
    }
    static int GoldStars(const Node* row) {
        int n = 0;
        // The comparison yields 0 or 1, so stars of another colour add nothing. A row with three
        // star images, two of them gold, gives 2.
        for (Node* star : All(row, "Star")) n += star->GetComponent<Image>()->color == ScreenUI::Gold;
        return n;
    }
};

TEST_F(CampaignMapScreenTest, ANewProfileOpensOnPalmCoveWithOneBattleOpen) {
    CampaignMapScreen& s = Open();
    ASSERT_NE(s.Selected(), nullptr);
    EXPECT_EQ(s.Selected()->id, "palm_cove");
    // The total of 48 is three stars for each of the 16 campaign nodes.
    EXPECT_TRUE(Shows(&s.GetNode(), "CAMPAIGN STARS  0 / 48"));
    EXPECT_TRUE(Shows(&s.GetNode(), "Palm Cove"));
    EXPECT_TRUE(ButtonIn(&s.GetNode(), "palm_1", "BRIEFING")->IsInteractable());
    EXPECT_FALSE(ButtonIn(&s.GetNode(), "palm_2", "LOCKED")->IsInteractable());
    // Eight islands with the first one open leave seven lock icons.
    EXPECT_EQ(All(&s.GetNode(), "Locked").size(), 7u);

    // A locked island can be selected; its battles stay locked.
    Tap(ButtonIn(&s.GetNode(), "Navigation chart", "NEON HARBOR"));
    EXPECT_EQ(s.Selected()->id, "neon_harbor");
    EXPECT_FALSE(ButtonIn(&s.GetNode(), "neon_1", "LOCKED")->IsInteractable());
    EXPECT_FALSE(ButtonIn(&s.GetNode(), "neon_2", "LOCKED")->IsInteractable());
    EXPECT_TRUE(Shows(&s.GetNode(), "BOSS ENCOUNTER"));

    // The final boss's briefing names its rewards and unlock.
    s.Brief(*ContentDatabase::Node("neon_2"));
    Frames();
    // The dialog is found by the opponent's name, so the same lookup coming back empty after
    // CANCEL shows that it has closed.
    Node* dialog = One(&s.GetNode(), "Admiral Vex");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Shows(dialog, "FIRST CLEAR  +500 COINS    +250 XP    +50 GEMS"));
    EXPECT_TRUE(Shows(dialog, "Ghost Fleet"));
    Tap(ButtonIn(dialog, "", "CANCEL"));
    EXPECT_TRUE(All(&s.GetNode(), "Admiral Vex").empty());
}

TEST_F(CampaignMapScreenTest, LockedIslandNamesClearTheirLock) {
    // A phone-sized window: small text renders relatively wider than at the design size.
    Screen::SetSize(540, 960);
    CampaignMapScreen& s = Open();
    const std::vector<Node*> locks = All(&s.GetNode(), "Locked");
    ASSERT_EQ(locks.size(), 7u);
    for (Node* lock : locks) {
        Node* face = lock->Parent();
        ASSERT_NE(face, nullptr);
        Node* name = face->Find("Text");
        ASSERT_NE(name, nullptr);
        const Text* text = name->GetComponent<Text>();
        ASSERT_NE(text, nullptr);
        // The name is centred in its box; its left edge must sit right of the lock icon.
        const Rect box = name->ScreenRect();
        // PreferredWidth is in design units while ScreenRect is in pixels, hence the factor. For a
        // box at x 100 that is 200 wide and a text 120 pixels wide, the text starts at 100 + (200
        // - 120) / 2 = 140 and ends at 260.
        const float left = box.x + (box.w - text->PreferredWidth() * text->PixelsPerUnit()) / 2;
        EXPECT_GE(left, lock->ScreenRect().XMax()) << text->GetText();
        EXPECT_LE(left + text->PreferredWidth() * text->PixelsPerUnit(), face->ScreenRect().XMax()) << text->GetText();
    }
}

TEST_F(CampaignMapScreenTest, WinningTheFirstBattleStarsItAndOpensTheNext) {
    CampaignMapScreen& s = Open();
    Tap(ButtonIn(&s.GetNode(), "palm_1", "BRIEFING"));
    Node* dialog = One(&s.GetNode(), "Captain Pip");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Shows(dialog, "FIRST CLEAR  +90 COINS    +60 XP"));
    Tap(ButtonIn(dialog, "", "DEPLOY"), 2);

    // The battle is prepared for the node and returns to the map.
    MatchContext& match = services.match;
    ASSERT_TRUE(match.HasMatch());
    EXPECT_EQ(match.ticket->type, MatchType::Campaign);
    ASSERT_TRUE(match.node);
    EXPECT_EQ(match.node->id, "palm_1");
    EXPECT_EQ(match.returnScene, "CampaignMap");
    // The rocks come from the node's definition, so a configuration prepared without the node
    // would show here as a different count.
    EXPECT_EQ(match.config->rocks.size(), ContentDatabase::Node("palm_1")->Rocks().size());
    EXPECT_EQ(Engine::CurrentScene(), "Battle");

    // The battle ends in a win with one ship lost; its outcome is applied as the battle screen
    // applies it, and the battle goes back where the map asked.
    MatchOutcome outcome(match, *match.ticket);
    MatchSnapshot over;
    over.phase = MatchPhase::Over;
    over.winner = static_cast<int32_t>(match.ticket->localSlot);
    over.lost = 1;
    const MatchRewards rewards = outcome.Finish(over);
    // Losing one ship still earns all three stars, and the 90 coins are the first-clear reward the
    // briefing promised.
    EXPECT_EQ(rewards.stars, 3);
    EXPECT_EQ(rewards.coins, 90);
    // The return scene is copied into a local string first, because Clear empties the context it
    // is read from.
    const std::string back = match.ReturnTo();
    match.Clear();
    KeelWrightApp::Open(back);
    Frames(3);
    EXPECT_EQ(Engine::CurrentScene(), "CampaignMap");

    Node* map = Engine::FindObject("CampaignMap");
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(Shows(map, "CAMPAIGN STARS  3 / 48"));
    EXPECT_EQ(GoldStars(One(map, "palm_1")), 3);
    EXPECT_EQ(GoldStars(One(map, "palm_2")), 0);
    EXPECT_TRUE(ButtonIn(map, "palm_2", "BRIEFING")->IsInteractable());
    EXPECT_EQ(Stored().campaign.size(), 1u);
    // The list holds a single entry although the campaign has 16 nodes: a battle gets its entry
    // when it is won, and palm_2 has none yet.
    EXPECT_EQ(Stored().campaign.at(0).stars, 3);
}

TEST_F(CampaignMapScreenTest, ABattleWonOnTheBattleScreenComesBackToTheMapWithItsStars) {
    // OpenScene hands out a reference to a replaceable function. Setting it here lets the battle
    // screen's own return button open a real scene in this test.
    BattleScreen::OpenScene() = [](const std::string& scene) { KeelWrightApp::Open(scene); };
    Engine::Open("CampaignMap");
    Frames(2);
    Node* map = Engine::FindObject("CampaignMap");
    ASSERT_NE(map, nullptr);
    Tap(ButtonIn(map, "palm_1", "BRIEFING"));
    Tap(ButtonIn(One(map, "Captain Pip"), "", "DEPLOY"), 3);
    ASSERT_EQ(Engine::CurrentScene(), "Battle");
    Node* battleRoot = Engine::FindObject("Battle");
    ASSERT_NE(battleRoot, nullptr);
    BattleScreen& battle = *battleRoot->GetComponent<BattleScreen>();
    // Moves the manual clock in steps of 0.2 seconds and draws a frame after each. The frame delta
    // is set to the same step so that per-frame and absolute time agree; run(0.4) makes two steps
    // and run(1) makes five.
    const auto run = [this](double seconds) {
        for (double t = 0; t < seconds; t += 0.2) {
            clock.clock.delta = 0.2f;
            clock.clock.Advance(0.2);
            Engine::Frame();
        }
    };
    Tap(battle.Root->Find("AUTO-PLACE"));
    Tap(battle.Root->Find("DEPLOY FLEET"));
    // The player fires only at the enemy's ships (read from the engine), so the battle is won.
    for (int guard = 0; guard < 3000 && !battle.Finished(); ++guard) {
        const auto* local = dynamic_cast<const LocalBattle*>(battle.Runtime());
        ASSERT_NE(local, nullptr);
        // A click counts as a shot only when the screen accepts input, so passes during the
        // enemy's turn, a locked board or an open dialog just let time run.
        if (battle.MyTurn() && !battle.Locked() && !battle.Dialog()) {
            for (const auto& ship : local->Engine().Get(PlayerSlot::Two).Board.Ships()) {
                // The inner break leaves just the loop over one ship's cells; this flag ends the
                // loop over ships as well, which keeps it to one shot per pass. Cells already
                // marked are skipped, so each shot uncovers a new ship cell.
                bool fired = false;
                for (Coord c : ship->Cells())
                    if (battle.State().TargetAt(c) == Mark::Unknown) {
                        Click(battle.CellScreenCenter(false, c));
                        fired = true;
                        break;
                    }
                if (fired) break;
            }
        }
        run(0.4);
    }
    ASSERT_TRUE(battle.Finished());
    EXPECT_EQ(battle.State().winner, 0);
    Tap(battle.Root->Find("RETURN TO MAP"));
    run(1);
    // The function is static and outlives the test, so it is emptied once the return trip, which
    // needs it, is over.
    BattleScreen::OpenScene() = nullptr;
    ASSERT_EQ(Engine::CurrentScene(), "CampaignMap");

    // The map is looked up again because the earlier pointer belongs to the scene that was left
    // for the battle.
    map = Engine::FindObject("CampaignMap");
    ASSERT_NE(map, nullptr);
    // The enemy's shots decide how many stars the win is worth, so the page is compared with the
    // saved number instead of a fixed one. An empty campaign list counts as 0 and fails the next
    // check rather than being indexed.
    const int stars = Stored().campaign.empty() ? 0 : Stored().campaign[0].stars;
    EXPECT_GE(stars, 1);
    EXPECT_EQ(GoldStars(One(map, "palm_1")), stars);
    EXPECT_TRUE(ButtonIn(map, "palm_2", "BRIEFING")->IsInteractable());
    EXPECT_TRUE(Shows(map, "CAMPAIGN STARS  " + std::to_string(stars) + " / 48"));
}

// With a star on every node there is no unfinished battle left to open on, and the selection falls
// back to the first island. One star for each of 16 nodes gives the 16 shown.
TEST_F(CampaignMapScreenTest, EveryNodeStarredOpensOnTheFirstIsland) {
    for (const CampaignNodeDef* node : CampaignService::OrderedNodes())
        SaveService::Data().campaign.push_back({node->id, 1});
    CampaignMapScreen& s = Open();
    EXPECT_EQ(s.Selected()->id, "palm_cove");
    EXPECT_TRUE(Shows(&s.GetNode(), "CAMPAIGN STARS  16 / 48"));
}

TEST_F(CampaignMapScreenTest, EveryScreenLeadsBackToTheMainMenu) {
    // Each scene's root object carries the scene's name, so one string serves to open the scene,
    // check it and find its page.
    for (const char* scene : {"CampaignMap", "DeckAndShop", "Profile"}) {
        Engine::Open(scene);
        Frames(2);
        ASSERT_EQ(Engine::CurrentScene(), scene);
        Node* screen = Engine::FindObject(scene);
        ASSERT_NE(screen, nullptr);
        Tap(ButtonIn(screen, "", "BACK"), 2);
        EXPECT_EQ(Engine::CurrentScene(), "MainMenu") << scene;
    }
    Engine::Open("Profile");
    Frames(2);
    Tap(ButtonIn(Engine::FindObject("Profile"), "", "EDIT TACTICAL DECK & SHOP"), 2);
    EXPECT_EQ(Engine::CurrentScene(), "DeckAndShop");
}

TEST_F(CampaignMapScreenTest, IslandsZigzagDownTheChart) {
    // Two islands share a row, 344 apart, and rows are 136.25 apart. Odd rows shift right by 74,
    // which makes the zigzag: index 7 is row 3, second column, so x = 156 + 74 + 344 = 574 and y =
    // 30 + 3 * 136.25 = 438.75.
    const struct {
        int index;
        float x, y;
    } cases[] = {{0, 156, 30}, {1, 500, 30}, {2, 230, 166.25f}, {3, 574, 166.25f}, {4, 156, 302.5f}, {7, 574, 438.75f}};
    for (const auto& c : cases) {
        const Vec2 p = CampaignMapScreen::IslandPosition(c.index, 8);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.index;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.index;
    }
    // Landscape: the page scrolls in its frame and the map still opens.
    Screen::SetSize(2000, 1000);
    CampaignMapScreen& s = Open();
    EXPECT_FLOAT_EQ(s.DesignWidth(), 1500);
    Node* chart = One(&s.GetNode(), "Navigation chart");
    EXPECT_EQ(All(chart, "Latitude").size(), 10u);
    EXPECT_EQ(All(chart, "Longitude").size(), 14u);
}

}  // namespace
}  // namespace keelwright
