/*
 * Checks the rules of a board: what may be placed, fired at, shielded, mined, repaired, scanned
 * and shifted, and what each act leaves behind. Tests that need a full fleet start from the fixed
 * layout that RowsBoard imports, so the literal cells in them hold only for that layout. The tests
 * share no state, but within a test the order of calls matters, because a shot, shield or mine
 * changes the answers that follow. Permission queries and the calls that act are checked side by
 * side, so the two have to agree.
 */
#include <gtest/gtest.h>

#include "../support/BattleFixture.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"

namespace keelwright {
namespace {

// The import is checked with EXPECT because an ASSERT macro returns without a value and so cannot
// be used in a function that returns a Board. A failed import marks the test as failed, but the
// test runs on.
Board RowsBoard() {
    Board board;
    EXPECT_TRUE(board.ImportLayout(testing::RowsLayout(), &FleetRules::Standard()));
    return board;
}

TEST(FleetRules, CatalogueAndFleets) {
    EXPECT_EQ(FleetRules::Standard().size(), 6u);
    EXPECT_EQ(FleetRules::TotalCells(FleetRules::Standard()), 23);
    EXPECT_EQ(FleetRules::TotalCells(FleetRules::Extended()), 25);
    EXPECT_EQ(FleetRules::Extended().back().id, "gunboat");
    // Lookup goes by id with exact case, and the display name is a separate field. The ASSERT
    // stops the test before a null result is dereferenced below.
    ASSERT_NE(FleetRules::Find("pirate"), nullptr);
    EXPECT_EQ(FleetRules::Find("pirate")->name, "Pirate Ship");
    EXPECT_EQ(FleetRules::Find("Pirate"), nullptr);
}

TEST(Board, EmptyBoardAndRocks) {
    Board board;
    // With no ships there is nothing left afloat, yet the board must not count as beaten before it
    // has a fleet.
    EXPECT_FALSE(board.AllSunk());
    // Rocks outside the grid are dropped and the rest keep their order: (-1,3) and (10,0) go,
    // (4,4) and (0,9) stay. That leaves 100 - 2 = 98 cells to fire at.
    board.SetRocks({{-1, 3}, {10, 0}, {4, 4}, {0, 9}});
    EXPECT_EQ(board.Rocks(), (std::vector<Coord>{{4, 4}, {0, 9}}));
    EXPECT_EQ(board.MarkAt({4, 4}), Mark::Rock);
    EXPECT_EQ(board.CopyMarks().At(4, 4), Mark::Rock);
    EXPECT_FALSE(board.CanFire({4, 4}));
    // Laid to the right from x = 2, the Cruiser would cover the rock at x = 4.
    EXPECT_FALSE(board.CanPlace(FleetRules::Cruiser, {2, 4}, true));
    EXPECT_EQ(board.FireableCells().size(), 98u);
    // Queries off the grid give a neutral answer instead of failing, so callers can probe
    // neighbouring cells without a bounds check.
    EXPECT_EQ(board.MarkAt({-1, 0}), Mark::Unknown);
    EXPECT_EQ(board.ShipAt({10, 10}), nullptr);
    EXPECT_EQ(board.MineAt({-5, 2}), MineKind::None);
}

TEST(Board, ShieldsBlockOnceAndSinkingMarksTheWholeShip) {
    Board board = RowsBoard();
    // Segments are indexed from the ship's origin: index 0 is (8,9) and index 1 is (9,9). The
    // pointer is read again after each shot to see the ship's own state change.
    const Ship* patrol = board.ShipAt({8, 9});
    ASSERT_TRUE(board.ApplyShield({8, 9}));
    EXPECT_FALSE(board.CanShield({8, 9}));

    // A blocked shot still reports the ship, but the segment is unhurt, the shield is spent and
    // the cell stays open, so a second shot at the same cell hits.
    ShotOutcome shot = board.Fire({8, 9});
    EXPECT_EQ(shot.kind, ShotKind::Blocked);
    EXPECT_EQ(shot.ship, patrol);
    EXPECT_FALSE(patrol->Hit[0]);
    EXPECT_FALSE(board.IsShielded({8, 9}));
    EXPECT_TRUE(board.CanFire({8, 9}));
    EXPECT_EQ(board.Fire({8, 9}).kind, ShotKind::Hit);
    EXPECT_EQ(board.MarkAt({8, 9}), Mark::Hit);

    // A piercing shot hits through a shield and still uses it up.
    ASSERT_TRUE(board.ApplyShield({9, 9}));
    shot = board.Fire({9, 9}, true);
    EXPECT_EQ(shot.kind, ShotKind::Sunk);
    EXPECT_FALSE(patrol->Shield[1]);
    // The last hit also turns the earlier Hit at (8,9) into Sunk, so marks have to be updated over
    // the whole ship and not just at the cell fired at.
    EXPECT_EQ(board.MarkAt({8, 9}), Mark::Sunk);
    EXPECT_EQ(board.MarkAt({9, 9}), Mark::Sunk);
    EXPECT_EQ(board.ShipsSunkCount(), 1);
    EXPECT_EQ(board.SunkDefs(), std::vector<ShipDef>{FleetRules::Patrol});
    // The fleet has 23 cells and the Patrol Boat took 2 of them with it.
    EXPECT_EQ(board.RemainingSegments(), 21);
    EXPECT_FALSE(board.CanRepair({9, 9}));  // sunk ships stay sunk
}

TEST(Board, MinesRepairsAndScans) {
    Board board = RowsBoard();
    ASSERT_TRUE(board.PlantMine({5, 5}, MineKind::Counter));
    EXPECT_FALSE(board.CanPlantMine({5, 5}));
    EXPECT_FALSE(board.CanPlantMine({0, 0}));  // ship
    // A mine lies in water, so the shot is a Miss that also carries the mine's kind. Firing uses
    // up both the mine and the cell: it can be neither shot at nor mined again.
    const ShotOutcome shot = board.Fire({5, 5});
    EXPECT_EQ(shot.kind, ShotKind::Miss);
    EXPECT_TRUE(shot.mineTriggered);
    EXPECT_EQ(shot.mine, MineKind::Counter);
    EXPECT_FALSE(board.HasMine({5, 5}));
    EXPECT_FALSE(board.CanFire({5, 5}));
    EXPECT_FALSE(board.CanPlantMine({5, 5}));  // shot at

    board.Fire({1, 2});
    ASSERT_TRUE(board.CanRepair({1, 2}));
    ASSERT_TRUE(board.Repair({1, 2}));
    EXPECT_EQ(board.MarkAt({1, 2}), Mark::Unknown);
    EXPECT_TRUE(board.CanFire({1, 2}));
    // The first repair removed the hit, so there is nothing left here to repair.
    EXPECT_FALSE(board.Repair({1, 2}));

    Coord corner;
    // A 3 x 3 square has to fit on the grid, so its corner can be at most 10 - 3 = 7 on either
    // axis. Aimed at (8,9) it is pushed back to (7,7) and covers both Patrol Boat cells.
    EXPECT_EQ(board.Scan({8, 9}, 3, corner), 2);  // the Patrol Boat in the square at (7,7)
    EXPECT_EQ(corner, Coord(7, 7));
    board.ApplyShield({0, 0});
    board.Fire({1, 0});
    EXPECT_EQ(board.Scan({0, 0}, 2, corner), 1);  // shields do not hide, hits do not count
}

TEST(Board, ShiftRules) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture and may change only
        // the board they are given.
        void (*prepare)(Board&);
        Coord ship;
        int dir;
        bool allowed;
    };
    // The ship at (0,6) lies along its row, so direction 2 moves it onto row 7, where the
    // obstacles are put. A blocked shot leaves neither damage nor a miss, which is why that ship
    // may still move.
    const Case cases[] = {
        {"open water below", [](Board&) {}, {0, 6}, 2, true},
        {"off the grid", [](Board&) {}, {0, 0}, 0, false},
        {"into another ship", [](Board& b) { b.RelocateShip(*b.ShipAt({8, 9}), {0, 7}, true); }, {0, 6}, 2, false},
        {"damaged ship", [](Board& b) { b.Fire({1, 6}); }, {0, 6}, 2, false},
        {"onto a miss", [](Board& b) { b.Fire({2, 7}); }, {0, 6}, 2, false},
        {"onto a mine", [](Board& b) { b.PlantMine({1, 7}, MineKind::Stun); }, {0, 6}, 2, false},
        {"onto a rock", [](Board& b) { b.SetRocks({{0, 7}}); }, {0, 6}, 2, false},
        {"onto a blocked cell", [](Board& b) { b.ApplyShield({2, 6}); b.Fire({2, 6}); }, {0, 6}, 1, true},
        {"bad direction", [](Board&) {}, {0, 6}, 4, false},
    };
    for (const Case& c : cases) {
        Board board = RowsBoard();
        c.prepare(board);
        Ship* ship = board.ShipAt(c.ship);
        EXPECT_EQ(board.CanShift(ship, c.dir), c.allowed) << c.name;
        if (!c.allowed) continue;
        // Copied before the move, because Shift changes the ship's Origin in place.
        const Coord origin = ship->Origin;
        ASSERT_TRUE(board.Shift(*ship, c.dir)) << c.name;
        EXPECT_EQ(ship->Origin, origin + Coord::Dirs4[static_cast<size_t>(c.dir)]);
        EXPECT_EQ(board.ShipAt(origin + Coord::Dirs4[static_cast<size_t>(c.dir)]), ship);
        EXPECT_NE(board.ShipAt(origin), ship) << c.name;
    }
    EXPECT_FALSE(RowsBoard().CanShift(nullptr, 0));
}

TEST(Board, LayoutsImportExportAndRefusals) {
    Board board = RowsBoard();
    const FleetLayout exported = board.ExportLayout();
    EXPECT_EQ(exported, testing::RowsLayout());

    // Still six ships, so a check of the count alone would accept it; the ids have to match the
    // expected fleet too.
    FleetLayout twoDreadnoughts = exported;
    twoDreadnoughts.ships[5] = {"dreadnought", 0, 9, true};
    struct Case {
        const char* name;
        FleetLayout layout;
        bool ok;
    };
    FleetLayout overlap = exported;
    overlap.ships[1].y = 0;
    FleetLayout unknown = exported;
    unknown.ships[0].defId = "galleon";
    FleetLayout shortFleet = exported;
    shortFleet.ships.pop_back();
    FleetLayout offGrid = exported;
    offGrid.ships[5].x = 9;
    const Case cases[] = {{"the fleet", exported, true},          {"duplicate", twoDreadnoughts, false},
                          {"overlap", overlap, false},            {"unknown id", unknown, false},
                          {"missing ship", shortFleet, false},    {"off the grid", offGrid, false}};
    for (const Case& c : cases) {
        Board target;
        EXPECT_EQ(target.ImportLayout(c.layout, &FleetRules::Standard()), c.ok) << c.name;
        EXPECT_EQ(target.Ships().empty(), !c.ok) << c.name;
    }
    Board free;
    EXPECT_TRUE(free.ImportLayout(shortFleet));  // no expected fleet: any legal layout
    // The five ships imported just above are gone after this refusal, so a null layout empties the
    // board instead of leaving the old fleet in place.
    EXPECT_FALSE(free.ImportLayout(nullptr));
    EXPECT_TRUE(free.Ships().empty());
    // Fixes the field names and their order as text, which a comparison of parsed values would not
    // notice.
    EXPECT_EQ(Json(exported)["ships"][0].dump(), R"({"defId":"dreadnought","x":0,"y":0,"horizontal":true})");
}

TEST(Board, RandomFleetsAreReproducibleAndSpread) {
    Board a, b;
    // Two generators with the same seed must yield the same fleet, so placement may draw on no
    // other source of chance.
    Rng ra(99), rb(99);
    ASSERT_TRUE(a.RandomizeFleet(FleetRules::Standard(), ra));
    ASSERT_TRUE(b.RandomizeFleet(FleetRules::Standard(), rb));
    EXPECT_EQ(a.ExportLayout(), b.ExportLayout());
    EXPECT_TRUE(a.IsFleetComplete(FleetRules::Standard()));
    // Spread preferred: no two ships touch, diagonals included.
    for (const auto& ship : a.Ships())
        for (Coord c : ship->Cells())
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Neighbours off the grid come back as null, so ships at the edge need no
                    // special case.
                    const Ship* other = a.ShipAt(c + Coord{dx, dy});
                    EXPECT_TRUE(!other || other == ship.get());
                }

    Board small(5);
    Rng rng(1);
    // The Dreadnought is longer than the five-cell side. The call has to give up and leave no ship
    // behind.
    EXPECT_FALSE(small.RandomizeFleet({FleetRules::Dreadnought}, rng));
    EXPECT_TRUE(small.Ships().empty());
}

TEST(Board, ReinforcementSitesAvoidShotAndMinedWater) {
    Board board(4);
    board.PlaceShip(FleetRules::Patrol, {0, 0}, true);
    board.Fire({3, 0});
    board.PlantMine({0, 3}, MineKind::Stun);
    const auto sites = board.ReinforcementSites(FleetRules::Pirate);
    for (const ShipPlacement& site : sites) {
        const Coord step = site.horizontal ? Coord{1, 0} : Coord{0, 1};
        for (int i = 0; i < 3; ++i) {
            const Coord c = Coord{site.x, site.y} + Coord{step.x * i, step.y * i};
            EXPECT_TRUE(board.InBounds(c) && !board.ShipAt(c) && c != Coord(3, 0) && c != Coord(0, 3));
        }
    }
    // The loop above would pass on an empty list, so the list is checked here. The first site
    // shows the order: row 0 is tried first, where x = 0 and 1 hold the Patrol Boat and a
    // horizontal run from x = 2 leaves the grid, so the vertical run from (2,0) wins.
    ASSERT_FALSE(sites.empty());
    EXPECT_EQ(sites.front(), (ShipPlacement{"pirate", 2, 0, false}));
}

TEST(Board, CopiesAreIndependentDrafts) {
    Board board = RowsBoard();
    Board draft = board;
    draft.Fire({0, 0});
    Ship* moved = draft.ShipAt({0, 6});
    ASSERT_TRUE(draft.Shift(*moved, 2));
    EXPECT_EQ(board.MarkAt({0, 0}), Mark::Unknown);
    EXPECT_EQ(board.ShipAt({0, 6})->Origin, Coord(0, 6));
    // The draft must own separate ship objects; a copy that shared them would move the original's
    // ship as well.
    EXPECT_NE(draft.ShipAt({0, 7}), board.ShipAt({0, 6}));
    EXPECT_FALSE(board.Shift(*moved, 2));  // a ship of another board
}

}  // namespace
}  // namespace keelwright
