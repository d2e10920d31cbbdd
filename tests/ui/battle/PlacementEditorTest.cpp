/*
 * Drives a PlacementEditor through manual placing, dragging, turning and automatic placing, and
 * checks its answers without any screen. SetUp resets the editor before each test, so no ship
 * carries over from one test to the next. Where a test places ships by hand, it relies on Place
 * moving the selection on to the next one, so the order of the calls decides which ship lands
 * where.
 */
#include <gtest/gtest.h>

#include "gameplay/FleetRules.h"
#include "ui/battle/PlacementEditor.h"

namespace keelwright {
namespace {

class PlacementEditorTest : public ::testing::Test {
protected:
    void SetUp() override { editor.Reset(10, {{9, 9}}, FleetRules::Standard(), 7); }
    PlacementEditor editor;
};

TEST_F(PlacementEditorTest, PlacingSelectsTheNextDockShip) {
    const auto& fleet = FleetRules::Standard();
    ASSERT_TRUE(editor.Selected());
    EXPECT_EQ(editor.Selected()->id, fleet[0].id);
    EXPECT_TRUE(editor.Place({0, 0}));
    ASSERT_NE(editor.Placed(fleet[0].id), nullptr);
    ASSERT_TRUE(editor.Selected());
    EXPECT_EQ(editor.Selected()->id, fleet[1].id);
    // Overlapping the first ship is refused and keeps the selection.
    EXPECT_FALSE(editor.Place({0, 0}));
    EXPECT_EQ(editor.Selected()->id, fleet[1].id);
    EXPECT_FALSE(editor.Complete());
}

TEST_F(PlacementEditorTest, AGrabbedShipStaysOnTheBoard) {
    const ShipDef& big = FleetRules::Standard()[0];
    editor.Select(&big, nullptr);
    editor.BeginDrag(3, big.size - 1);  // held by its last segment
    EXPECT_TRUE(editor.Dragging());
    EXPECT_TRUE(editor.DraggedBy(3));
    EXPECT_EQ(editor.Origin({0, 4}), (Coord{0, 4}));  // clamped to the left edge
    // The origin lies big.size - 1 cells left of the held segment: a ship of size 5 held at x 9
    // starts at 9 - 4 = 5. At x 0 the same sum gives -4, hence the clamp above.
    EXPECT_EQ(editor.Origin({9, 4}), (Coord{9 - (big.size - 1), 4}));
    EXPECT_EQ(editor.Origin({10, 4}), Coord::Invalid);
    editor.SetHover({2, 2});
    editor.CancelDrag();
    EXPECT_FALSE(editor.Dragging());
    EXPECT_EQ(editor.Hover(), Coord::Invalid);
}

TEST_F(PlacementEditorTest, APlacedShipTurnsOnlyWhereItFits) {
    const ShipDef& first = FleetRules::Standard()[0];
    ASSERT_TRUE(editor.Place({0, 0}));
    ASSERT_TRUE(editor.Place({0, 1}));  // the second ship right under the first
    const Ship* ship = editor.Placed(first.id);
    // Passing the placed ship makes Rotate answer for the one on the board, whose neighbours
    // count.
    editor.Select(&first, ship);
    EXPECT_EQ(editor.Rotate(), PlacementEditor::Turn::Blocked);  // turning down would cross the second
    EXPECT_TRUE(editor.Horizontal());
    EXPECT_EQ(editor.RotateText(), "ROTATE  H");
    editor.Select(nullptr, nullptr);
    EXPECT_EQ(editor.Rotate(), PlacementEditor::Turn::Ignored);
    editor.Select(&FleetRules::Standard()[2], nullptr);
    EXPECT_EQ(editor.Rotate(), PlacementEditor::Turn::Turned);
    EXPECT_EQ(editor.RotateText(), "ROTATE  V");
}

TEST_F(PlacementEditorTest, AutoPlaceCompletesTheFleetAroundTheRocks) {
    EXPECT_TRUE(editor.AutoPlace());
    EXPECT_TRUE(editor.Complete());
    EXPECT_FALSE(editor.Selected());
    EXPECT_EQ(editor.Draft().ShipAt({9, 9}), nullptr);
}

}  // namespace
}  // namespace keelwright
