/*
 * Exercises the shared ScreenUI base on a bare test screen, from layout to dialogs, and then the
 * real main menu on top of it. Tests build nodes under Page, turn their screen rectangles into
 * pointer events, and read back node positions, texts or rendered pixels. Design units are scaled
 * to the window, so expected pixel values are design values times that scale. Destroyed nodes and
 * new notices take effect over frames, which is why Frames() stands between an action and its
 * check. Several tests change static state such as the resource root or the data folder and put it
 * back at their end.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cards/CardRules.h"
#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "engine/Resources.h"
#include "engine/TestSupport.h"
#include "core/DataFolder.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"
#include "ui/ChainedScrollRect.h"
#include "ui/GridInput.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "ui/Locale.h"
#include "ui/LocalizedLabel.h"
#include "ui/ScreenUI.h"
#include "ui/screens/MainMenuScreen.h"

namespace keelwright {
namespace {

// The smallest concrete screen: it adds nothing but a choice of landscape behaviour.
class TestScreen : public ScreenUI {
public:
    // The flag comes through the constructor because AddComponent already lays the screen out;
    // setting it afterwards would be too late for the first fit.
    explicit TestScreen(bool scroll) : scrollOnLandscape(scroll) {}
    bool scrollOnLandscape = false;
    bool ScrollOnLandscape() const override { return scrollOnLandscape; }
};

class ScreenTest : public test::EngineTest {
protected:
    // The size must be set before the base SetUp, which prepares the window from it. Locale is
    // static, so the language is set again for each test.
    void SetUp() override {
        width = 1080;
        height = 2400;
        EngineTest::SetUp();
        Locale::SetLanguage(false);
    }
    TestScreen& Make(bool scrollOnLandscape = false) {
        auto n = Engine::CreateObject("Screen");
        auto& s = n->AddComponent<TestScreen>(scrollOnLandscape);
        return s;
    }
};

TEST_F(ScreenTest, FitsTheCanvasToTheSafeArea) {
    Screen::SetSafeArea(Rect{0, 100, 1080, 2300});
    auto& s = Make();
    // The tighter side decides the scale: 1080 / 960 = 1.125 in width against 2300 / 1440, about
    // 1.6, in height.
    EXPECT_FLOAT_EQ(s.Root->localScale.x, 1.125f);
    // Centred vertically in the safe area: 1440 · 1.125 = 1620 tall inside 2300 starting at 100.
    const Rect r = s.Root->ScreenRect();
    EXPECT_NEAR(r.x, 0, 0.01);
    EXPECT_NEAR(r.y, 100 + (2300 - 1620) / 2.0, 0.01);
    EXPECT_NEAR(r.h, 1620, 0.01);
    // A builder rectangle lands where the design says.
    Node* box = ScreenUI::Box(s.Page, "Box", 100, 200, 50, 40);
    const Rect b = box->ScreenRect();
    // 100 · 1.125 = 112.5 across, and 200 · 1.125 = 225 down from the top of the fitted canvas,
    // not of the window.
    EXPECT_NEAR(b.x, 112.5, 0.01);
    EXPECT_NEAR(b.y, r.y + 225, 0.01);
}

TEST_F(ScreenTest, LandscapePagesScrollInAFrame) {
    Screen::SetSize(2000, 1000);  // aspect 2.0
    auto& s = Make(true);
    // The height is fixed at 750 units and the width follows the aspect: 750 · 2.0 = 1500. The
    // 960-wide frame is centred in it at (1500 - 960) / 2 = 270, and the 1440-tall page scrolls
    // inside its 750.
    EXPECT_FLOAT_EQ(s.DesignWidth(), 1500);
    EXPECT_FLOAT_EQ(s.DesignHeight(), 750);
    Node* frame = s.Root->Children().front().get();
    EXPECT_EQ(frame->Name(), "Scroll");
    EXPECT_EQ(frame->anchoredPosition, (Vec2{270, 0}));
    EXPECT_EQ(frame->sizeDelta, (Vec2{960, 750}));
    EXPECT_EQ(s.Page->sizeDelta, (Vec2{960, 1440}));
    // Rebuilding the page keeps it in the frame; turning back to portrait puts it under Root.
    s.ResetPage();
    EXPECT_NE(s.Page->Parent(), s.Root);
    Screen::SetSize(1080, 2400);
    // Fit is called directly, so the move has to be complete without a frame: the page is under
    // Root and the old frame can no longer be found.
    s.Fit();
    EXPECT_EQ(s.Page->Parent(), s.Root);
    EXPECT_FLOAT_EQ(s.DesignHeight(), 1440);
    EXPECT_EQ(s.Root->Find("Scroll"), nullptr);
    Frames();
}

TEST_F(ScreenTest, ButtonsPickReadableTextAndTheScrimBlocks) {
    auto& s = Make();
    int clicks = 0;
    Button* gold = ScreenUI::ActionButton(s.Page, "BUY", 100, 100, 300, 80, [&] { ++clicks; }, ScreenUI::Gold, 30);
    Button* panel = ScreenUI::ActionButton(s.Page, "BACK", 100, 300, 300, 80, [&] { ++clicks; }, ScreenUI::Panel, 30);
    EXPECT_EQ(gold->GetNode().Find("Text")->GetComponent<Text>()->color, ScreenUI::Ink);
    EXPECT_EQ(panel->GetNode().Find("Text")->GetComponent<Text>()->color, ScreenUI::Snow);
    const Rect r = gold->GetNode().ScreenRect();
    // One point serves for the whole test, so a change in the click count comes from what lies
    // over the button, not from where the click lands.
    const Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
    Click(centre);
    EXPECT_EQ(clicks, 1);

    Node* dialog = s.Overlay("Are you sure?", "Body text", 600);
    Click(centre);  // under the scrim
    EXPECT_EQ(clicks, 1);
    // A very tall dialog is scaled to fit.
    Node* tall = s.Overlay("Tall", "", 1500);
    // 1500 units are too tall, so the dialog shrinks to 1402 of them, a scale of about 0.935.
    EXPECT_NEAR(tall->localScale.x, 1402.0f / 1500.0f, 1e-5);
    // Overlay returns the dialog inside its scrim, so the parent is destroyed to remove both. Two
    // overlays are stacked here, and the button is reachable again when both have gone.
    tall->Parent()->Destroy();
    dialog->Parent()->Destroy();
    Frames();
    Click(centre);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ScreenTest, NestedListsHandTheDragToThePage) {
    auto& s = Make();
    Node* page = ScreenUI::Scroll(s.Page, 0, 0, 960, 1000);
    // Content minus viewport gives the travel: 3000 - 1000 = 2000 for the page and 800 - 400 = 400
    // for the list.
    page->sizeDelta.y = 3000;
    Node* list = ScreenUI::Scroll(page, 100, 100, 760, 400);
    list->sizeDelta.y = 800;
    // Scroll returns the content node; its parent is the viewport and the scroll component sits
    // one level above that.
    auto* outer = page->Parent()->Parent()->GetComponent<ChainedScrollRect>();
    auto* inner = list->Parent()->Parent()->GetComponent<ChainedScrollRect>();
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(inner->ParentScroll(), outer);
    Frames();
    // Normalized positions run from 0 at the bottom to 1 at the top, so the list has nowhere left
    // to go while the page has its full travel.
    inner->SetVerticalNormalizedPosition(0);  // the list at its bottom
    outer->SetVerticalNormalizedPosition(1);
    const Rect lr = list->Parent()->ScreenRect();
    const Vec2 start{lr.x + 50, lr.y + lr.h - 20};
    const float pageBefore = page->anchoredPosition.y;
    Drag(start, start - Vec2{0, 300}, 10);  // finger up
    EXPECT_NEAR(inner->VerticalNormalizedPosition(), 0, 1e-3);
    // 300 pixels at a scale of 1.125 are about 267 units, so a page that took over the drag moves
    // by more than 200.
    EXPECT_GT(page->anchoredPosition.y, pageBefore + 200);

    // Mid-way the list scrolls itself.
    inner->SetVerticalNormalizedPosition(0.5f);
    const float innerBefore = list->anchoredPosition.y;
    const float pageNow = page->anchoredPosition.y;
    const Rect lr2 = list->Parent()->ScreenRect();
    const Vec2 mid{lr2.x + 50, lr2.y + lr2.h / 2};
    // From the middle the list has 200 units of travel either way and 60 pixels are about 53
    // units, so it cannot reach its end and pass the drag on.
    Drag(mid, mid - Vec2{0, 60}, 6);
    EXPECT_GT(list->anchoredPosition.y, innerBefore);
    EXPECT_NEAR(page->anchoredPosition.y, pageNow, 1e-3);

    // A list that fits never scrolls itself; the wheel goes to the page.
    list->sizeDelta.y = 300;
    Frames();
    const float fitted = list->anchoredPosition.y;
    // The page has not moved since mid was computed, so the point still lies over the list, whose
    // 300 units now fit its 400-unit viewport.
    EventSystem::Current().Wheel(mid, {0, -1});
    EXPECT_EQ(list->anchoredPosition.y, fitted);
}

// Compares the whole sequence of callbacks, so an extra or reordered call fails too. A touch gives
// down and both clicks without hover; the secondary mouse button gives hover without down or
// click.
TEST_F(ScreenTest, GridInputForwardsPrimaryAndHoverByPointerKind) {
    auto& s = Make();
    Node* board = ScreenUI::Box(s.Page, "Board", 0, 0, 500, 500);
    auto& img = board->AddComponent<Image>();
    // An alpha of 0 keeps the board invisible, yet its image still receives the pointer.
    img.color = {1, 1, 1, 0};
    auto& grid = board->AddComponent<GridInput>();
    std::vector<std::string> got;
    grid.Click = [&] { got.push_back("click"); };
    grid.ClickWithPointer = [&](PointerEvent&) { got.push_back("clickp"); };
    grid.Down = [&](PointerEvent&) { got.push_back("down"); };
    grid.Enter = [&] { got.push_back("enter"); };
    grid.Exit = [&] { got.push_back("exit"); };
    const Rect r = board->ScreenRect();
    const Vec2 p{r.x + 10, r.y + 10};
    EventSystem::Current().PointerDown(0, 0, p);  // a touch: no hover
    EventSystem::Current().PointerUp(0, 0, p);
    // Click runs before ClickWithPointer when both are set.
    EXPECT_EQ(got, (std::vector<std::string>{"down", "click", "clickp"}));
    got.clear();
    EventSystem::Current().PointerDown(-2, 1, p);  // the secondary mouse button
    EventSystem::Current().PointerUp(-2, 1, p);
    EXPECT_EQ(got, (std::vector<std::string>{"enter"}));
}

TEST_F(ScreenTest, LabelsSwitchToTheHebrewFontAndBack) {
    // Fonts packed as resources: the DejaVu faces stand in for the Hebrew ones.
    const auto dir = std::filesystem::temp_directory_path() / ("kw_res_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "KeelWright/Locales");
    const auto bold = Font::DefaultBold();
    ASSERT_TRUE(bold);
    // The default font's Name() is used as a file path here.
    std::filesystem::copy_file(bold->Name(), dir / "KeelWright/Locales/Heebo-Bold.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(Font::DefaultRegular()->Name(), dir / "KeelWright/Locales/Heebo-Medium.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    // The root must be in place before a label first needs a Hebrew face.
    Resources::SetRoot(dir);
    auto& s = Make();
    Text* label = ScreenUI::Label(s.Page, "HELLO", 0, 0, 400, 60, {.size = 30, .color = ScreenUI::Snow, .bold = true});
    EXPECT_EQ(label->font, nullptr);
    EXPECT_EQ(label->fontStyle, FontStyle::Bold);
    label->SetText("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d ABC");
    EXPECT_EQ(label->font, LocalizedLabel::HebrewBold());
    EXPECT_NE(label->font, nullptr);
    // The face is already bold, so the style goes back to Normal; keeping Bold would thicken it a
    // second time.
    EXPECT_EQ(label->fontStyle, FontStyle::Normal);
    EXPECT_FLOAT_EQ(label->lineSpacing, 1.08f);
    // The label stores the text in display order: ABC moves to the front and the Hebrew letters
    // are reversed, so one ending in 9d comes first and one ending in a9 last.
    EXPECT_EQ(label->GetText(), "ABC \xd7\x9d\xd7\x95\xd7\x9c\xd7\xa9");
    label->SetText("HELLO");
    EXPECT_EQ(label->font, nullptr);
    EXPECT_EQ(label->fontStyle, FontStyle::Bold);
    EXPECT_FLOAT_EQ(label->lineSpacing, 1.0f);
    // The resource root is static, so it is cleared before its folder is deleted.
    Resources::SetRoot({});
    std::filesystem::remove_all(dir);
}

TEST_F(ScreenTest, TheScrimDimsTheWholeWindowWhateverItsAspect) {
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1080, 2400}, Case{2400, 1080}, Case{720, 1280}, Case{960, 1440}}) {
        Screen::SetSize(c.w, c.h);
        // Wide windows use the scrolling landscape layout, so the scrim is tried over both kinds
        // of page.
        auto& s = Make(c.w > c.h);
        Node* dialog = s.Overlay("Dim", "", 400);
        Frames();
        // The corners and edge midpoints lie in the letterbox bands when the aspect is not the canvas's.
        const int pts[][2] = {{2, 2}, {c.w - 3, c.h - 3}, {c.w / 2, 2}, {c.w / 2, c.h - 3}, {2, c.h / 2}, {c.w - 3, c.h / 2}};
        for (const auto& p : pts) {
            const auto px = Pixel(p[0], p[1]);
            // The ocean wash is at least #071923 everywhere; under the scrim it drops below 8/20/30.
            EXPECT_LT(px[1], 20) << c.w << "x" << c.h << " at " << p[0] << "," << p[1];
            EXPECT_LT(px[2], 30) << c.w << "x" << c.h << " at " << p[0] << "," << p[1];
        }
        // Turning the device refits the scrim.
        Screen::SetSize(c.h, c.w);
        Frames();
        // Width and height are swapped now, so c.h / 2 is the middle of the new width and 2 is
        // just below the top edge.
        const auto turned = Pixel(c.h / 2, 2);
        EXPECT_LT(turned[1], 20) << c.w << "x" << c.h << " turned";
        dialog->Parent()->Destroy();
        // The screen goes too, or the next case would be drawn together with this one.
        s.GetNode().Destroy();
        Frames();
    }
}

TEST_F(ScreenTest, TheMenuRendersItsColoursAndItsDialogDimsThePage) {
    Screen::SetSize(1080, 1920);
    RegisterGameScenes();
    Engine::Open("MainMenu");
    Frames(2);
    Node* menu = Engine::FindObject("MainMenu");
    ASSERT_NE(menu, nullptr);
    // A first start greets with the lessons; skipping them shows the page.
    Node* skip = menu->Find("SKIP FOR NOW");
    ASSERT_NE(skip, nullptr);
    const Rect k = skip->ScreenRect();
    Click({k.x + k.w / 2, k.y + k.h / 2});
    Frames(2);
    Node* find = menu->Find("FIND MATCH");
    ASSERT_NE(find, nullptr);
    const Rect r = find->ScreenRect();
    // Twelve pixels in from the left edge lies on the button's face and clear of its centred
    // label, so the sample is the plain fill colour. A tolerance of 3 in 255 allows for rounding.
    const auto px = Pixel(static_cast<int>(r.x + 12), static_cast<int>(r.y + r.h / 2));
    const Color aqua = ScreenUI::Aqua;
    EXPECT_NEAR(px[0], aqua.r * 255, 3);
    EXPECT_NEAR(px[1], aqua.g * 255, 3);
    EXPECT_NEAR(px[2], aqua.b * 255, 3);
    // A dialog's scrim darkens the page.
    Node* learn = menu->Find("LEARN TO PLAY");
    ASSERT_NE(learn, nullptr);
    const Rect c = learn->ScreenRect();
    Click({c.x + 12, c.y + c.h / 2});
    Frames();
    ASSERT_NE(menu->Find("Scrim"), nullptr);
    // Samples the same pixel as before, now beneath the scrim.
    const auto dim = Pixel(static_cast<int>(r.x + 12), static_cast<int>(r.y + r.h / 2));
    EXPECT_LT(dim[0], 60);
    // The lesson leads into the battle.
    Node* start = menu->Find("START CLASSIC TUTORIAL");
    ASSERT_NE(start, nullptr);
    const Rect t = start->ScreenRect();
    Click({t.x + t.w / 2, t.y + t.h / 2});
    Frames(3);
    EXPECT_EQ(Engine::CurrentScene(), "Battle");
    // The app's services are static; resetting them keeps this run's state out of later tests.
    KeelWrightApp::Reset();
}

}  // namespace
}  // namespace keelwright

namespace keelwright {
namespace {

TEST_F(ScreenTest, CardDetailsOffersCoinsOnlyForUnownedExpansionCards) {
    auto& s = Make();
    Node* basic = s.CardDetails(CardId::Radar, true, nullptr, true);
    // A weak pointer can tell that the dialog has died without keeping it alive.
    const std::weak_ptr<Node> basicAlive = basic->weak_from_this();
    EXPECT_EQ(basic->Find("BUY  \xe2\x80\xa2  " "0 COINS"), nullptr);
    Node* gotIt = basic->Find("GOT IT");
    ASSERT_NE(gotIt, nullptr);
    // GOT IT takes the full 720 units when it stands alone and 215 when a buy button shares its
    // row, so the width also reveals which layout was chosen.
    EXPECT_FLOAT_EQ(gotIt->sizeDelta.x, 720);
    bool hasTimerNote = false;
    basic->ForEachDescendant([&](Node& n) {
        if (auto* t = n.GetComponent<Text>(); t && t->GetText() == "The match timer is still running.") hasTimerNote = true;
    });
    EXPECT_TRUE(hasTimerNote);
    int closed = 0;
    const Rect r = gotIt->ScreenRect();
    Click({r.x + r.w / 2, r.y + r.h / 2});
    Frames();
    EXPECT_FALSE(Node::Alive(basicAlive));

    std::optional<CardId> expansion;
    // Takes the first expansion card that is defined, has a price above 0 and is not owned, so the
    // test is not tied to one card of the catalogue.
    for (int i = 0; i < CardRules::CardCount && !expansion; ++i) {
        const auto id = static_cast<CardId>(i);
        const CardDef* def = ContentDatabase::Card(id);
        if (CardRules::IsExpansion(id) && def && def->coinPrice > 0 && !ShopService::IsOwned(id)) expansion = id;
    }
    if (!expansion) {
        // A profile that owns every priced card: give one back to the shop.
        for (auto& owned : ShopService::OwnedList(CosmeticKind::Card))
            if (owned == "Ironclad") owned = "";
        std::erase(ShopService::OwnedList(CosmeticKind::Card), std::string());
        if (!ShopService::IsOwned(CardId::Ironclad)) expansion = CardId::Ironclad;
    }
    ASSERT_TRUE(expansion) << "no priced expansion card in the catalogue";
    Node* offer = s.CardDetails(*expansion, false, [&] { ++closed; }, true);
    Node* buy = nullptr;
    offer->ForEachDescendant([&](Node& n) {
        // Matches the start of the name, because the price follows it and depends on the card
        // found.
        if (n.Name().rfind("BUY", 0) == 0) buy = &n;
    });
    ASSERT_NE(buy, nullptr);
    EXPECT_FLOAT_EQ(offer->Find("GOT IT")->sizeDelta.x, 215);
    // The same card with the last argument false: being unowned and priced is not enough without
    // permission to offer it.
    Node* noOffer = s.CardDetails(*expansion, false, nullptr, false);
    bool anyBuy = false;
    noOffer->ForEachDescendant([&](Node& n) { anyBuy |= n.Name().rfind("BUY", 0) == 0; });
    EXPECT_FALSE(anyBuy);
}

}  // namespace
}  // namespace keelwright

namespace keelwright {
namespace {

TEST_F(ScreenTest, AFailingSaveIsToldOnceOnTheScreenShowing) {
    auto& s = Make();
    SaveService::Load();
    // The data folder turns into a file: no write can succeed.
    const std::filesystem::path folder = DataFolder::Path();
    // The folder has to go before a file can take its name. The stream below lives in its own
    // braces so that the file is written and closed before Save runs.
    std::filesystem::remove_all(folder);
    { std::ofstream(folder) << "not a folder"; }
    EXPECT_FALSE(SaveService::Save());
    Frames();
    Node* notice = s.Root->Find("Progress not saved");
    ASSERT_NE(notice, nullptr);
    Node* body = notice->Find("Dialog");
    ASSERT_NE(body, nullptr);
    bool told = false;
    body->ForEachDescendant([&](Node& n) {
        // Only the beginning is compared, as the reason after the colon depends on the system.
        if (auto* t = n.GetComponent<Text>()) told |= t->GetText().rfind("Progress can't be saved: ", 0) == 0;
    });
    EXPECT_TRUE(told);
    Node* ok = notice->Find("GOT IT");
    ASSERT_NE(ok, nullptr);
    const Rect r = ok->ScreenRect();
    Click({r.x + r.w / 2, r.y + r.h / 2});
    Frames(2);
    EXPECT_EQ(s.Root->Find("Progress not saved"), nullptr);
    // Failing again says nothing new.
    EXPECT_FALSE(SaveService::Save());
    // Gives a second notice the same chance to appear as the first had, so its absence means
    // something.
    Frames();
    EXPECT_EQ(s.Root->Find("Progress not saved"), nullptr);
    // With the file gone, Save must succeed again although the folder does not exist, so it has to
    // create the folder itself.
    std::filesystem::remove(folder);
    EXPECT_TRUE(SaveService::Save());
}

}  // namespace
}  // namespace keelwright
