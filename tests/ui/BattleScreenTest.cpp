/*
 * Checks the battle screen at three depths. Plain tests call its static layout and timing
 * functions and the card texts directly. Fixture tests open a screen, publish snapshots or send
 * pointer events, and read back marks, notices, actions and node rectangles; the last one compares
 * rendered pixels. A snapshot carries the final state together with the events that led to it, so
 * many tests look at the screen both before and after the clock has run past an impact. Tests that
 * switch the language put the locale back at their end, because it is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BattleScreenFixture.h"

// What the battle screen shows: its layout, charts, marks, shots, cards and messages.
namespace keelwright {
namespace {

using namespace keelwright::test;

// Relative luminance of an sRGB colour, 0..1.
double Luminance(double r, double g, double b) {
    auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white gives 1 and black 0, and the contrast formula used further
    // down can reach at most 1.05 / 0.05 = 21.
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// Pins the stage size and the chart widths on both sides of each change of layout. In portrait the
// stage is 960 wide and its height follows the aspect: 960 / 0.45 = 2133. At 0.3 that would be
// 3200, and the expected 2300 shows the upper limit. The side rail starts between 1.55 and 1.56,
// where the height becomes 875 and the width follows instead: 875 * 2.2 = 1925. At 1.56 the
// product is 1365, which is raised to 1370. The first two cases differ only in placing, which
// swaps the two chart widths.
TEST(BattleLayout, StageAndChartSizes) {
    struct Case {
        float aspect;
        bool placing;
        bool sideRail, wide;
        int stageW, stageH;
        float enemy, own;
    } cases[] = {
        {1080.0f / 2400.0f, true, false, false, 960, 2133, 671.23f, 889.77f},
        {1080.0f / 2400.0f, false, false, false, 960, 2133, 889.77f, 671.23f},
        {0.3f, false, false, false, 960, 2300, 916, 724},
        {1.55f, true, false, true, 1440, 1080, 574, 574},
        {1.56f, true, true, true, 1365 < 1370 ? 1370 : 1365, 875, 0, 0},
        {2.2f, true, true, true, 1925, 875, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        const auto L = BattleScreen::ComputeLayout(c.aspect, c.placing, false);
        EXPECT_EQ(L.sideRail, c.sideRail);
        EXPECT_EQ(L.wide, c.wide);
        EXPECT_EQ(L.stageWidth, c.stageW);
        EXPECT_EQ(L.stageHeight, c.stageH);
        // A zero in the table means that the chart widths are not compared for that case.
        if (c.enemy > 0) {
            EXPECT_NEAR(L.enemy.w, c.enemy, 0.01);
            EXPECT_NEAR(L.own.w, c.own, 0.01);
        }
    }
    // The side rail: charts side by side left of a rail of a quarter of the stage.
    const auto rail = BattleScreen::ComputeLayout(2.2f, false, false);
    // 471.625 is 0.245 of the stage width of 1925.
    EXPECT_NEAR(rail.noticeW, 471.625, 0.01);
    // The charts share what the rail, a gap of 22 and margins of 64 leave over: 1367.375 / 2 =
    // 683.69. That is below 704, so the upper limit does not apply at this aspect.
    EXPECT_NEAR(rail.own.w, std::min((1925 - 471.625f - 22 - 64) / 2, 704.0f), 0.01);
    EXPECT_EQ(rail.own.y, 147);
}

// Row 4 is reached 0.44 s after row 0, an average of 0.11 s a row. The counter-shot test below
// relies on the same function for its expected times.
TEST(BattleTimeline, AirstrikeRowsArriveAsThePlanePasses) {
    EXPECT_NEAR(BattleScreen::AirstrikeArrival(4, 10), 0.61, 0.005);
    EXPECT_NEAR(BattleScreen::AirstrikeArrival(0, 10), 0.17, 0.005);
}

TEST(CardGuideText, SentencesAndFallbacks) {
    EXPECT_EQ(CardGuide::Effect(CardId::Radar),
              "Counts unhit ship sections inside a 2 by 2 area. It shows the total for the area.");
    // Ids that name no card must give an empty text, whether they lie above the range or below
    // zero.
    EXPECT_EQ(CardGuide::Effect(static_cast<CardId>(22)), "");
    EXPECT_EQ(CardGuide::Effect(static_cast<CardId>(-1)), "");
    EXPECT_EQ(CardGuide::Target(CardId::Airstrike), "Tap an enemy column to strike.");
    EXPECT_EQ(CardGuide::Target(CardId::Barrage), "Tap the card to play it immediately.");
    // An unknown target kind falls back to the sentence for a single enemy square instead of an
    // empty one.
    EXPECT_EQ(CardGuide::TargetSentence(static_cast<CardTarget>(9)), "Tap a square on the enemy grid.");
}

// Radar walks its 2 by 2 area along the row first: (2,2), (3,2), then the row below, ending at
// (3,3). The pause between steps shrinks as their number grows: 0.15 s with four steps, 0.07 s
// with sixteen.
TEST(CardPreviewSteps, OrderAndTiming) {
    const auto radar = CardPreview::StepsFor(CardId::Radar);
    ASSERT_EQ(radar.size(), 4u);
    EXPECT_EQ(radar[0].cell, (Coord{2, 2}));
    EXPECT_EQ(radar[1].cell, (Coord{3, 2}));
    EXPECT_EQ(radar[3].cell, (Coord{3, 3}));
    EXPECT_NEAR(CardPreview::StepStart(0, 4), 0.36f, 1e-6);
    EXPECT_NEAR(CardPreview::StepStart(1, 4), 0.51f, 1e-6);
    EXPECT_EQ(CardPreview::StepsFor(CardId::Smoke).size(), 16u);
    EXPECT_NEAR(CardPreview::StepStart(1, 16) - CardPreview::StepStart(0, 16), 0.07f, 1e-6);
    const auto barrage = CardPreview::StepsFor(CardId::Barrage);
    // Stops the test here if the list is empty, since the next lines index its first element.
    ASSERT_FALSE(barrage.empty());
    EXPECT_EQ(barrage[0].cell, (Coord{2, 1}));  // a = 8
    EXPECT_TRUE(barrage[0].flame);
    const auto shift = CardPreview::StepsFor(CardId::TacticalShift);
    ASSERT_EQ(shift.size(), 6u);
    EXPECT_EQ(shift[3].icon, IconId::Rotate);
    const Color c = CardPreview::StepColor({1, 0, 0, 1}, 10.0f);
    // An opaque colour has to come back with alpha 0.37 at the value 10; the other channels are
    // not compared.
    EXPECT_NEAR(c.a, 0.37f, 1e-6);
}

// No match is prepared before Open, so the screen has to arrange one itself and begin with placing
// the fleet.
TEST_F(BattleScreenTest, OpenedDirectlyPreparesAPracticeMatch) {
    BattleScreen& s = Open();
    ASSERT_NE(s.Runtime(), nullptr);
    EXPECT_TRUE(s.Placing());
    EXPECT_EQ(s.StageWidth(), 960);
    EXPECT_EQ(s.StageHeight(), 1707);  // 960 / (540 / 960)
    EXPECT_EQ(s.Notice(), "Drag ships onto your fleet grid.");
    EXPECT_NE(Find(s, "DEPLOY FLEET"), nullptr);
}

// The steps build on each other: each drag starts from the cell where the previous one left the
// battleship, so changing one drop point moves all that follow.
TEST_F(BattleScreenTest, PlacementGestures) {
    BattleScreen& s = OpenBot(GameMode::Classic);
    auto& es = EventSystem::Current();
    // Drag the battleship (5 cells, held by its middle segment) from the dockyard to D4.
    Node* tile = Find(s, "Battleship");
    ASSERT_NE(tile, nullptr);
    // The tile is grabbed at its centre, which is the third of five segments, so the origin lands
    // two columns left of the drop cell: 3 - 2 = 1.
    Drag(CenterOf(tile), Cell(s, true, {3, 3}), 10, 0);
    Frames(1);
    ASSERT_EQ(s.Draft().Ships().size(), 1u);
    EXPECT_EQ(s.Draft().Ships()[0]->Origin, (Coord{1, 3}));  // D minus the grab offset of 2
    EXPECT_TRUE(s.Draft().Ships()[0]->Horizontal);

    // Dragged by its first segment off the grid: it stays where it was.
    Drag(Cell(s, true, {1, 3}), Vec2{5, 5}, 10, 0);
    Frames(1);
    EXPECT_EQ(s.Draft().Ships()[0]->Origin, (Coord{1, 3}));

    // Dragged by its third segment over column B: clamped to column 0; over J: column 5.
    Drag(Cell(s, true, {3, 3}), Cell(s, true, {1, 6}), 10, 0);
    Frames(1);
    EXPECT_EQ(s.Draft().Ships()[0]->Origin, (Coord{0, 6}));
    // Held again two cells from the origin, the ship would start at 9 - 2 = 7. Five cells on a
    // board of ten can start no later than column 5.
    Drag(Cell(s, true, {2, 6}), Cell(s, true, {9, 6}), 10, 0);
    Frames(1);
    EXPECT_EQ(s.Draft().Ships()[0]->Origin, (Coord{5, 6}));

    // A touch tap on water does nothing; a mouse click places the selected ship (the dreadnought).
    es.PointerDown(0, 0, Cell(s, true, {0, 0}));
    es.PointerUp(0, 0, Cell(s, true, {0, 0}));
    Frames(1);
    EXPECT_EQ(s.Draft().Ships().size(), 1u);
    Click(Cell(s, true, {0, 0}));
    Frames(1);
    ASSERT_EQ(s.Draft().Ships().size(), 2u);

    // Rotating a placed ship pulls it back onto the board: the battleship at (5, 6) turned
    // vertical would overhang, so its origin row becomes 5.
    Click(Cell(s, true, {5, 6}));
    Frames(1);
    s.Rotate();
    Frames(1);
    const Ship* bs = s.Draft().ShipAt({5, 5});
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->Def.id, "battleship");
    EXPECT_EQ(bs->Origin, (Coord{5, 5}));
    EXPECT_FALSE(bs->Horizontal);

    // Deploy stays disabled until the fleet is complete; auto-place completes it.
    Button* deploy = Find(s, "DEPLOY FLEET")->GetComponent<Button>();
    EXPECT_FALSE(deploy->interactable);
    ASSERT_TRUE(Press(s, "AUTO-PLACE"));
    EXPECT_TRUE(s.Draft().IsFleetComplete(FleetRules::Standard()));
    // Looked up again, so that the check does not depend on the old pointer outliving a rebuild of
    // the controls.
    deploy = Find(s, "DEPLOY FLEET")->GetComponent<Button>();
    EXPECT_TRUE(deploy->interactable);
    ASSERT_TRUE(Press(s, "DEPLOY FLEET"));
    Frames(2);
    EXPECT_EQ(s.State().phase, MatchPhase::Battle);
    // The portrait layout swapped: the enemy chart is now the big one.
    EXPECT_GT(s.Side(false).Extent, s.Side(true).Extent);
}

// Three shots in one snapshot leave 0.085 s apart and each flies for 0.2 s. The banner follows the
// last impact by 0.08 s: 0.17 + 0.2 + 0.08 = 0.45. Labels name the column by letter and the row
// from 1, so (2, 1) is C2.
TEST_F(BattleScreenTest, ShotsAreStaggeredAndBannersWait) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    MatchSnapshot next = BattleSnapshot();
    next.events = {Shot(PlayerSlot::One, {1, 1}, ShotKind::Miss), Shot(PlayerSlot::One, {2, 1}, ShotKind::Miss),
                   Shot(PlayerSlot::One, {3, 1}, ShotKind::Miss)};
    VisibleEvent turn;
    turn.type = BattleEventType::TurnStarted;
    turn.slot = PlayerSlot::Two;
    next.events.push_back(turn);
    // The snapshot already holds all three misses. Whatever the chart still hides below is held
    // back by the screen, not by the data.
    for (Coord c : {Coord{1, 1}, Coord{2, 1}, Coord{3, 1}}) next.target[size_t(c.y * 10 + c.x)] = int(Mark::Miss);
    scripted->Publish(next);
    // No frame runs between Publish and this call, so the plan has to be available as soon as
    // Changed has been raised.
    const auto plan = s.Schedule();
    auto at = [&](const std::string& what) {
        for (const auto& [t, w] : plan)
            if (w == what) return t;
        // A missing entry gives -1, which fails the comparisons below because the times they
        // expect are positive.
        return -1.0;
    };
    EXPECT_NEAR(at("launch C2"), 0.085, 1e-4);
    EXPECT_NEAR(at("launch D2"), 0.17, 1e-4);
    EXPECT_NEAR(at("impact B2"), 0.2, 1e-4);
    EXPECT_NEAR(at("impact C2"), 0.285, 1e-4);
    EXPECT_NEAR(at("impact D2"), 0.37, 1e-4);
    EXPECT_NEAR(at("banner OPPONENT'S TURN"), 0.45, 1e-4);
    // The charts keep their old look until each impact lands.
    EXPECT_EQ(s.ShownMark(false, {3, 1}), Mark::Unknown);
    // At 0.3 s the impacts at 0.2 and 0.285 are past and the one at 0.37 is still to come. The
    // second run goes beyond it.
    Run(0.3, 0.01);
    EXPECT_EQ(s.ShownMark(false, {1, 1}), Mark::Miss);
    EXPECT_EQ(s.ShownMark(false, {3, 1}), Mark::Unknown);
    Run(0.2, 0.01);
    EXPECT_EQ(s.ShownMark(false, {3, 1}), Mark::Miss);
}

// Shots flagged as coming from a card skip the usual 0.085 s stagger and land when the plane
// reaches their row: E1 is row 0 and E10 row 9. The reply is flagged as a counter instead and
// belongs to the other player, so it starts only after the strike.
TEST_F(BattleScreenTest, CounterShotsAndStrikesFollowTheirOwnClock) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    MatchSnapshot next = BattleSnapshot();
    VisibleEvent card;
    card.type = BattleEventType::CardPlayed;
    card.slot = PlayerSlot::One;
    card.card = CardId::Airstrike;
    card.coord = {4, 0};
    next.events.push_back(card);
    for (int y = 0; y < 10; ++y) next.events.push_back(Shot(PlayerSlot::One, {4, y}, ShotKind::Miss, false, true));
    next.events.push_back(Shot(PlayerSlot::Two, {0, 0}, ShotKind::Miss, true, false));  // a counter mine's reply
    scripted->Publish(next);
    const auto plan = s.Schedule();
    auto at = [&](const std::string& what) {
        for (const auto& [t, w] : plan)
            if (w == what) return t;
        return -1.0;
    };
    EXPECT_NEAR(at("impact E5"), BattleScreen::AirstrikeArrival(4, 10), 1e-4);
    EXPECT_NEAR(at("impact E1"), BattleScreen::AirstrikeArrival(0, 10), 1e-4);
    EXPECT_NEAR(at("strafe E10"), BattleScreen::AirstrikeArrival(9, 10), 1e-4);
    // The counter-shot waits for the whole fly-over (1.33 s) plus 0.08 s.
    EXPECT_NEAR(at("launch A1"), 1.33 + 0.08, 1e-4);
}

// The second shot sinks a two-cell ship, and the snapshot marks both cells as sunk from the start.
// Nothing may give that away early: neither the marks nor the outline of vessel 7 may show before
// the sinking shot lands at 0.285 s.
TEST_F(BattleScreenTest, SunkShipStaysHiddenUntilItsSinkingLands) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    MatchSnapshot next = BattleSnapshot();
    next.events = {Shot(PlayerSlot::One, {0, 0}, ShotKind::Hit), Shot(PlayerSlot::One, {1, 0}, ShotKind::Sunk)};
    next.target[0] = next.target[1] = int(Mark::Sunk);
    next.revealed.push_back({7, "patrol", {0, 0}, true, true, 2});
    next.enemyAlive = 5;
    scripted->Publish(next);
    EXPECT_FALSE(s.VesselShown(false, 7));
    EXPECT_EQ(s.ShownMark(false, {0, 0}), Mark::Unknown);
    Run(0.22, 0.01);  // the first shot has landed, the second not yet
    // Shows Hit although the snapshot says Sunk for this cell: between the impacts the mark
    // follows the shot that has landed, not the final state.
    EXPECT_EQ(s.ShownMark(false, {0, 0}), Mark::Hit);
    EXPECT_EQ(s.ShownMark(false, {1, 0}), Mark::Unknown);
    EXPECT_FALSE(s.VesselShown(false, 7));
    // This brings the clock to 0.37 s, past the second impact, which turns both cells to Sunk and
    // reveals the ship together.
    Run(0.15, 0.01);
    EXPECT_EQ(s.ShownMark(false, {0, 0}), Mark::Sunk);
    EXPECT_EQ(s.ShownMark(false, {1, 0}), Mark::Sunk);
    EXPECT_TRUE(s.VesselShown(false, 7));
}

// Each kind of mark gets a cell of its own: targets 0 to 2 are the first cells of the top row, and
// defences 11 and 12 are (1,1) and (2,1). An expected value can then be traced to a single input.
TEST_F(BattleScreenTest, PaintsMarksSmokeScansAndDefences) {
    MatchSnapshot snap = BattleSnapshot();
    snap.target[0] = int(Mark::Miss);
    snap.target[1] = int(Mark::Hit);
    snap.target[2] = int(Mark::Rock);
    snap.smoke = true;
    snap.smokeCorner = {5, 5};
    snap.scans.push_back({{2, 2}, 2, 3, false});
    snap.scans.push_back({{6, 0}, 3, 1, true});
    snap.defenses[11] = MatchSnapshot::DefenseShield;
    snap.defenses[12] = MatchSnapshot::DefenseMine;
    BattleScreen& s = OpenScripted(snap);
    const auto& E = s.Side(false);
    // The distance from one cell to the next in the chart's own units. The insets below are
    // fractions of it, so they hold at any chart size.
    const float step = E.Step(10);
    // Tile colours by mark; smoke pulls unknown tiles towards grey.
    EXPECT_NEAR(E.Tiles[0]->color.a, 0.63f, 1e-5);
    EXPECT_NEAR(E.Tiles[1]->color.r, 0.55f, 1e-5);
    EXPECT_NEAR(E.Tiles[3]->color.a, 0.14f, 1e-5);  // (3, 0): odd
    const Color smoked = E.Tiles[size_t(5 * 10 + 5)]->color;
    // The red channel goes 72 percent of the way from water to grey: 0.025 + 0.355 * 0.72 =
    // 0.2806.
    EXPECT_NEAR(smoked.r, 0.025f + (0.38f - 0.025f) * 0.72f, 1e-4);
    // Glyph insets: a miss ring 0.31 of a cell in from each side; a rock 0.09; a hit none.
    Node* miss = &E.Marks[0]->GetNode();
    EXPECT_TRUE(miss->ActiveSelf());
    EXPECT_NEAR(miss->anchoredPosition.x, 0.31f * step, 1e-3);
    // With an inset of 0.31 on both sides, 0.38 of the cell is left for the ring.
    EXPECT_NEAR(miss->sizeDelta.x, step - 0.62f * step, 1e-3);
    EXPECT_FALSE(E.Marks[1]->GetNode().ActiveSelf());
    // The rock is in column 2, so its left edge is at 2 + 0.09 = 2.09 cells.
    EXPECT_NEAR(E.Marks[2]->GetNode().anchoredPosition.x, 2 * step + 0.09f * step, 1e-3);
    // Scans: two areas, newest first, the scrambled one in coral with a question mark.
    int areas = 0;
    for (auto& c : E.Scans->Children()) areas += c->Name() == "Scanned area";
    EXPECT_EQ(areas, 2);
    bool question = false;
    E.Scans->ForEachDescendant([&](Node& n) {
        // The scrambled scan reports a count of 1, hence the text "1?"; the other scan has a count
        // of 3 and no question mark.
        if (auto* t = n.GetComponent<Text>()) question = question || t->GetText() == "1?";
    });
    EXPECT_TRUE(question);
    // Own defences: a shield on odd values, a mine on even ones.
    const auto& F = s.Side(true);
    EXPECT_TRUE(F.Defenses[11]->GetNode().ActiveSelf());
    EXPECT_TRUE(F.Defenses[12]->GetNode().ActiveSelf());
    EXPECT_FALSE(F.Defenses[13]->GetNode().ActiveSelf());
    EXPECT_NE(F.Defenses[11]->sprite, F.Defenses[12]->sprite);
    EXPECT_EQ(s.Notice(), "Smoke \xC2\xB7 marked coordinates are obscured.");
}

// Feeds the screen cards, scans, ships, marks, emotes and shots outside their ranges. The main
// demand is that it gets through the frames without crashing, so the calls to Run matter as much
// as the comparisons at the end.
TEST_F(BattleScreenTest, ValuesOutOfRangeAreIgnored) {
    MatchSnapshot snap = BattleSnapshot();
    snap.hand = {static_cast<CardId>(99), CardId::Radar};
    snap.scans.push_back({{40, -3}, 2, 1, false});
    snap.scans.push_back({{1, 1}, 50, 1, false});
    snap.ships.push_back({3, "no-such-ship", {2, 2}, true, false, 0});
    snap.ships.push_back({4, "patrol", {12, 40}, true, false, 0});
    snap.revealed.push_back({5, "cruiser", {-5, 2}, true, true, 4});
    snap.target[0] = 77;
    // The grid now has 3 entries where a board of ten has 100, so reading a later cell without
    // checking the length would run past its end.
    snap.defenses.resize(3);
    VisibleEvent emote;
    emote.type = BattleEventType::Emote;
    emote.slot = PlayerSlot::Two;
    emote.value = 1000;
    snap.events = {emote, Shot(PlayerSlot::Two, {99, 99}, ShotKind::Sunk)};
    BattleScreen& s = OpenScripted(snap);
    Run(1.0);
    // The grids shrink to 16 cells while the screen is already open with a board of ten, so the
    // index of a cell such as (3,3) changes from 33 to 15.
    MatchSnapshot wrongSize = BattleSnapshot(4);
    wrongSize.events = {Shot(PlayerSlot::One, {3, 3}, ShotKind::Hit)};
    scripted->Publish(wrongSize);
    Run(1.0);
    EXPECT_FALSE(s.VesselShown(true, 3));
    EXPECT_FALSE(s.VesselShown(true, 4));
}

// Three things have to hold together: the text is shortened, it fits its own box, and the box ends
// left of the button. Without the last two a shortened name could still run into LEAVE.
TEST_F(BattleScreenTest, ALongOpponentNameIsCutBeforeTheLeaveButton) {
    BattleScreen& s = OpenScripted(BattleSnapshot(), std::string(300, 'W'));
    Node* leave = Find(s, "LEAVE");
    Node* briefing = Find(s, "Battle briefing");
    ASSERT_TRUE(leave && briefing);
    const Text* names = nullptr;
    briefing->ForEachDescendant([&](Node& n) {
        if (auto* t = n.GetComponent<Text>(); t && t->GetText().find("VS") != std::string::npos) names = t;
    });
    ASSERT_NE(names, nullptr);
    // The size counts bytes. The name alone has 300, so a smaller total proves that part of it was
    // dropped.
    EXPECT_LT(names->GetText().size(), 300u);
    EXPECT_NE(names->GetText().find("\xE2\x80\xA6"), std::string::npos);  // an ellipsis ends it
    const Rect box = names->GetNode().ScreenRect();
    EXPECT_LE(names->PreferredWidth(), names->GetNode().Size().x);
    EXPECT_LT(box.x + box.w, leave->ScreenRect().x);
}

// The captains' line names the game's own captains in the player's language and shows a typed name as
// typed, even one that is a word of the table ("Gold"), still reordered right to left.
TEST_F(BattleScreenTest, TheCaptainsLineTranslatesOnlyTheGamesOwnNames) {
    // The game's own table (installed after the start-up's, which the screen would install on first use).
    KeelWrightApp::Initialize();
    Locale::Backend b;
    b.getPreference = [](std::string_view) { return std::optional<std::string>("he"); };
    // Saving does nothing here, so the language switches in this test are not written to the
    // preferences.
    b.setPreferenceAndSave = [](std::string_view, const std::string&) {};
    // Reads the real Hebrew table from the source tree, so a changed translation of these names
    // has to be changed in the cases below as well.
    b.readTable = [] {
        std::ifstream file(std::filesystem::path(KW_SOURCE_DIR) / "resources/KeelWright/Locales/Hebrew.txt");
        return std::optional<std::string>(std::string(std::istreambuf_iterator<char>(file), {}));
    };
    Locale::SetBackend(b);
    // Drops whatever table is loaded, so that the next lookup goes through the backend just
    // installed.
    Locale::Unload();
    Locale::SetLanguage(true);
    struct Case {
        const char* mine;
        const char* theirs;
        const char* logical;
    };
    // "Training Fleet" and "Captain" are the game's names and come out in Hebrew. "Gold" stays as
    // typed on either side of the line, and a name typed in Hebrew is left alone too.
    for (const Case& c : {Case{"Gold", "Training Fleet", "Gold   נגד   צי האימונים"},
                          Case{"Captain", "Gold", "קפטן   נגד   Gold"},
                          Case{"Captain", "דני", "קפטן   נגד   דני"}}) {
        SCOPED_TRACE(c.logical);
        // Set before the screen opens, so that the line is built with this name. Each round opens
        // a further screen, and the search below starts from that screen's own root.
        SaveService::Data().playerName = c.mine;
        BattleScreen& s = OpenScripted(BattleSnapshot(), c.theirs);
        const Text* names = nullptr;
        Find(s, "Battle briefing")->ForEachDescendant([&](Node& n) {
            // The label holds text already reordered for display, so the search word has to be
            // reordered in the same way or it would not be found.
            if (auto* t = n.GetComponent<Text>(); t && t->GetText().find(Locale::VisualLine("נגד")) != std::string::npos)
                names = t;
        });
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(names->GetText(), Locale::VisualLine(c.logical));
    }
    // The order matters: the language is switched back while the backend that saves nothing is
    // still in place, then the backend goes, and last the Hebrew table.
    Locale::SetLanguage(false);
    Locale::SetBackend({});
    Locale::Unload();
}

// The second emote follows at once and is dropped; after 1.7 s the next one gets through. The
// total of two shows that the dropped emote was not kept for later.
TEST_F(BattleScreenTest, EmotesAreRateLimitedAndCardsGreyOutAfterThree) {
    MatchSnapshot snap = BattleSnapshot();
    snap.hand = {CardId::Radar, CardId::Barrage};
    snap.energy = 10;
    // Three cards are played while 10 energy remain, so the disabled button below comes from the
    // number of cards.
    snap.cardsPlayed = 3;
    BattleScreen& s = OpenScripted(snap);
    s.SendEmote(1);
    s.SendEmote(2);
    ASSERT_EQ(scripted->acted.size(), 1u);
    Run(1.7);
    s.SendEmote(2);
    EXPECT_EQ(scripted->acted.size(), 2u);
    Node* radar = Find(s, "Radar");
    ASSERT_NE(radar, nullptr);
    EXPECT_FALSE(radar->GetComponent<Button>()->interactable);
}

// With no card chosen the aim follows the mouse over the enemy chart. Choosing Shield moves it to
// the player's own fleet, and the enemy chart must then show no reticle even under the pointer.
TEST_F(BattleScreenTest, AimFollowsTheChartTheCardTargets) {
    MatchSnapshot snap = BattleSnapshot();
    snap.hand = {CardId::Shield, CardId::Typhoon};
    snap.energy = 10;
    BattleScreen& s = OpenScripted(snap);
    auto& es = EventSystem::Current();
    es.PointerMove(-1, Cell(s, false, {4, 4}));
    Frames(1);
    EXPECT_TRUE(s.Side(false).Reticle->GetNode().ActiveSelf());
    s.ChooseCard(CardId::Shield);
    Frames(1);
    EXPECT_EQ(s.Notice(), "Tap an undamaged section on your fleet.");
    es.PointerMove(-1, Cell(s, false, {6, 6}));
    Frames(1);
    EXPECT_FALSE(s.Side(false).Reticle->GetNode().ActiveSelf());
    es.PointerMove(-1, Cell(s, true, {2, 2}));
    Frames(1);
    EXPECT_TRUE(s.Side(true).Reticle->GetNode().ActiveSelf());
    Click(Cell(s, true, {2, 2}));
    Frames(1);
    // Exactly one action may result from the click; a second entry would mean that the tap had
    // also been taken as a shot.
    ASSERT_EQ(scripted->acted.size(), 1u);
    EXPECT_EQ(scripted->acted[0].card, CardId::Shield);
    EXPECT_EQ(scripted->acted[0].target, (Coord{2, 2}));
    // A strike card lights its pattern on the enemy chart under the aim.
    scripted->Publish(snap);
    s.ChooseCard(CardId::Typhoon);
    es.PointerMove(-1, Cell(s, false, {5, 5}));
    Frames(1);
    int lit = 0;
    for (Image* a : s.Side(false).AimCells) lit += a->GetNode().ActiveSelf();
    // Compares the number of lit cells with the rule's own pattern, so a changed Typhoon pattern
    // needs no change here. The positions of the cells are not compared.
    EXPECT_EQ(lit, int(StrikePattern::Cells(CardId::Typhoon, {5, 5}, 10).size()));
}

TEST_F(BattleScreenTest, TurningTheDeviceMidBattleRebuildsTheLayout) {
    BattleScreen& s = OpenBot(GameMode::Classic);
    ASSERT_TRUE(Press(s, "AUTO-PLACE"));
    ASSERT_TRUE(Press(s, "DEPLOY FLEET"));
    Run(0.5);
    ASSERT_EQ(s.State().phase, MatchPhase::Battle);
    Screen::SetSize(1920, 1080);
    Frames(2);
    EXPECT_EQ(s.StageHeight(), 875);  // the side rail
    // The width follows from the height: 875 * 1920 / 1080 = 1555.6, rounded to 1556.
    EXPECT_EQ(s.StageWidth(), 1556);
    // Firing still works on the new charts.
    Run(3.0);
    // The computer may hold the turn at this moment; the firing check is then skipped rather than
    // failed.
    if (s.MyTurn()) {
        Click(Cell(s, false, {0, 0}));
        Frames(1);
        // Either answer proves that the click arrived: the shot is still being played out, or its
        // result is already on the board.
        EXPECT_TRUE(s.Locked() || s.State().TargetAt({0, 0}) != Mark::Unknown);
    }
    Screen::SetSize(540, 960);
    Run(2.0);
    EXPECT_EQ(s.StageWidth(), 960);
    EXPECT_GT(s.Side(false).Extent, s.Side(true).Extent);
}

// The first message is built from the player's own shot and says "You"; the second uses the
// opponent's name, which is "Rival" by default in OpenScripted. Index 33 is (3,3), shown as D4,
// and index 61 is (1,6), shown as B7.
TEST_F(BattleScreenTest, ShotMessagesSayWhoFired) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    MatchSnapshot mine = BattleSnapshot();
    mine.events = {Shot(PlayerSlot::One, {3, 3}, ShotKind::Miss)};
    mine.target[33] = int(Mark::Miss);
    scripted->Publish(mine);
    // Half a second covers the 0.2 s flight, so the shot has landed by the time the notice is
    // read.
    Run(0.5, 0.02);
    EXPECT_EQ(s.Notice(), "You: D4 miss");
    MatchSnapshot theirs = mine;
    theirs.current = PlayerSlot::Two;
    theirs.events = {Shot(PlayerSlot::Two, {1, 6}, ShotKind::Miss)};
    theirs.home[61] = int(Mark::Miss);
    scripted->Publish(theirs);
    Run(0.5, 0.02);
    EXPECT_EQ(s.Notice(), "Rival: B7 miss");

    // One pattern of the Hebrew table carries every such sentence; the name stays as it is.
    Locale::Backend b;
    b.getPreference = [](std::string_view) { return std::optional<std::string>("he"); };
    b.setPreferenceAndSave = [](std::string_view, const std::string&) {};
    b.readTable = [] {
        // The line starting with ~ is a pattern, with a tab before its replacement. The captured
        // parts are looked up one by one: "You" and "miss" have entries of their own, while D4 has
        // none and stays as it is.
        return std::optional<std::string>(
            "~^(.+): ([A-Z][0-9]{1,2}) (miss|hit|sunk|shield absorbed)$\t$1: $2 $3\n"
            "You\tאתה\nmiss\tהחטאה\nhit\tפגיעה\nsunk\tהוטבעה\nshield absorbed\tהמגן ספג\n");
    };
    Locale::SetBackend(b);
    Locale::Unload();
    Locale::SetLanguage(true);
    EXPECT_EQ(Locale::Translate("You: D4 miss"), "אתה: D4 החטאה");
    // Covers what the first sentence leaves out: a name without an entry, a row of two digits and
    // an outcome of two words.
    EXPECT_EQ(Locale::Translate("Salty Sam: J10 shield absorbed"), "Salty Sam: J10 המגן ספג");
    Locale::SetLanguage(false);
    Locale::SetBackend({});
    Locale::Unload();
}

// Repeats the check in portrait and in landscape on the same screen, because the banner and the
// charts are placed differently in the two layouts.
TEST_F(BattleScreenTest, TheTurnBannerLeavesTheCaptionsAndTheAimInSight) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    for (const auto& [w, h] : {std::pair{540, 960}, std::pair{1920, 1080}}) {
        Screen::SetSize(w, h);
        Frames(2);
        MatchSnapshot next = BattleSnapshot();
        VisibleEvent turn;
        turn.type = BattleEventType::TurnStarted;
        turn.slot = PlayerSlot::One;
        next.events = {turn};
        scripted->Publish(next);
        Frames(1);
        Node* banner = Find(s, "Turn banner");
        ASSERT_NE(banner, nullptr) << w << "x" << h;
        const Rect r = banner->ScreenRect();
        for (bool own : {false, true})
            for (const Text* t : {s.Side(own).Caption, s.Side(own).AimLabel}) {
                const Rect c = t->GetNode().ScreenRect();
                // An area of zero is allowed, so the banner may touch a caption but not cover part
                // of it.
                EXPECT_LE(r.Intersect(c).w * r.Intersect(c).h, 0.0f) << w << "x" << h << " " << t->GetText();
            }
        // Lets the banner run out, so that the next round finds its own and not one left from the
        // previous size.
        Run(1.5);
    }
}

// Sends an emote from each side at both screen shapes, since the sender decides where the bubble
// appears.
TEST_F(BattleScreenTest, EmoteBubblesLeaveTheChartsInSight) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    for (const auto& [w, h] : {std::pair{540, 960}, std::pair{1920, 1080}}) {
        Screen::SetSize(w, h);
        Frames(2);
        for (bool mine : {true, false}) {
            MatchSnapshot next = BattleSnapshot();
            VisibleEvent emote;
            emote.type = BattleEventType::Emote;
            emote.slot = mine ? PlayerSlot::One : PlayerSlot::Two;
            emote.value = 0;
            next.events = {emote};
            scripted->Publish(next);
            Frames(1);
            Node* bubble = Find(s, "Radio emote");
            ASSERT_NE(bubble, nullptr) << w << "x" << h;
            const Rect r = bubble->ScreenRect();
            for (bool own : {false, true}) {
                // The shell is the whole chart frame with its coordinate labels, so the bubble has
                // to stay off those too and not only off the cells.
                const Rect c = s.Side(own).Shell->ScreenRect();
                const Rect cut = r.Intersect(c);
                EXPECT_LE(cut.w * cut.h, 0.0f) << w << "x" << h << (mine ? " mine" : " theirs");
            }
            Run(2.5);
        }
    }
}

// The coordinates of both charts reach 4.5 : 1 against the pixels actually behind them, at phone
// sizes and in landscape: the frame is drawn again without the labels and the brightest pixel
// under each label is the one that counts.
TEST_F(BattleScreenTest, ChartCoordinatesReadAgainstWhatIsBehindThem) {
    BattleScreen& s = OpenScripted(BattleSnapshot());
    // The light label colour is taken from the theme, not measured. Against light text the
    // brightest background gives the lowest contrast, which is why the brightest pixel is sought.
    const double snow = Luminance(ScreenUI::Snow.r, ScreenUI::Snow.g, ScreenUI::Snow.b);
    for (const auto& [w, h] : {std::pair{1080, 1920}, std::pair{1080, 2400}, std::pair{720, 1280}, std::pair{1920, 1080}}) {
        Screen::SetSize(w, h);
        Frames(3);
        std::vector<Node*> labels;
        for (bool own : {false, true})
            for (const auto& child : s.Side(own).Shell->Children())
                if (const Text* t = child->GetComponent<Text>()) {
                    const std::string& v = t->GetText();
                    const bool letter = v.size() == 1 && v[0] >= 'A' && v[0] <= 'J';
                    // Row 10 needs two characters. The cast keeps isdigit defined for bytes above
                    // 127, which other texts in the shell may contain.
                    const bool number = !v.empty() && v.size() <= 2 && std::isdigit(static_cast<unsigned char>(v[0]));
                    if (letter || number) labels.push_back(child.get());
                }
        // Two charts with ten letters and ten numbers each make 40. The exact count keeps a label
        // that the filter missed from going unmeasured.
        ASSERT_EQ(labels.size(), 40u) << w << "x" << h;
        std::vector<uint8_t> with, without;
        ASSERT_TRUE(Engine::ReadFrame(with));
        for (Node* n : labels) n->SetActive(false);
        // Draws the same scene again without running a frame, so no animation moves on and the two
        // images differ only by the labels.
        Engine::Draw2D()->DrawFrame(Engine::Roots(), Engine::clearColor);
        ASSERT_TRUE(Engine::ReadFrame(without));
        // Made visible again before measuring, so that the next screen size starts with its labels
        // on.
        for (Node* n : labels) n->SetActive(true);
        double worst = 100;
        std::string worstLabel;
        for (Node* n : labels) {
            const Rect r = n->ScreenRect();
            // Rounds inwards and drops one more pixel on each side, so that neighbours sharing an
            // edge pixel do not count, then limits the area to the screen.
            const int x0 = std::max(0, int(std::ceil(r.x)) + 1), x1 = std::min(w, int(std::floor(r.XMax())) - 1);
            const int y0 = std::max(0, int(std::ceil(r.y)) + 1), y1 = std::min(h, int(std::floor(r.YMax())) - 1);
            double brightest = 0;
            bool drawn = false;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    // Four bytes for each pixel, in rows of w pixels from the top left.
                    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
                    brightest = std::max(brightest, Luminance(without[i] / 255.0, without[i + 1] / 255.0, without[i + 2] / 255.0));
                    drawn = drawn || with[i] != without[i];
                }
            // Also catches a label whose area is empty or off the screen: no pixel is compared,
            // drawn stays false, and the darkness assumed behind it cannot pass as good contrast.
            EXPECT_TRUE(drawn) << n->GetComponent<Text>()->GetText() << " is not drawn at " << w << "x" << h;
            // If the text had luminance 1, the brightest pixel could reach about 0.18: 1.05 /
            // 0.233 = 4.5.
            const double contrast = (snow + 0.05) / (brightest + 0.05);
            if (contrast < worst) {
                worst = contrast;
                worstLabel = n->GetComponent<Text>()->GetText();
            }
        }
        // Only the worst label of each size is reported, with its text, so a failure points to the
        // place to look at.
        EXPECT_GE(worst, 4.5) << w << "x" << h << ", label " << worstLabel;
    }
}

}  // namespace
}  // namespace keelwright
