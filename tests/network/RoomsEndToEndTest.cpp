// Two players in one process meet in rooms of a real keelwright-cloud and play whole battles
// through their two FirebaseBattle runtimes.
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "CloudPlayer.h"
#include "core/Clock.h"
#include "core/Rng.h"
#include "engine/CurlCloudHttp.h"
#include "engine/Http.h"
#include "gameplay/Board.h"
#include "match/BattleFactory.h"
#include "network/FirebaseBattle.h"
#include "network/ShareRoomInvite.h"
#include "testing/CloudProcess.h"

namespace keelwright::test {
namespace {

using Reply = FirebaseConnection::Reply;

// Gives the manual clock its starting time. One millisecond is 10'000 clock ticks, so a tick is
// 100 nanoseconds, counted on from UnixEpochTicks.
int64_t SystemUnixMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Three players, each with its own account, preferences and link, share one HTTP client and one
// server process. Nothing moves by itself: requests, routines and game time advance only inside
// Frame, so a test starts an operation and then calls RunUntil until its callback has left a
// result.
class RoomsEndToEnd : public ::testing::Test {
protected:
    RoomsEndToEnd() : server(KW_CLOUD_BINARY, KW_RULES_FILE, {}) {
        // Real seconds run fast on the manual clock; the device clock starts at the server's time.
        time.clock.utcTicks = Clock::UnixEpochTicks + SystemUnixMillis() * 10'000;
        // The port is known only once the server process runs. Both addresses lead to that
        // process, so requests meant for the firebaseio.com name stay on this machine.
        const std::string address = "127.0.0.1:" + std::to_string(server.port);
        endpoints = CloudEndpoints::For("https://kw-test.firebaseio.com", address.c_str(), address.c_str());
        host = std::make_unique<CloudPlayer>("Host Hana", "classic_navy", curl, endpoints);
        guest = std::make_unique<CloudPlayer>("Guest Gil", "classic_navy", curl, endpoints);
        third = std::make_unique<CloudPlayer>("Third Tom", "classic_navy", curl, endpoints);
    }

    // Checked here and not in the constructor, because a fatal failure in SetUp keeps the test
    // body from running. A port of 0 means the server did not start, and its output then explains
    // why.
    void SetUp() override { ASSERT_GT(server.port, 0) << server.output; }

    // One frame: transfers, routines, then `step` seconds of game time. A frame lasts at least 0.3 ms
    // and, while a request is under way, until it is answered or 10 ms have passed: on a busy machine
    // the fast clock would otherwise run past the peer time-out while the cloud is still answering.
    void Frame(double step = 0.1) {
        // Polling comes first so that answers which have arrived reach the routines within the
        // same frame.
        Http::Poll();
        // A paused player's routines stand still while the clock and the other players go on, so
        // to them it looks like a player who has stopped answering.
        for (auto* p : {host.get(), guest.get(), third.get()})
            if (!p->paused) p->rooms->Tick();
        time.clock.Advance(step);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        while (Http::InFlight() > 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            Http::Poll();
        }
    }

    // Stops at whichever limit comes first: the frames (4000 of 0.1 seconds are 400 seconds of
    // game time) or 30 real seconds. The condition is evaluated once before each frame, so callers
    // may put per-frame work such as battle ticks into it. The last evaluation catches a result
    // produced by the final frame.
    bool RunUntil(const std::function<bool()>& done, int frames = 4000) {
        const auto wallLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; i < frames && std::chrono::steady_clock::now() < wallLimit; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    // Reads a database path through that player's own connection and runs frames until the answer
    // is in, so every player moves on meanwhile and `who` must not be paused. A path that holds
    // nothing answers with the body "null", which is how the tests recognise a cleared room.
    Reply Get(CloudPlayer& who, const std::string& path) {
        std::optional<Reply> reply;
        who.Cloud().Routines().Start(
            who.Cloud().Database("GET", path, std::nullopt, [&](const Reply& r) { reply = r; }));
        RunUntil([&] { return reply.has_value(); });
        return reply.value_or(Reply{});
    }

    // Filled in by callbacks that hold a reference to it, so it has to outlive the hosting and the
    // joining.
    struct Meeting {
        std::optional<MatchTicket> hostTicket, guestTicket;
        std::string code;
        std::vector<std::string> messages;
    };

    // Host creates a room, the guest joins it by code.
    void Meet(Meeting& m, int32_t mode, bool open, const std::string& password, bool allCards) {
        // The third argument marks a quick room; this one is met by code, so it is false.
        host->rooms->Host(
            mode, open, false, [&](const std::string& code) { m.code = code; },
            [&](const MatchTicket& t) { m.hostTicket = t; }, [&](const std::string& s) { m.messages.push_back(s); },
            password, allCards);
        // The guest cannot join before the host's room has been created and its code reported.
        ASSERT_TRUE(RunUntil([&] { return !m.code.empty(); })) << ::testing::PrintToString(m.messages);
        guest->rooms->Join(m.code, [&](const MatchTicket& t) { m.guestTicket = t; },
                           [&](const std::string& e) { m.messages.push_back(e); }, password);
        ASSERT_TRUE(RunUntil([&] { return m.hostTicket && m.guestTicket; })) << ::testing::PrintToString(m.messages);
    }

    // Each side builds its configuration from its own ticket alone, as two separate devices would.
    // The battles can only agree if the tickets do.
    static BattleConfig ConfigFor(const MatchTicket& ticket, const std::string& name) {
        BattleFactory::LocalPlayer player;
        player.name = name;
        player.deck = CardRules::DefaultDeck();
        return BattleFactory::Build(ticket, nullptr, player, ticket.roomVersion);
    }

    // The rocks go on the board before the ships so that the fleet is placed around them, and a
    // fixed seed gives the same layout in each run. The check is non-fatal because a fatal one
    // cannot be used in a function that returns a value.
    static FleetLayout RandomFleet(const BattleConfig& config, PlayerSlot slot, int32_t seed) {
        Board board(config.boardSize);
        board.SetRocks(config.rocks);
        Rng rng(seed);
        EXPECT_TRUE(board.RandomizeFleet(config.FleetFor(slot), rng));
        return board.ExportLayout();
    }

    // Lists the cells ship by ship. A ship of size 3 at (2,3) gives (2,3), (3,3), (4,3) when
    // horizontal and (2,3), (2,4), (2,5) when vertical; an unknown ship id adds nothing.
    static std::vector<Coord> ShipCells(const FleetLayout& layout) {
        std::vector<Coord> cells;
        for (const ShipPlacement& p : layout.ships) {
            const ShipDef* def = FleetRules::Find(p.defId);
            for (int32_t i = 0; def && i < def->size; ++i)
                cells.push_back(p.horizontal ? Coord{p.x + i, p.y} : Coord{p.x, p.y + i});
        }
        return cells;
    }

    // Both runtimes place their fleets, then each side fires at the other's ships on its own turn
    // (the guest's every shot travels through the host) until the match ends on both sides.
    void PlayToResult(FirebaseBattle& a, FirebaseBattle& b, const BattleConfig& configA, const BattleConfig& configB) {
        std::vector<std::string> errors;
        a.Error.Subscribe([&](const std::string& e) { errors.push_back("host: " + e); });
        b.Error.Subscribe([&](const std::string& e) { errors.push_back("guest: " + e); });
        // Each fleet is drawn for its owner's slot and from that side's own configuration, with
        // different seeds so that the layouts are independent.
        const FleetLayout fleetA = RandomFleet(configA, PlayerSlot::One, 11);
        const FleetLayout fleetB = RandomFleet(configB, PlayerSlot::Two, 22);
        a.Place(fleetA, configA.deckOne);
        b.Place(fleetB, configB.deckOne);
        // Both runtimes are ticked inside the condition, so they advance once per frame. Waiting
        // for both matters because each learns of the other's fleet only through the cloud.
        ASSERT_TRUE(RunUntil([&] {
            a.Tick(0.01f);
            b.Tick(0.01f);
            return a.State().phase == MatchPhase::Battle && b.State().phase == MatchPhase::Battle;
        })) << ::testing::PrintToString(errors);
        EXPECT_TRUE(a.State().fleetReady && a.State().otherReady);
        EXPECT_TRUE(b.State().fleetReady && b.State().otherReady);

        // The target lists are swapped: each side aims at the cells the other's ships really
        // occupy, so no shot is wasted on water.
        std::vector<Coord> targetsA = ShipCells(fleetB), targetsB = ShipCells(fleetA);
        size_t nextA = 0, nextB = 0;
        // The last turn each side acted in. A snapshot can show the same turn for many frames
        // while an action travels, and without this a side would fire again in each of them.
        // Starting at -1 lets turn 0 count as new.
        int32_t actedA = -1, actedB = -1;
        // The battle is many request round trips long, so it may take 20000 frames instead of
        // 4000; the 30 real seconds still apply.
        const bool over = RunUntil(
            [&] {
                a.Tick(0.01f);
                b.Tick(0.01f);
                const MatchSnapshot& sa = a.State();
                const MatchSnapshot& sb = b.State();
                if (sa.phase == MatchPhase::Battle && sa.current == PlayerSlot::One && sa.turn != actedA &&
                    nextA < targetsA.size()) {
                    actedA = sa.turn;
                    a.Act(BattleAction::Fire(PlayerSlot::One, targetsA[nextA++]));
                }
                if (sb.phase == MatchPhase::Battle && sb.current == PlayerSlot::Two && sb.turn != actedB &&
                    nextB < targetsB.size()) {
                    actedB = sb.turn;
                    b.Act(BattleAction::Fire(PlayerSlot::Two, targetsB[nextB++]));
                }
                // The two sides reach the end in different frames, since the guest hears of it
                // through the cloud, so the loop runs on until both are over.
                return sa.phase == MatchPhase::Over && sb.phase == MatchPhase::Over;
            },
            20000);
        ASSERT_TRUE(over) << "host phase " << static_cast<int>(a.State().phase) << ", guest phase "
                          << static_cast<int>(b.State().phase) << ::testing::PrintToString(errors);
        // The host fires first at known ships, so it wins; both sides agree.
        EXPECT_EQ(a.State().winner, 0);
        EXPECT_EQ(b.State().winner, 0);
        // The match has to end by sinking ships, not by one side leaving.
        EXPECT_FALSE(b.State().forfeit);
        // The host's count of ships sunk and the guest's count of ships lost must both equal the
        // guest's whole fleet.
        EXPECT_EQ(a.State().sunk, static_cast<int32_t>(fleetB.ships.size()));
        EXPECT_EQ(b.State().lost, static_cast<int32_t>(fleetB.ships.size()));
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }

    // The order matters: the server is started before the constructor body reads its port, and the
    // players, declared last, are destroyed before the HTTP client and the server they were built
    // with.
    ScopedManualClock time;
    cloud::testing::ServerProcess server;
    CurlCloudHttp curl;
    CloudEndpoints endpoints;
    std::unique_ptr<CloudPlayer> host, guest, third;
};

TEST_F(RoomsEndToEnd, ClassicRoomByCodeIsPlayedToAResultOnBothSides) {
    Meeting m;
    Meet(m, 0, false, "", false);
    // A fatal failure inside Meet leaves only Meet, so the tickets are checked again before they
    // are dereferenced.
    ASSERT_TRUE(m.hostTicket && m.guestTicket);
    EXPECT_EQ(m.hostTicket->localSlot, PlayerSlot::One);
    EXPECT_EQ(m.guestTicket->localSlot, PlayerSlot::Two);
    // Both battles are built from this seed, so the two sides must have been given the same one.
    EXPECT_EQ(m.hostTicket->seed, m.guestTicket->seed);
    EXPECT_EQ(m.hostTicket->opponentName, "Guest Gil");
    EXPECT_EQ(m.guestTicket->opponentName, "Host Hana");
    EXPECT_EQ(m.hostTicket->cloudRoom->version, 2);
    EXPECT_EQ(m.guestTicket->roomVersion, 2);

    // The accounts are kept: each player's refresh token is stored in its own preferences.
    EXPECT_FALSE(host->prefs[std::string(FirebaseConnection::RefreshKey)].empty());
    EXPECT_NE(host->prefs[std::string(FirebaseConnection::RefreshKey)],
              guest->prefs[std::string(FirebaseConnection::RefreshKey)]);

    // A third captain finds the seat taken.
    std::string refused;
    third->rooms->Join(m.code, [](const MatchTicket&) { FAIL() << "a third guest got the seat"; },
                       [&](const std::string& e) { refused = e; });
    ASSERT_TRUE(RunUntil([&] { return !refused.empty(); }));
    EXPECT_EQ(refused, FirebaseRooms::RoomRefused);

    const BattleConfig hostConfig = ConfigFor(*m.hostTicket, "Host Hana");
    const BattleConfig guestConfig = ConfigFor(*m.guestTicket, "Guest Gil");
    FirebaseBattle hostBattle(*m.hostTicket, hostConfig, host->Cloud());
    FirebaseBattle guestBattle(*m.guestTicket, guestConfig, guest->Cloud());
    PlayToResult(hostBattle, guestBattle, hostConfig, guestConfig);

    // Disposed, the host retires the room and its mailboxes after a while.
    hostBattle.Dispose();
    guestBattle.Dispose();
    // Clearing up runs as a routine of the host, so it needs more frames, here up to 80 seconds of
    // game time. The result can be ignored because the read below shows whether the room has gone.
    RunUntil([&] { return host->Cloud().Routines().Running() == 0; }, 800);
    EXPECT_EQ(Get(*host, "rooms/" + m.code).Body, "null");
}

TEST_F(RoomsEndToEnd, ExtremeRoomWithEveryCardIsFoundInTheListAndGuardedByItsPassword) {
    std::string code;
    std::optional<MatchTicket> hostTicket, guestTicket;
    std::vector<std::string> messages;
    // Asks for mode 0 together with every card; the listing below shows that the cards win and
    // turn the room into mode 1.
    host->rooms->Host(
        0, true, false, [&](const std::string& c) { code = c; }, [&](const MatchTicket& t) { hostTicket = t; },
        [&](const std::string& s) { messages.push_back(s); }, "reef", true);
    ASSERT_TRUE(RunUntil([&] { return !code.empty(); })) << ::testing::PrintToString(messages);

    std::optional<std::vector<RoomListing>> listed;
    // The callback may bring an empty optional instead of a list, which leaves `listed` empty, so
    // the wait ends only on a real answer.
    guest->rooms->Public([&](std::optional<std::vector<RoomListing>> l) { listed = std::move(l); });
    ASSERT_TRUE(RunUntil([&] { return listed.has_value(); }));
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].code, code);
    // The list tells a guest that a password is needed before any attempt to join.
    EXPECT_TRUE((*listed)[0].locked);
    EXPECT_EQ((*listed)[0].version, 3);
    EXPECT_EQ((*listed)[0].mode, 1);  // every card means Extreme
    EXPECT_EQ((*listed)[0].name, "Host Hana");

    std::string error;
    // A wrong password must be turned away without using up the seat, because the same guest joins
    // with the right one below.
    guest->rooms->Join((*listed)[0].code, [&](const MatchTicket& t) { guestTicket = t; },
                       [&](const std::string& e) { error = e; }, "coral");
    // Waits for either outcome, so a join that wrongly succeeds is reported at once and not after
    // the time limit.
    ASSERT_TRUE(RunUntil([&] { return !error.empty() || guestTicket; }));
    EXPECT_EQ(error, FirebaseRooms::LockedRefused);
    EXPECT_FALSE(guestTicket);

    error.clear();
    // Join takes a whole invitation link as well as the bare code used above.
    guest->rooms->Join(ShareRoomInvite::Link(code), [&](const MatchTicket& t) { guestTicket = t; },
                       [&](const std::string& e) { error = e; }, "reef");
    ASSERT_TRUE(RunUntil([&] { return hostTicket && guestTicket; })) << error;
    EXPECT_EQ(guestTicket->mode, GameMode::Extreme);

    // The listing and the lock went when the guest arrived; the room stays for the battle.
    EXPECT_EQ(Get(*guest, "directory/" + code).Body, "null");
    EXPECT_NE(Get(*guest, "rooms/" + code).Body, "null");
    std::string refused;
    // Even the right password does not help once the seat is taken.
    third->rooms->Join(code, [](const MatchTicket&) { FAIL() << "a third guest got the seat"; },
                       [&](const std::string& e) { refused = e; }, "reef");
    ASSERT_TRUE(RunUntil([&] { return !refused.empty(); }));

    const BattleConfig hostConfig = ConfigFor(*hostTicket, "Host Hana");
    const BattleConfig guestConfig = ConfigFor(*guestTicket, "Guest Gil");
    EXPECT_TRUE(hostConfig.allCardsBoth);
    EXPECT_TRUE(hostConfig.expandedCards);
    FirebaseBattle hostBattle(*hostTicket, hostConfig, host->Cloud());
    FirebaseBattle guestBattle(*guestTicket, guestConfig, guest->Cloud());
    PlayToResult(hostBattle, guestBattle, hostConfig, guestConfig);
    // The guest receives its cards through the host, so a filled hand shows that they arrived.
    EXPECT_FALSE(guestBattle.State().hand.empty());
}

TEST_F(RoomsEndToEnd, GuestSeesConnectionLostWhenTheHostsConnectionDies) {
    Meeting m;
    Meet(m, 0, false, "", false);
    ASSERT_TRUE(m.hostTicket && m.guestTicket);
    const BattleConfig hostConfig = ConfigFor(*m.hostTicket, "Host Hana");
    const BattleConfig guestConfig = ConfigFor(*m.guestTicket, "Guest Gil");
    FirebaseBattle hostBattle(*m.hostTicket, hostConfig, host->Cloud());
    FirebaseBattle guestBattle(*m.guestTicket, guestConfig, guest->Cloud());
    std::vector<std::string> guestErrors;
    guestBattle.Error.Subscribe([&](const std::string& e) { guestErrors.push_back(e); });
    hostBattle.Place(RandomFleet(hostConfig, PlayerSlot::One, 5), hostConfig.deckOne);
    guestBattle.Place(RandomFleet(guestConfig, PlayerSlot::Two, 6), guestConfig.deckOne);
    // The match must be under way for both before the link is cut, so that the loss falls within a
    // battle and not during placement.
    ASSERT_TRUE(RunUntil([&] {
        hostBattle.Tick(0.01f);
        guestBattle.Tick(0.01f);
        return guestBattle.State().phase == MatchPhase::Battle;
    }));

    // From here the host's requests fail, yet both runtimes are still ticked: the guest has to
    // notice the silence by itself, and the host has to give up on its own.
    host->link.cut = true;
    ASSERT_TRUE(RunUntil([&] {
        hostBattle.Tick(0.01f);
        guestBattle.Tick(0.01f);
        return !guestErrors.empty();
    }));
    // Comparing the whole list also proves that the loss is reported exactly once.
    EXPECT_EQ(guestErrors, std::vector<std::string>{FirebaseBattle::ConnectionLost});
    EXPECT_TRUE(guestBattle.Closed());
    EXPECT_TRUE(hostBattle.Closed());  // its own uploads failed three times
}

TEST_F(RoomsEndToEnd, QuittingWhileHostingClearsTheRoomAndItsListing) {
    std::string code, status;
    // The room is open, so it has a directory entry besides the room itself, and both have to go.
    host->rooms->Host(
        0, true, false, [&](const std::string& c) { code = c; }, [](const MatchTicket&) {},
        [&](const std::string& s) { status = s; }, "tide", false);
    ASSERT_TRUE(RunUntil([&] { return !code.empty(); }));
    EXPECT_NE(Get(*guest, "directory/" + code).Body, "null");
    host->rooms->Shutdown();
    // Shutdown only starts the clearing; its requests still need frames, so the database is read
    // once no routine of the host is left.
    ASSERT_TRUE(RunUntil([&] { return host->Cloud().Routines().Running() == 0; }));
    EXPECT_TRUE(status.empty());  // cancelled: nothing is reported
    EXPECT_EQ(Get(*guest, "directory/" + code).Body, "null");
    EXPECT_EQ(Get(*guest, "rooms/" + code).Body, "null");
}

TEST_F(RoomsEndToEnd, TwoQuickHostsSettleWhoJoinsWhomByTheirCodes) {
    // Fixed codes replace the generated ones so that it is known beforehand which is smaller:
    // 1A00000000 stays and 2A00000000 gives way.
    host->rooms->NewCode = [] { return std::string("1A00000000"); };
    guest->rooms->NewCode = [] { return std::string("2A00000000"); };
    int withdrawalsBySmaller = 0;
    // Watches every request the host sends. It counts a withdrawal of any room, since the holder
    // of the smaller code must not withdraw at all.
    host->link.sent = [&](const CloudRequest& r) {
        withdrawalsBySmaller += r.url.find("/withdrawn.json") != std::string::npos;
    };
    std::optional<MatchTicket> first, second;
    std::vector<std::string> messages;
    auto say = [&](const std::string& s) { messages.push_back(s); };
    std::string firstCode, secondCode;
    host->rooms->Host(
        0, true, true, [&](const std::string& c) { firstCode = c; }, [&](const MatchTicket& t) { first = t; }, say);
    // The first room must exist before the second player starts, otherwise there would be nothing
    // for its later look to find.
    ASSERT_TRUE(RunUntil([&] { return !firstCode.empty(); }));
    // The second seeker's first look at the list fails, so it hosts a room of its own too; its
    // next look finds the smaller code, and it withdraws and joins that one.
    bool looked = false;
    int withdrawalsByLarger = 0;
    // Refuses exactly one request. The assignment in the return both yields true and sets
    // `looked`, so later reads of the directory pass.
    guest->link.refuse = [&](const CloudRequest& r) {
        if (looked || r.url.find("/directory.json") == std::string::npos) return false;
        return looked = true;
    };
    guest->link.sent = [&](const CloudRequest& r) {
        withdrawalsByLarger += r.url.find("/rooms/2A00000000/withdrawn.json") != std::string::npos;
    };
    guest->rooms->Host(
        0, true, true, [&](const std::string& c) { secondCode = c; }, [&](const MatchTicket& t) { second = t; }, say);
    ASSERT_TRUE(RunUntil([&] { return first && second; })) << ::testing::PrintToString(messages);
    EXPECT_EQ(secondCode, "2A00000000");
    EXPECT_EQ(first->localSlot, PlayerSlot::One);
    EXPECT_EQ(second->localSlot, PlayerSlot::Two);
    // The session is named after the room that survived, so both tickets must carry the smaller
    // code, and the host of that room keeps the first seat.
    EXPECT_EQ(first->sessionId, "1A00000000");
    EXPECT_EQ(second->sessionId, "1A00000000");
    EXPECT_EQ(withdrawalsBySmaller, 0);
    EXPECT_EQ(withdrawalsByLarger, 1);
    // Quick rooms are version 1, while the rooms above were 2 for a classic one by code and 3 for
    // one with every card.
    EXPECT_EQ(first->roomVersion, 1);
    RunUntil([&] { return guest->Cloud().Routines().Running() == 0; }, 100);
    EXPECT_EQ(Get(*host, "rooms/2A00000000").Body, "null");  // the withdrawn room was cleared
    EXPECT_EQ(Get(*host, "directory/2A00000000").Body, "null");
}

TEST_F(RoomsEndToEnd, QuickRoomsIgnoreEveryCardAndOwnRoomsAreRefused) {
    std::string code;
    host->rooms->NewCode = [] { return std::string("0A00000001"); };
    // The last argument asks for every card, which a quick room must ignore and stay at version 1
    // and mode 0. No one joins, so the ticket and message callbacks are left null.
    host->rooms->Host(0, false, true, [&](const std::string& c) { code = c; }, nullptr, nullptr, "", true);
    ASSERT_TRUE(RunUntil([&] { return !code.empty(); }));
    // Reads the stored room directly, so the check covers what the cloud holds and not what the
    // host believes it created.
    std::optional<OnlineRoom> room = FirebaseConnection::Read<OnlineRoom>(Get(*guest, "rooms/" + code).Body);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->version, 1);
    EXPECT_EQ(room->mode, 0);
    EXPECT_TRUE(room->quick);

    std::string error;
    // Joining one's own room is answered with the same refusal as a room whose seat is taken.
    host->rooms->Join(code, [](const MatchTicket&) { FAIL() << "joined its own room"; },
                      [&](const std::string& e) { error = e; });
    ASSERT_TRUE(RunUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error, FirebaseRooms::RoomRefused);
}

TEST_F(RoomsEndToEnd, ThreeFailedPollsInARowCloseTheRoomButTwoDoNot) {
    int refused = 0, pattern = 0;
    std::string code, status;
    // Only reads of the room are made to fail. Creating it and clearing it use other methods and
    // still get through, which the checks at the end depend on.
    host->link.refuse = [&](const CloudRequest& r) {
        if (r.method != "GET" || r.url.find("/rooms/") == std::string::npos) return false;
        // fail, fail, succeed, then fail for good
        const bool fail = pattern == 2 ? false : true;
        ++pattern;
        refused += fail;
        return fail;
    };
    host->rooms->Host(0, true, false, [&](const std::string& c) { code = c; }, nullptr,
                      [&](const std::string& s) { status = s; }, "pearl");
    // The wait ends on the first status the host reports, which must be the closing itself: the
    // two early failures may not be reported.
    ASSERT_TRUE(RunUntil([&] { return !status.empty(); }));
    EXPECT_EQ(status, FirebaseRooms::RoomClosed);
    EXPECT_EQ(pattern, 6);  // two failures, a success that reset the count, three failures
    // The closing room still clears itself and its listing through routines, so up to 10 more
    // seconds of game time are run before reading.
    RunUntil([&] { return host->Cloud().Routines().Running() == 0; }, 100);
    EXPECT_EQ(Get(*guest, "rooms/" + code).Body, "null");
    EXPECT_EQ(Get(*guest, "directory/" + code).Body, "null");
}

TEST_F(RoomsEndToEnd, AGuestWhoCancelledGivesTheSeatBackEvenWhenItsClaimWentThrough) {
    std::string code;
    std::optional<MatchTicket> hostTicket;
    host->rooms->Host(
        0, false, false, [&](const std::string& c) { code = c; }, [&](const MatchTicket& t) { hostTicket = t; },
        nullptr);
    ASSERT_TRUE(RunUntil([&] { return !code.empty(); }));
    // The host looks away while the guest comes and goes (it could otherwise catch the brief claim).
    host->paused = true;
    // Captured by reference because it is filled only when Join returns; the hook uses it later,
    // at the moment the claim is sent.
    std::shared_ptr<RoomOperation> join;
    guest->link.sent = [&](const CloudRequest& r) {
        // Cancelling as the claim leaves is the hardest moment: the server may still accept it, so
        // the guest must take it back afterwards.
        if (r.method == "PUT" && r.url.find("/guest.json") != std::string::npos) join->Cancel();
    };
    bool called = false;
    join = guest->rooms->Join(
        code, [&](const MatchTicket&) { called = true; }, [&](const std::string&) { called = true; });
    // The guest's routines finish only after the seat has been given back, so their end marks the
    // moment to look at the room.
    RunUntil([&] { return guest->Cloud().Routines().Running() == 0; }, 200);
    // Neither callback may run after a cancel, not even the one for errors.
    EXPECT_FALSE(called);
    std::optional<OnlineRoom> room = FirebaseConnection::Read<OnlineRoom>(Get(*guest, "rooms/" + code).Body);
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->SeatFree());

    // The seat is free for the next captain.
    guest->link.sent = nullptr;
    // The host resumes polling only now, so the first guest it can see is the third player.
    host->paused = false;
    std::optional<MatchTicket> thirdTicket;
    third->rooms->Join(code, [&](const MatchTicket& t) { thirdTicket = t; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return thirdTicket && hostTicket; }));
    EXPECT_EQ(hostTicket->opponentName, "Third Tom");
}

TEST_F(RoomsEndToEnd, AnUnreachableServerAnswersStatusZero) {
    // Nothing is expected to listen on port 1, so the connection is refused straight away instead
    // of running into a time-out.
    CloudEndpoints nowhere = CloudEndpoints::For("https://kw-test.firebaseio.com", "127.0.0.1:1", "127.0.0.1:1");
    CloudPlayer lost("Lost", "classic_navy", curl, nowhere);
    std::string error;
    lost.rooms->Join("3FA9C01B2E", nullptr, [&](const std::string& e) { error = e; });
    // This player is not one of the three that Frame ticks, so it gets a loop of its own. The real
    // pause of 1 ms in each pass gives the transfer time to fail, while the clock moves only 4
    // seconds in all.
    for (int i = 0; i < 400 && error.empty(); ++i) {
        Http::Poll();
        lost.rooms->Tick();
        time.clock.Advance(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(error, FirebaseRooms::NoConnection);
}

}  // namespace
}  // namespace keelwright::test
