/*
 * Plays cards through BattleEngine::Apply and judges them by the returned result, the event
 * history and the boards. StartedBattle gives a running battle with slot One to move and 20
 * energy. Situations are built by calling Fire or ApplyShield on a board directly, which marks
 * cells without adding events, spending energy or ending the turn, so counts over the history
 * cover only what the engine itself did. Many coordinates depend on the fixture's fleet layout,
 * such as the Cruiser on (0,4) to (3,4) and the Patrol Boat on (8,9) and (9,9).
 */
#include <gtest/gtest.h>

#include "../support/BattleFixture.h"
#include "cards/CardEffects.h"
#include "cards/StrikePattern.h"

namespace keelwright {
namespace {

using namespace testing;
using enum CardId;
using S = PlayerSlot;

TEST(CardEffects, RegistryServesEveryCard) {
    EXPECT_EQ(CardEffects::Registry().size(), 22u);
    // Asks each effect for its own id, so an effect registered under another card's id fails here.
    for (const CardRule& rule : CardRules::All()) EXPECT_EQ(CardEffects::Get(rule.id).Id(), rule.id);
}

TEST(StrikePattern, EdgesAndCorners) {
    struct Case {
        CardId card;
        Coord target;
        std::vector<Coord> cells;
    };
    // The vectors are compared in order, so the firing sequence is pinned too. Typhoon takes the
    // centre, then y-1, x+1, y+1 and x-1; ChainLightning takes the centre and the four diagonals.
    // Both drop cells beyond the edge, which leaves Typhoon three cells in a corner. BurnOcean is
    // a 2x2 block with the target at its top left, and it slides inward instead of shrinking:
    // (9,9) starts at (8,8) and keeps four cells. A target off the board, or a card without a
    // pattern such as Torpedo, gives an empty list.
    const Case cases[] = {
        {Typhoon, {4, 4}, {{4, 4}, {4, 3}, {5, 4}, {4, 5}, {3, 4}}},
        {Typhoon, {0, 0}, {{0, 0}, {1, 0}, {0, 1}}},
        {Typhoon, {9, 9}, {{9, 9}, {9, 8}, {8, 9}}},
        {ChainLightning, {4, 4}, {{4, 4}, {3, 3}, {5, 3}, {5, 5}, {3, 5}}},
        {ChainLightning, {0, 0}, {{0, 0}, {1, 1}}},
        {ChainLightning, {9, 0}, {{9, 0}, {8, 1}}},
        {BurnOcean, {9, 9}, {{8, 8}, {9, 8}, {8, 9}, {9, 9}}},
        {BurnOcean, {0, 3}, {{0, 3}, {1, 3}, {0, 4}, {1, 4}}},
        {Airstrike, {3, 7}, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}}},
        {Broadside, {7, 2}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}}},
        {Typhoon, {10, 0}, {}},
        {Airstrike, {-1, -1}, {}},
        {Torpedo, {4, 4}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrikePattern::Cells(c.card, c.target, 10), c.cells)
            << EnumText(c.card) << " at " << c.target.ToString();
    for (const CardRule& rule : CardRules::All()) {
        const bool cinematic = rule.id == Airstrike || rule.id == BurnOcean || rule.id == Typhoon ||
                               rule.id == Broadside || rule.id == ChainLightning;
        EXPECT_EQ(StrikePattern::IsCinematic(rule.id), cinematic) << EnumText(rule.id);
    }
}

// Each card's refusal, played by slot One in a situation its effect rejects.
TEST(CardEffects, EveryValidateRefusalMessage) {
    // The prepare step is a plain function pointer, so the lambdas below must not capture
    // anything. The arg field matters for TacticalShift, where it is the direction of the move.
    struct Case {
        CardId card;
        Coord target;
        int32_t arg;
        void (*prepare)(BattleEngine&);
        const char* message;
    };
    const auto none = [](BattleEngine&) {};
    // Every enemy cell shot at (the enemy fleet stays afloat through one shielded segment).
    const auto enemyShotOut = [](BattleEngine& e) {
        Board& enemy = e.Get(S::Two).Board;
        for (Coord c : e.AllCells()) enemy.Fire(c);
    };
    // Hits only ship cells and leaves the water unmarked, so PoseidonWrath must refuse for want of
    // ships, not for want of open cells. Because the board is hit directly, the match is not
    // declared over and the card's own message can still appear.
    const auto enemySunk = [](BattleEngine& e) {
        for (const auto& ship : e.Get(S::Two).Board.Ships())
            for (Coord c : ship->Cells()) e.Get(S::Two).Board.Fire(c);
    };
    // The set-ups leave exactly one reason to refuse. Torpedo covers three cells in a row around
    // its target, so (1,5) needs x 0 to 2 marked, while at (-2,3) all three lie off the board.
    // ChainLightning at (0,9) is clipped to two cells, hence two shots. Repair on (8,9) fails
    // because both Patrol Boat cells are hit and the ship is sunk. Jammer and Smoke look at flags
    // kept on the opponent's side, so those are set on slot Two.
    const Case cases[] = {
        {Radar, {10, 2}, 0, none, "Pick a zone on the enemy waters"},
        {Sonar, {-1, 0}, 0, none, "Pick a zone on the enemy waters"},
        {Barrage, {}, 0, enemyShotOut, "No targets left"},
        {Torpedo, {-2, 3}, 0, none, "Pick a lane with open water"},
        {Torpedo, {1, 5}, 0, [](BattleEngine& e) { for (int x = 0; x < 3; ++x) e.Get(S::Two).Board.Fire({x, 5}); },
         "Pick a lane with open water"},
        {TacticalShift, {5, 5}, 2, none, "Select one of your ships"},
        {TacticalShift, {0, 6}, 2, [](BattleEngine& e) { e.Get(S::One).Board.Fire({1, 6}); }, "Damaged ships cannot shift"},
        {TacticalShift, {0, 4}, 3, none, "Path is blocked"},
        {Jammer, {}, 0, [](BattleEngine& e) { e.Get(S::Two).JamNextShot = true; }, "Enemy is already jammed"},
        {Smoke, {}, 0, [](BattleEngine& e) { e.Get(S::Two).SmokeTurns = 1; }, "Smoke already deployed"},
        {Shield, {5, 5}, 0, none, "Pick an undamaged, unshielded ship tile"},
        {Shield, {0, 0}, 0, [](BattleEngine& e) { e.Get(S::One).Board.ApplyShield({0, 0}); },
         "Pick an undamaged, unshielded ship tile"},
        {Repair, {0, 0}, 0, none, "Pick a damaged tile on a ship that is still afloat"},
        {Repair, {8, 9}, 0, [](BattleEngine& e) { e.Get(S::One).Board.Fire({8, 9}), e.Get(S::One).Board.Fire({9, 9}); },
         "Pick a damaged tile on a ship that is still afloat"},
        {SeaMine, {0, 0}, 0, none, "Pick an empty, un-shot tile of your own waters"},
        {DepthMine, {5, 5}, 0, [](BattleEngine& e) { e.Get(S::One).Board.Fire({5, 5}); },
         "Pick an empty, un-shot tile of your own waters"},
        {Airstrike, {9, 0}, 0, [](BattleEngine& e) { for (int y = 0; y < 10; ++y) e.Get(S::Two).Board.Fire({9, y}); },
         "Choose an area with unmarked targets."},
        {BurnOcean, {5, 5}, 0, [](BattleEngine& e) {
             // Reuses the pattern itself, so the marked cells stay in step with what the card
             // would strike.
             for (Coord c : StrikePattern::Cells(BurnOcean, {5, 5}, 10)) e.Get(S::Two).Board.Fire(c);
         }, "Choose an area with unmarked targets."},
        {Typhoon, {12, 12}, 0, none, "Choose an area with unmarked targets."},
        {Broadside, {0, 3}, 0, [](BattleEngine& e) { for (int x = 0; x < 10; ++x) e.Get(S::Two).Board.Fire({x, 3}); },
         "Choose an area with unmarked targets."},
        {ChainLightning, {0, 9}, 0, [](BattleEngine& e) { e.Get(S::Two).Board.Fire({0, 9}), e.Get(S::Two).Board.Fire({1, 8}); },
         "Choose an area with unmarked targets."},
        {PatchCrew, {0, 0}, 0, none, "Select a burning tile on one of your ships."},
        {Armageddon, {}, 0, enemyShotOut, "No targets left"},
        {PoseidonHeal, {}, 0, none, "No damaged surviving ships to repair."},
        {PoseidonWrath, {}, 0, enemySunk, "No targets left"},
        {PirateShip, {}, 0, [](BattleEngine& e) { e.Get(S::One).PirateDeployed = true; }, "Your pirate ship has already sailed."},
        {PirateShip, {}, 0, [](BattleEngine& e) {
             Board& own = e.Get(S::One).Board;
             // Marks all of slot One's empty water and leaves the ships untouched, so no un-shot
             // cells remain for the pirate ship.
             for (Coord c : e.AllCells()) if (!own.ShipAt(c)) own.Fire(c);
         }, "No room for a pirate ship."},
        {Ironclad, {5, 5}, 0, none, "Select a ship with space for armor."},
        {Ironclad, {8, 9}, 0, [](BattleEngine& e) { e.Get(S::One).Board.ApplyShield({8, 9}), e.Get(S::One).Board.Fire({9, 9}); },
         "Select a ship with space for armor."},
    };
    for (const Case& c : cases) {
        auto engine = StartedBattle(CardConfig());
        c.prepare(*engine);
        // Taken after prepare and before the play, so the comparison covers the refused card
        // alone: a refusal must add no event and cost no energy.
        const size_t events = engine->History().size();
        const ActionResult result = engine->Apply(BattleAction::Play(S::One, c.card, c.target, c.arg));
        EXPECT_EQ(result.error, c.message) << EnumText(c.card);
        EXPECT_EQ(engine->History().size(), events) << EnumText(c.card);
        EXPECT_EQ(engine->Get(S::One).Energy, 20) << EnumText(c.card);
    }
}

TEST(CardEffects, ScansClampAndSmokeBlursWithoutGoingNegative) {
    auto engine = StartedBattle(CardConfig());
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, Radar, {9, 9})).ok);
    const BattleEvent& scan = engine->History().back();
    EXPECT_EQ(scan.type, BattleEventType::ScanResult);
    // Radar covers 2x2 cells, so a corner at (9,9) is pulled back to (8,8) to keep the whole zone
    // on the board.
    EXPECT_EQ(scan.coord, Coord(8, 8));
    EXPECT_EQ(scan.value, 2);
    EXPECT_EQ(scan.value2, 2);  // the Patrol Boat at I10-J10
    EXPECT_FALSE(scan.flag);
    ASSERT_EQ(engine->Get(S::One).Scans.size(), 1u);
    EXPECT_EQ(engine->Get(S::One).Scans[0].topLeft, Coord(8, 8));

    // The Sonar zone from (7,5) to (9,7) holds no ship segment, so the true count is 0. A blurred
    // reading may then be 0 or 1 but not -1. Thirty seeds are tried because a single one could
    // happen to read 0 and prove no blur at all.
    bool sawOne = false;
    for (int32_t seed = 1; seed <= 30; ++seed) {
        auto smoked = StartedBattle(CardConfig(seed));
        // Smoke is active on the player who scans, because it spoils that player's own readings.
        smoked->Get(S::One).SmokeActive = true;
        ASSERT_TRUE(smoked->Apply(BattleAction::Play(S::One, Sonar, {7, 5})).ok);  // open water only
        const BattleEvent& blurred = smoked->History().back();
        EXPECT_TRUE(blurred.flag);
        EXPECT_TRUE(blurred.value2 == 0 || blurred.value2 == 1) << blurred.value2;
        sawOne |= blurred.value2 == 1;
        EXPECT_TRUE(smoked->Get(S::One).Scans.back().scrambled);
    }
    EXPECT_TRUE(sawOne);
}

TEST(CardEffects, TorpedoAtTheEdgeAndStrikesSkipMarkedCells) {
    auto engine = StartedBattle(CardConfig());
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, Torpedo, {0, 5})).ok);
    std::vector<Coord> fired;
    for (const BattleEvent& e : engine->History())
        if (e.type == BattleEventType::ShotFired) fired.push_back(e.coord);
    // The lane would run from x -1 to 1; the cell outside the board is dropped, not moved inward,
    // so two shots remain.
    EXPECT_EQ(fired, (std::vector<Coord>{{0, 5}, {1, 5}}));
    for (const BattleEvent& e : engine->History())
        if (e.type == BattleEventType::ShotFired) {
            EXPECT_TRUE(e.flag2 && !e.flag);
        }
    EXPECT_EQ(engine->Current(), S::Two);  // Torpedo ends the turn

    // A Blocked cell still counts as open; marked cells are skipped.
    Board& enemy = engine->Get(S::One).Board;
    // It is now slot Two's turn, so the board under attack is slot One's. The shield has to go on
    // before the shot for (1,4) to end up Blocked rather than Hit. The other three cells of the
    // BurnOcean block at (0,4) are marked, which leaves (1,4) as the one cell to fire at.
    enemy.ApplyShield({1, 4});
    enemy.Fire({1, 4});
    enemy.Fire({0, 4});
    enemy.Fire({0, 5});
    enemy.Fire({1, 5});
    // Remembers where the history stands, so the Torpedo's shots are not counted with BurnOcean's.
    const size_t from = engine->History().size();
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::Two, BurnOcean, {0, 4})).ok);
    EXPECT_EQ(CountSince(*engine, from, BattleEventType::ShotFired), 1);
    EXPECT_EQ(enemy.MarkAt({1, 4}), Mark::Hit);
}

TEST(CardEffects, BarrageStopsWhenTheLastShipSinks) {
    // Three open cells remain, one of them the last segment afloat: a Barrage that finds it first stops.
    int sank = 0;
    // Tries seeds until one Barrage finds (9,9) with its first shot; the other two open cells are
    // water. Longer runs that end the battle prove little about stopping early, so they do not
    // count towards sank.
    for (int32_t seed = 1; seed <= 20 && sank == 0; ++seed) {
        auto battle = StartedBattle(CardConfig(seed));
        Board& board = battle->Get(S::Two).Board;
        for (Coord c : battle->AllCells())
            if (c != Coord(9, 9) && c != Coord(5, 5) && c != Coord(6, 6)) board.Fire(c);
        ASSERT_TRUE(battle->Apply(BattleAction::Play(S::One, Barrage, {})).ok);
        const int shots = CountSince(*battle, 0, BattleEventType::ShotFired);
        if (battle->Phase() != MatchPhase::Over) {
            EXPECT_EQ(shots, 3);
            continue;
        }
        // The battle ended on the shot that found (9, 9); nothing was fired after it.
        EXPECT_EQ(battle->History().back().type, BattleEventType::GameOver);
        EXPECT_LE(shots, 3);
        if (shots == 1) ++sank;
    }
    EXPECT_EQ(sank, 1);
}

TEST(CardEffects, PoseidonsWrathSinksThroughShields) {
    auto engine = StartedBattle(CardConfig());
    Board& enemy = engine->Get(S::Two).Board;
    // Leave one ship afloat, every intact segment shielded.
    for (const auto& ship : enemy.Ships()) {
        if (ship->Def.id == "cruiser") {
            // This hit must come before the shields, since a shielded segment would only block the
            // shot. It leaves the Cruiser with one hit and three intact segments.
            enemy.Fire({1, 4});
            for (Coord c : ship->Cells()) enemy.ApplyShield(c);
            continue;
        }
        for (Coord c : ship->Cells()) enemy.Fire(c);
    }
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, PoseidonWrath, {})).ok);
    const Ship* cruiser = enemy.ShipAt({0, 4});
    EXPECT_TRUE(cruiser->IsSunk());
    // Four segments less the one already hit make three shots, one for each shielded segment,
    // where an ordinary shot would have been blocked first.
    EXPECT_EQ(CountSince(*engine, 0, BattleEventType::ShotFired), 3);  // the hit segment is skipped
    EXPECT_EQ(engine->Winner(), S::One);
    for (bool shield : cruiser->Shield) EXPECT_FALSE(shield);
}

TEST(CardEffects, PirateReinforcementSailsOnceFullyShielded) {
    auto engine = StartedBattle(CardConfig());
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, PirateShip, {})).ok);
    const BattleEvent& event = engine->History().back();
    ASSERT_EQ(event.type, BattleEventType::Reinforcement);
    ASSERT_NE(event.ship, nullptr);
    EXPECT_EQ(event.ship->Def.id, "pirate");
    EXPECT_EQ(event.coord, event.ship->Origin);
    for (bool shield : event.ship->Shield) EXPECT_TRUE(shield);
    // The shields arrive as part of the Reinforcement event, so anything that follows events must
    // not wait for separate ShieldApplied ones.
    EXPECT_EQ(CountSince(*engine, 0, BattleEventType::ShieldApplied), 0);
    EXPECT_TRUE(engine->Get(S::One).PirateDeployed);
    EXPECT_EQ(engine->Get(S::One).Board.Ships().size(), 7u);
    // The first play cost 14 of 20, and the 6 left could not pay for a second. Refilling makes the
    // earlier deployment the reason for the refusal.
    engine->Get(S::One).Energy = 20;
    EXPECT_EQ(engine->Apply(BattleAction::Play(S::One, PirateShip, {})).error, "Your pirate ship has already sailed.");
    EXPECT_EQ(engine->Current(), S::One);  // the card does not end the turn

    // Every segment takes two shots.
    const Coord first = event.ship->Origin;
    PassTurn(*engine);
    ASSERT_TRUE(engine->Apply(BattleAction::Fire(S::Two, first)).ok);
    EXPECT_EQ(engine->Get(S::One).Board.MarkAt(first), Mark::Blocked);
    // The blocked shot has handed the turn to slot One, so a single pass brings slot Two back to
    // fire at the same cell.
    PassTurn(*engine);
    ASSERT_TRUE(engine->Apply(BattleAction::Fire(S::Two, first)).ok);
    EXPECT_EQ(engine->Get(S::One).Board.MarkAt(first), Mark::Hit);
}

TEST(CardEffects, RepairsAndArmor) {
    auto engine = StartedBattle(CardConfig());
    Board& own = engine->Get(S::One).Board;
    for (int x = 0; x < 3; ++x) own.Fire({x, 4});  // three hits on the Cruiser
    // PatchCrew mends two segments: first the target (2,4), then the earliest hit left, (0,4).
    // Only (1,4) stays damaged.
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, PatchCrew, {2, 4})).ok);
    const Ship* cruiser = own.ShipAt({0, 4});
    EXPECT_EQ(cruiser->HitCount(), 1);
    EXPECT_TRUE(cruiser->Hit[1]);  // the target, then the first hit segment in order
    EXPECT_EQ(CountSince(*engine, 0, BattleEventType::ShipRepaired), 2);
    // The repair event carries no ship while the Cruiser still has a hit; the Repair below clears
    // the last one and its event names the ship.
    EXPECT_EQ(engine->History().back().ship, nullptr);

    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, Repair, {1, 4})).ok);
    EXPECT_EQ(engine->History().back().ship, cruiser);
    EXPECT_FALSE(cruiser->HasDamage());

    // Ironclad shields exactly the free segments.
    own.ApplyShield({8, 9});
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, Ironclad, {8, 9})).ok);
    EXPECT_EQ(engine->History().back().type, BattleEventType::ShieldApplied);
    EXPECT_EQ(engine->History().back().coord, Coord(9, 9));
    // CardPlayed directly before the last event shows that a single shield was applied, to (9,9),
    // because (8,9) already had one.
    EXPECT_EQ(engine->History()[engine->History().size() - 2].type, BattleEventType::CardPlayed);

    PassTurn(*engine);
    own.Fire({0, 0});
    own.Fire({3, 8});  // open water
    own.Fire({0, 2});
    own.Fire({1, 2});
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::Two, Shield, {3, 2})).ok);
    PassTurn(*engine);
    engine->Get(S::One).Energy = 20;
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, PoseidonHeal, {})).ok);
    // Looks at the last four events, so a fourth repair, say for the water shot at (3,8), would
    // also be noticed. The three repairs are (0,0), (0,2) and (1,2).
    EXPECT_EQ(CountSince(*engine, engine->History().size() - 4, BattleEventType::ShipRepaired), 3);
    // With all damage mended, 23 is the segment count of the complete fleet.
    EXPECT_EQ(own.RemainingSegments(), 23);
}

TEST(CardEffects, MinesShiftAndTricks) {
    auto engine = StartedBattle(CardConfig());
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, SeaMine, {5, 5})).ok);
    EXPECT_EQ(engine->History().back().value, static_cast<int32_t>(MineKind::Stun));
    EXPECT_EQ(engine->Get(S::One).Board.MineAt({5, 5}), MineKind::Stun);
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, TacticalShift, {1, 6}, 2)).ok);
    const BattleEvent& shifted = engine->History().back();
    EXPECT_EQ(shifted.type, BattleEventType::ShipShifted);
    // The card may target any cell of the ship, here (1,6), but the event reports the ship's
    // origin before and after the move. Direction 2 adds one to y.
    EXPECT_EQ(shifted.coord, Coord(0, 6));
    EXPECT_EQ(shifted.coord2, Coord(0, 7));
    EXPECT_EQ(shifted.value, 2);
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, Smoke, {})).ok);
    EXPECT_EQ(engine->Get(S::Two).SmokeTurns, 1);
    // Three cards have been played for 3, 2 and 3 energy. The 12 left would cover Jammer's cost of
    // 3, so it is the card limit that refuses it.
    EXPECT_EQ(engine->Apply(BattleAction::Play(S::One, Jammer, {})).error, "Card limit reached this turn");
    PassTurn(*engine);
    // Smoke waits as a turn count on the opponent. When that player's turn starts, the count drops
    // from 1 to 0 and the smoke becomes active; it is gone once the turn passes back.
    EXPECT_TRUE(engine->Get(S::Two).SmokeActive);
    EXPECT_EQ(engine->Get(S::Two).SmokeTurns, 0);
    const BattleEvent& turn = engine->History().back();
    EXPECT_TRUE(turn.flag);
    EXPECT_EQ(turn.coord, engine->Get(S::Two).SmokeCorner);
    PassTurn(*engine);
    EXPECT_FALSE(engine->Get(S::Two).SmokeActive);
}

TEST(CardEffects, ArmageddonFiresAtTenDifferentCells) {
    auto engine = StartedBattle(CardConfig());
    ASSERT_TRUE(engine->Apply(BattleAction::Play(S::One, Armageddon, {})).ok);
    std::vector<Coord> cells;
    for (const BattleEvent& e : engine->History())
        if (e.type == BattleEventType::ShotFired) cells.push_back(e.coord);
    // Ten shots cannot sink a fleet of 23 segments, so the battle cannot end early and cut the
    // count short.
    EXPECT_EQ(cells.size(), 10u);
    // Sorting puts equal cells side by side for adjacent_find. This relies on HashCode giving
    // different cells different values.
    std::sort(cells.begin(), cells.end(), [](Coord a, Coord b) { return a.HashCode() < b.HashCode(); });
    EXPECT_EQ(std::adjacent_find(cells.begin(), cells.end()), cells.end());
    EXPECT_EQ(engine->Get(S::One).Energy, 0);
}

}  // namespace
}  // namespace keelwright
