/*
 * Plays short scripted battles and checks what each player is shown of them, then how that view
 * and the smaller records survive the trip through JSON. A battle runs through the engine, Capture
 * turns it into a view for one slot starting at a history index, and WireJson writes that view and
 * reads it back. Secrecy is tested by capturing the same battle for both slots and comparing what
 * each may know. The reading tests feed damaged input and require a refusal with a reason, and,
 * where the old contents are checked, an output left as it was. The fixtures supply the rows
 * layout, so the cells used here depend on it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gameplay/BattleEngine.h"
#include "gameplay/MatchSnapshot.h"
#include "gameplay/WireJson.h"
#include "RuntimeFixtures.h"

using namespace keelwright;
using namespace keelwright::testing;

namespace {

// An Extreme battle with every card in hand and plenty of energy, so any card can be played.
BattleConfig OpenConfig() {
    BattleConfig cfg = ExtremeConfig();
    cfg.expandedCards = true;
    cfg.allCardsBoth = true;
    // Several cards are played within one turn, so the opening energy has to pay for them all.
    cfg.startEnergy = 20;
    return cfg;
}

bool HasType(const MatchSnapshot& s, BattleEventType type, PlayerSlot slot) {
    // Looks only at the events that reached this view, so a false result means the event was
    // withheld or did not happen.
    return std::any_of(s.events.begin(), s.events.end(),
                       [&](const VisibleEvent& e) { return e.type == type && e.slot == slot; });
}

// Returns the first match in event order, or null. The card is compared only when matchCard is
// true; the default Radar is otherwise ignored. The pointer leads into the snapshot's own list, so
// it must not outlive the snapshot.
const VisibleEvent* Find(const MatchSnapshot& s, BattleEventType type, PlayerSlot slot, CardId card = CardId::Radar,
                         bool matchCard = false) {
    for (const VisibleEvent& e : s.events)
        if (e.type == type && e.slot == slot && (!matchCard || e.card == card)) return &e;
    return nullptr;
}

// Slot One fires once to pass the turn; slot Two then plays its secret cards and an Airstrike.
struct SecretsBattle {
    BattleEngine engine{OpenConfig()};
    SecretsBattle() {
        BeginRows(engine);
        // ASSERT macros return from the function they stand in, which a constructor does not
        // allow, so the check sits in a lambda. A failure leaves only the lambda, and the later
        // actions are still tried.
        const auto ok = [&](const BattleAction& a) {
            const ActionResult r = engine.Apply(a);
            ASSERT_TRUE(r.ok) << r.error;
        };
        // Cards do not end the turn, a shot does, so both of slot One's cards come before its
        // Fire. The Jammer has to be in force before slot Two gets to shoot.
        ok(BattleAction::Play(PlayerSlot::One, CardId::Radar, {0, 0}));
        ok(BattleAction::Play(PlayerSlot::One, CardId::Jammer, Coord::Invalid));
        ok(BattleAction::Fire(PlayerSlot::One, {9, 9}));
        ok(BattleAction::Play(PlayerSlot::Two, CardId::Radar, {4, 4}));
        ok(BattleAction::Play(PlayerSlot::Two, CardId::Shield, {0, 0}));
        ok(BattleAction::Play(PlayerSlot::Two, CardId::SeaMine, {9, 8}));
    }
};

}  // namespace

TEST(MatchSnapshotTest, OpponentSecretsNeverLeak) {
    SecretsBattle b;
    const MatchSnapshot one = MatchSnapshot::Capture(b.engine, PlayerSlot::One, 12.0f, 0);
    // Each of these event types would tell slot One something about slot Two's hidden state. The
    // check is by slot, since slot One's own events of the same type may appear.
    for (BattleEventType hidden : {BattleEventType::ScanResult, BattleEventType::ShieldApplied,
                                   BattleEventType::MinePlanted, BattleEventType::EnergyChanged,
                                   BattleEventType::ShotJammed, BattleEventType::ShipShifted})
        EXPECT_FALSE(HasType(one, hidden, PlayerSlot::Two)) << EnumText(hidden);

    // The viewer's own scan keeps its corner and count.
    const VisibleEvent* ownScan = Find(one, BattleEventType::ScanResult, PlayerSlot::One);
    ASSERT_NE(ownScan, nullptr);
    EXPECT_EQ(ownScan->coord, (Coord{0, 0}));
    EXPECT_EQ(ownScan->value2, 4);  // Dreadnought and Battleship segments in the 2 x 2 corner

    // The opponent's Shield play is visible but without its target; the shield cell is not marked.
    const VisibleEvent* shieldPlay = Find(one, BattleEventType::CardPlayed, PlayerSlot::Two, CardId::Shield, true);
    ASSERT_NE(shieldPlay, nullptr);
    // That a card was played is public, but where it went is not: both the cell and the extra
    // value are blanked.
    EXPECT_EQ(shieldPlay->coord, Coord::Invalid);
    EXPECT_EQ(shieldPlay->value2, 0);
    EXPECT_EQ(one.TargetAt({0, 0}), Mark::Unknown);
    // Slot Two aimed its Radar at (4,4), so a leaked record would show another corner. An empty
    // list passes too; the slot's own scan is covered by the event check above.
    EXPECT_TRUE(std::all_of(one.scans.begin(), one.scans.end(), [](const ScanRecord& s) { return s.topLeft == Coord{0, 0}; }));

    // The opponent sees its own secrets in full, and jamming used against it.
    const MatchSnapshot two = MatchSnapshot::Capture(b.engine, PlayerSlot::Two, 12.0f, 0);
    // The Jammer belongs to slot One, but it acts on slot Two's next shot, so the affected player
    // is told about it.
    EXPECT_TRUE(HasType(two, BattleEventType::JammerApplied, PlayerSlot::One));
    EXPECT_EQ(two.defenses[0], MatchSnapshot::DefenseShield);
    // Grids are stored row by row, index = y * 10 + x, so the mine at (9,8) is entry 89 and the
    // shield at (0,0) is entry 0.
    EXPECT_EQ(two.defenses[8 * 10 + 9], MatchSnapshot::DefenseMine);
    EXPECT_TRUE(two.jammed);  // its next shot will drift
    EXPECT_FALSE(one.jammed);
    // Defenses describe the viewer's own waters. Slot One placed neither a shield nor a mine, so
    // anything in these two entries would be slot Two's.
    EXPECT_TRUE(one.defenses[0] == 0 && one.defenses[8 * 10 + 9] == 0);
}

TEST(MatchSnapshotTest, ShotsAndCinematicTargetsStayVisible) {
    SecretsBattle b;
    // Two fires a normal shot while jammed, then One plays Airstrike on column 3.
    ASSERT_TRUE(b.engine.Apply(BattleAction::Fire(PlayerSlot::Two, {5, 5})).ok);
    ASSERT_TRUE(b.engine.Apply(BattleAction::Play(PlayerSlot::One, CardId::Airstrike, {3, 0})).ok);
    const MatchSnapshot two = MatchSnapshot::Capture(b.engine, PlayerSlot::Two, 0.0f, 0);
    const VisibleEvent* strike = Find(two, BattleEventType::CardPlayed, PlayerSlot::One, CardId::Airstrike, true);
    ASSERT_NE(strike, nullptr);
    // Unlike the Shield's, this target is kept: both players have to see where an Airstrike falls.
    EXPECT_EQ(strike->coord, (Coord{3, 0}));

    const MatchSnapshot one = MatchSnapshot::Capture(b.engine, PlayerSlot::One, -3.0f, 0);
    const VisibleEvent* shot = Find(one, BattleEventType::ShotFired, PlayerSlot::Two);
    ASSERT_NE(shot, nullptr);
    // The shot was fired while jammed and may land away from (5,5), so only its being on the board
    // can be required. The second coordinate is blanked for the opponent.
    EXPECT_TRUE(one.InBounds(shot->coord));
    EXPECT_EQ(shot->coord2, Coord::Invalid);
    // A negative clock of -3 is raised to 0 at capture. This matters beyond display, as the reader
    // refuses a snapshot with negative seconds.
    EXPECT_EQ(one.seconds, 0.0f);
}

TEST(MatchSnapshotTest, CursorDeliversEachEventOnce) {
    SecretsBattle b;
    // The cursor counts entries of the engine's full history, not the events a viewer may see. A
    // client that advanced it by the number of events received would fall behind at each hidden
    // one.
    const size_t half = b.engine.History().size() / 2;
    const auto all = MatchSnapshot::Capture(b.engine, PlayerSlot::Two, 0, 0).events;
    std::vector<VisibleEvent> joined;
    // Rebuilds the first half by hand with the per-event filter, which yields nothing for hidden
    // events. Joined to a capture from the same index, it must equal one full capture, with no
    // event lost or repeated at the seam.
    for (size_t i = 0; i < half; ++i)
        if (auto v = VisibleEvent::For(b.engine.History()[i], PlayerSlot::Two)) joined.push_back(*v);
    const auto rest = MatchSnapshot::Capture(b.engine, PlayerSlot::Two, 0, half).events;
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, all);
    // A cursor at the end of the history is valid and means that nothing is new.
    EXPECT_TRUE(MatchSnapshot::Capture(b.engine, PlayerSlot::Two, 0, b.engine.History().size()).events.empty());
}

TEST(MatchSnapshotTest, ShipsAndRevealedFollowFleetOrder) {
    BattleEngine engine(ExtremeConfig());
    BeginRows(engine);
    // Sink the enemy Patrol Boat on row 5 (slot One at (0,5), Two misses, One at (1,5)).
    ASSERT_TRUE(engine.Apply(BattleAction::Fire(PlayerSlot::One, {0, 5})).ok);
    ASSERT_TRUE(engine.Apply(BattleAction::Fire(PlayerSlot::Two, {9, 9})).ok);
    ASSERT_TRUE(engine.Apply(BattleAction::Fire(PlayerSlot::One, {1, 5})).ok);
    // Counts are from the viewer's side: two shots and two hits are slot One's, while slot Two's
    // miss at (9,9) shows only on the home grid. One of six enemy ships is sunk, so five are alive
    // and just that one is revealed.
    const MatchSnapshot s = MatchSnapshot::Capture(engine, PlayerSlot::One, 5, 0);
    ASSERT_EQ(s.ships.size(), 6u);
    EXPECT_EQ(s.ships.front().defId, "dreadnought");
    ASSERT_EQ(s.revealed.size(), 1u);
    EXPECT_EQ(s.revealed[0].defId, "patrol");
    EXPECT_TRUE(s.revealed[0].sunk);
    EXPECT_EQ(s.revealed[0].hits, 2);
    EXPECT_EQ(s.enemyAlive, 5);
    EXPECT_EQ(s.sunk, 1);
    EXPECT_EQ(s.hits, 2);
    EXPECT_EQ(s.shots, 2);
    EXPECT_EQ(s.TargetAt({0, 5}), Mark::Sunk);
    EXPECT_EQ(s.HomeAt({9, 9}), Mark::Miss);
}

TEST(MatchSnapshotJsonTest, RoundTripKeepsEverything) {
    SecretsBattle b;
    ASSERT_TRUE(b.engine.Apply(BattleAction::Fire(PlayerSlot::Two, {0, 1})).ok);
    MatchSnapshot s = MatchSnapshot::Capture(b.engine, PlayerSlot::Two, 17.25f, 0);
    // Set by hand so that the round trip carries distinct values, one of them negative, and a
    // dropped field shows up as a difference.
    s.rating = 1234;
    s.ratingDelta = -18;
    const std::string text = WireJson::Text(s);
    MatchSnapshot back;
    std::string reason;
    ASSERT_TRUE(WireJson::Parse(text, back, reason)) << reason;
    EXPECT_EQ(back, s);
    // Writing the result again catches what the equality of the two structures might not compare,
    // such as a change in number format.
    EXPECT_EQ(WireJson::Text(back), text);

    // Keys are in declaration order, enumerations are numbers and cells are {x, y}.
    const Json j = Json::parse(text);
    // This needs a Json type that keeps insertion order; one that sorts its keys would put
    // "energy" before "phase".
    EXPECT_EQ(j.begin().key(), "phase");
    EXPECT_EQ(std::prev(j.end()).key(), "events");
    EXPECT_TRUE(j["phase"].is_number_integer());
    // Coord::Invalid travels as (-1,-1), not as null or a missing key.
    EXPECT_EQ(j["smokeCorner"], Json::parse(R"({"x":-1,"y":-1})"));
    EXPECT_EQ(j["home"].size(), 100u);
}

// The missed-turn count is each client's own: the same snapshot text whatever it holds, and a
// text that names it (from a newer or hostile peer) still reads as none.
TEST(MatchSnapshotJsonTest, TheMissedTurnCountNeverTravels) {
    SecretsBattle b;
    MatchSnapshot s = MatchSnapshot::Capture(b.engine, PlayerSlot::One, 20.0f, 0);
    const std::string text = WireJson::Text(s);
    s.missedTurns = 2;
    EXPECT_EQ(WireJson::Text(s), text);
    EXPECT_EQ(text.find("missed"), std::string::npos);
    Json j = Json::parse(text);
    j["missedTurns"] = 2;
    MatchSnapshot back;
    std::string reason;
    // The reader may refuse the extra key or ignore it. Either is accepted here, as long as the
    // peer's number is not adopted.
    if (WireJson::Parse(j.dump(), back, reason)) {
        EXPECT_EQ(back.missedTurns, 0);
    }
}

TEST(MatchSnapshotJsonTest, HostileSnapshotsAreRefused) {
    SecretsBattle b;
    // One valid tree is the base of all the cases. It is read successfully at the end of the test,
    // which shows that each refusal comes from the mutation and not from the base.
    const Json good = Json(MatchSnapshot::Capture(b.engine, PlayerSlot::One, 3, 0));
    struct Case {
        const char* name;
        void (*mutate)(Json&);
    };
    // Each case breaks one rule, often just past its limit. A size of 9 asks for 81 cells while
    // the grids hold 100; a 2 x 2 scan at (9,9) would reach column 10; and (-1,3) is refused
    // because off the board only the full pair (-1,-1) is a valid coordinate.
    const Case cases[] = {
        {"not an object", [](Json& j) { j = Json::array(); }},
        {"missing key", [](Json& j) { j.erase("home"); }},
        {"null", [](Json& j) { j["energy"] = nullptr; }},
        {"string for int", [](Json& j) { j["turn"] = "3"; }},
        {"float for int", [](Json& j) { j["turn"] = 2.5; }},
        {"undefined phase", [](Json& j) { j["phase"] = 3; }},
        {"winner out of range", [](Json& j) { j["winner"] = 2; }},
        {"huge size", [](Json& j) { j["size"] = 100000; }},
        {"size mismatch", [](Json& j) { j["size"] = 9; }},
        {"short grid", [](Json& j) { j["home"].erase(j["home"].size() - 1); }},
        {"bad mark", [](Json& j) { j["target"][5] = 6; }},
        {"negative seconds", [](Json& j) { j["seconds"] = -1.0; }},
        {"energy above cap", [](Json& j) { j["energy"] = 99; }},
        {"smoke corner off board", [](Json& j) { j["smokeCorner"] = Json{{"x", 10}, {"y", 0}}; }},
        {"half invalid coord", [](Json& j) { j["smokeCorner"] = Json{{"x", -1}, {"y", 3}}; }},
        {"unknown ship", [](Json& j) { j["ships"][0]["defId"] = "kraken"; }},
        {"ship off board", [](Json& j) { j["ships"][0]["origin"] = Json{{"x", 5}, {"y", 0}}; }},
        {"duplicate ship id", [](Json& j) { j["ships"][1]["id"] = j["ships"][0]["id"]; }},
        {"card id out of range", [](Json& j) { j["hand"][0] = 22; }},
        {"card as name", [](Json& j) { j["hand"][0] = "Radar"; }},
        {"scan off board", [](Json& j) { j["scans"][0]["topLeft"] = Json{{"x", 9}, {"y", 9}}; }},
        {"event off board", [](Json& j) { j["events"][0]["coord"] = Json{{"x", 12}, {"y", 0}}; }},
        {"event type", [](Json& j) { j["events"][0]["type"] = 19; }},
        {"emote index", [](Json& j) { j["events"][0]["type"] = 16, j["events"][0]["value"] = 8; }},
        {"ship id", [](Json& j) { j["ships"][0]["id"] = 1000000; }},
        {"huge event list", [](Json& j) { j["events"] = Json(std::vector<int>(WireJson::MaxListLength + 1, 0)); }},
        {"deep nesting", [](Json& j) { j["events"] = Json::parse(std::string(400, '[') + std::string(400, ']')); }},
    };
    for (const Case& c : cases) {
        Json bad = good;
        c.mutate(bad);
        MatchSnapshot out;
        // An unusual value that the snapshot would not hold by itself, so a reader that fills
        // fields before it has finished checking is caught.
        out.turn = 4242;
        std::string reason;
        EXPECT_FALSE(WireJson::Read(bad, out, reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
        EXPECT_EQ(out.turn, 4242) << c.name;  // nothing adopted
    }
    MatchSnapshot out;
    std::string reason;
    EXPECT_FALSE(WireJson::Parse("{\"phase\":", out, reason));
    // Text made only of opening brackets must come back as a refusal; a parser that recursed once
    // per bracket without a limit could exhaust the stack.
    EXPECT_FALSE(WireJson::Parse(std::string(300000, '['), out, reason));
    EXPECT_TRUE(WireJson::Read(good, out, reason)) << reason;
}

TEST(WireJsonTest, SmallRecordsRoundTripAndRefuseBadValues) {
    std::string reason;
    const BattleAction shift = BattleAction::Play(PlayerSlot::Two, CardId::TacticalShift, {3, 4}, 2);
    BattleAction a;
    ASSERT_TRUE(WireJson::Read(Json(shift), a, reason)) << reason;
    EXPECT_EQ(Json(a), Json(shift));
    // Enumerations are written as numbers, so slot Two is 1 and TacticalShift is 4. Reordering
    // either enumeration would change the meaning of messages between peers.
    EXPECT_EQ(Json(shift).dump(), R"({"type":1,"slot":1,"target":{"x":3,"y":4},"card":4,"arg":2})");
    // The large numbers are picked to expose silent narrowing: 2147483648 is one above the largest
    // 32-bit int, and 4294967296 would become a harmless-looking 0 if cut to 32 bits.
    for (const char* bad : {R"({"type":3,"slot":0,"target":{"x":0,"y":0},"card":0,"arg":0})",
                            R"({"type":0,"slot":2,"target":{"x":0,"y":0},"card":0,"arg":0})",
                            R"({"type":0,"slot":0,"target":{"x":0,"y":0},"card":-1,"arg":0})",
                            R"({"type":0,"slot":0,"target":{"x":0,"y":2147483648},"card":0,"arg":0})",
                            R"({"type":0,"slot":0,"target":{"x":0.5,"y":0},"card":0,"arg":0})",
                            R"({"type":0,"slot":0,"target":null,"card":0,"arg":0})",
                            R"({"type":0,"slot":0,"target":{"x":0,"y":0},"card":0,"arg":4294967296})"})
        EXPECT_FALSE(WireJson::Read(Json::parse(bad), a, reason)) << bad;
    // A well-formed target off the board reaches the rules, which refuse it in their own words.
    for (const char* far : {R"({"type":0,"slot":0,"target":{"x":0,"y":99},"card":0,"arg":0})",
                            R"({"type":0,"slot":0,"target":{"x":-1,"y":0},"card":0,"arg":0})",
                            R"({"type":0,"slot":0,"target":{"x":2147483647,"y":-2147483648},"card":0,"arg":0})"}) {
        EXPECT_TRUE(WireJson::Read(Json::parse(far), a, reason)) << far << " " << reason;
        // The same text goes through the direct reader too, so the two ways in must agree on what
        // is well-formed.
        EXPECT_TRUE(WireJson::ParseAction(far, a, reason)) << far << " " << reason;
    }

    FleetLayout layout = RowsLayout();
    FleetLayout back;
    ASSERT_TRUE(WireJson::Read(Json(layout), back, reason)) << reason;
    EXPECT_EQ(back, layout);
    // An unknown ship or a cell off the board is well-formed: the rules refuse the fleet.
    Json farFleet = Json(layout);
    // The id ends in a quote character, so being well-formed does not make an id fit to paste into
    // text unescaped.
    farFleet["ships"][2]["defId"] = "submarine\"";
    farFleet["ships"][0]["x"] = -4;
    farFleet["ships"][1]["y"] = 2147483647;
    EXPECT_TRUE(WireJson::Read(farFleet, back, reason)) << reason;
    Json badFleet = Json(layout);
    badFleet["ships"][0]["x"] = 2147483648LL;
    EXPECT_FALSE(WireJson::Read(badFleet, back, reason));
    // Starts again from a valid layout; otherwise the oversized x would still be there and could
    // cause the refusal by itself.
    badFleet = Json(layout);
    badFleet["ships"][0]["defId"] = std::string(33, 'a');
    EXPECT_FALSE(WireJson::Read(badFleet, back, reason));
    // Replaces the whole list, which also removes the overlong id, so the only thing wrong is one
    // ship too many.
    badFleet["ships"] = Json(std::vector<Json>(WireJson::MaxFleetShips + 1, Json(layout.ships[0])));
    EXPECT_FALSE(WireJson::Read(badFleet, back, reason));

    std::vector<CardId> deck;
    // Decks are written with card names, while a snapshot's hand uses numbers, so the two forms
    // cannot be exchanged.
    EXPECT_EQ(WireJson::WriteDeck({CardId::Radar, CardId::PoseidonWrath}).dump(), R"(["Radar","PoseidonWrath"])");
    ASSERT_TRUE(WireJson::ReadDeck(Json::parse(R"(["Sonar","Ironclad"])"), deck, reason));
    EXPECT_EQ(deck, (std::vector<CardId>{CardId::Sonar, CardId::Ironclad}));
    // One bad entry refuses the whole deck, even when the entries before it are right.
    EXPECT_FALSE(WireJson::ReadDeck(Json::parse(R"(["Sonar", 3])"), deck, reason));
    EXPECT_FALSE(WireJson::ReadDeck(Json::parse(R"(["Kraken"])"), deck, reason));
}

// What clients send may leave defaulted fields out; what is there must still be right.
TEST(WireJsonTest, ActionsAndPlacementsTakeDefaultsForMissingFields) {
    struct Case {
        const char* json;
        bool ok;
        BattleAction expected;
    };
    // A missing field takes its default, but a field that is present has to be complete: no target
    // at all is accepted, a target with only x is not. Null does not count as missing.
    const Case cases[] = {
        {R"({"type":0,"slot":1,"target":{"x":2,"y":3}})", true, BattleAction::Fire(PlayerSlot::Two, {2, 3})},
        {R"({"type":2,"slot":0,"arg":5})", true, BattleAction::Emote(PlayerSlot::One, 5)},
        {R"({})", true, BattleAction{}},
        {R"({"type":0,"slot":1,"target":{"x":2,"y":3},"card":null})", false, {}},
        {R"({"type":0,"slot":1,"target":{"x":2,"y":3},"arg":"1"})", false, {}},
        {R"({"type":0,"slot":1,"target":{"x":2},"card":0})", false, {}},
        {R"({"type":0,"slot":1,"card":99})", false, {}},
        {R"({"type":7})", false, {}},
    };
    for (const Case& c : cases) {
        BattleAction a = BattleAction::Play(PlayerSlot::Two, CardId::Sonar, {1, 1}, 9);  // overwritten only on success
        std::string reason;
        const bool ok = WireJson::Read(Json::parse(c.json), a, reason);
        EXPECT_EQ(ok, c.ok) << c.json << " " << reason;
        // The expected action is filled in only for cases that should succeed, so a wrongly
        // accepted text is not compared with an empty one as well.
        if (ok && c.ok) {
            EXPECT_EQ(Json(a), Json(c.expected)) << c.json;
        }
        if (!ok) {
            EXPECT_EQ(a.card, CardId::Sonar) << "a refused action is refused whole: " << c.json;
        }
    }
    FleetLayout layout;
    std::string reason;
    ASSERT_TRUE(WireJson::Read(Json::parse(R"({"ships":[{"defId":"patrol","y":4}]})"), layout, reason)) << reason;
    // The missing x becomes 0 and the missing direction becomes horizontal. The id and the list of
    // ships have no default, so the two reads below are refused.
    EXPECT_EQ(layout.ships.at(0), (ShipPlacement{"patrol", 0, 4, true}));
    EXPECT_FALSE(WireJson::Read(Json::parse(R"({"ships":[{"x":1,"y":4}]})"), layout, reason));
    EXPECT_FALSE(WireJson::Read(Json::parse(R"({})"), layout, reason));
}

// A ship that is hit but still afloat stays hidden from its attacker in every form the snapshot
// takes (the capture, the one-pass text and the JSON tree), while its owner sees the damage.
TEST(MatchSnapshotTest, AHitShipStaysHiddenUntilItSinks) {
    BattleEngine engine(ExtremeConfig());
    BeginRows(engine);
    // Both sides use the same layout and take the same hit, so one set of expectations fits either
    // viewer in the loop.
    ASSERT_TRUE(engine.Apply(BattleAction::Fire(PlayerSlot::One, {0, 0})).ok);  // the Dreadnought, one hit
    ASSERT_TRUE(engine.Apply(BattleAction::Fire(PlayerSlot::Two, {0, 0})).ok);  // and the same on the other side

    for (PlayerSlot viewer : {PlayerSlot::One, PlayerSlot::Two}) {
        SCOPED_TRACE(EnumText(viewer));
        const MatchSnapshot s = MatchSnapshot::Capture(engine, viewer, 5, 0);
        EXPECT_EQ(s.TargetAt({0, 0}), Mark::Hit);
        EXPECT_TRUE(s.revealed.empty());
        EXPECT_EQ(s.enemyAlive, 6);
        EXPECT_EQ(s.sunk, 0);
        // The text writer and the tree conversion are checked separately, since a leak could sit
        // in one and not the other. The key must be present with an empty list, not left out.
        EXPECT_EQ(Json::parse(WireJson::Text(s))["revealed"], Json::array());
        EXPECT_EQ(Json(s)["revealed"], Json::array());

        const auto own = std::find_if(s.ships.begin(), s.ships.end(),
                                      [](const VisibleShip& v) { return v.defId == "dreadnought"; });
        ASSERT_NE(own, s.ships.end());
        EXPECT_EQ(own->hits, 1);
        EXPECT_FALSE(own->sunk);
    }
}
