// A ranked player's turns that run out on the match server's clock: the server's snapshots never
// say how many, yet the player's HostedBattle counts them, warns before the third and starts over
// when the player acts. The server side is the match server's own battle (BattleSession) over an
// in-memory connection, its turn clock advanced by the test.
#include <gtest/gtest.h>

#include <optional>

#include "BattleSession.h"
#include "core/EnumNames.h"
#include "core/ServiceRegistry.h"
#include "gameplay/RuntimeFixtures.h"
#include "gameplay/WireJson.h"
#include "match/BattleFactory.h"
#include "network/FleetMessage.h"
#include "network/HostedBattle.h"
#include "network/LoopbackTransport.h"

namespace keelwright::test {
namespace {

struct RankedMissedTurns : ::testing::Test {
    ScopedServices fresh;  // the network pump is this test's own
    std::shared_ptr<LoopbackTransport> client, server;
    std::optional<BattleSession> session;
    std::unique_ptr<HostedBattle> battle;
    MatchSnapshot rival;  // what the other seat last saw
    float turnSeconds = 0;

    void SetUp() override {
        LoopbackTransport::CreatePair(client, server);
        MatchTicket ticket;
        ticket.kind = OpponentKind::Human;
        ticket.mode = GameMode::Extreme;
        ticket.type = MatchType::Ranked;
        ticket.seed = 5;
        ticket.localSlot = PlayerSlot::One;
        ticket.sessionId = "match-1";
        ticket.transport = client;
        session.emplace("match-1", ticket.mode, ticket.type, ticket.seed,
                        std::array<BattleSession::Seat, 2>{BattleSession::Seat{"Ann"}, BattleSession::Seat{"Bob"}},
                        [this](PlayerSlot slot, std::string_view, std::string envelope) {
                            const auto m = NetMessage::Decode(envelope);
                            ASSERT_TRUE(m);
                            if (slot == PlayerSlot::One) {
                                server->Send(*m);
                            } else if (m->type == NetMessage::Snapshot) {
                                std::string reason;
                                ASSERT_TRUE(WireJson::Parse(m->json, rival, reason)) << reason;
                            }
                        },
                        nullptr);
        server->Received.Subscribe([this](const NetMessage& m) { session->Receive(PlayerSlot::One, m); });
        const BattleConfig config = BattleFactory::Build(ticket, nullptr);
        turnSeconds = config.turnSeconds;
        battle = std::make_unique<HostedBattle>(ticket, config);
        Pump();
        session->Receive(PlayerSlot::Two, NetMessage::Make(NetMessage::Ready));
        session->Receive(PlayerSlot::Two, NetMessage::Make(NetMessage::Fleet, FleetMessage{testing::RowsLayout(), {}}));
        battle->Place(testing::RowsLayout(), {});
        Pump();
    }
    void TearDown() override { battle.reset(); }
    void Pump() {
        for (int i = 0; i < 3; ++i) {
            server->Pump();
            client->Pump();
        }
    }
    bool MyTurn() const {
        const MatchSnapshot& s = battle->State();
        return s.phase == MatchPhase::Battle && s.current == PlayerSlot::One;
    }
    // The rival fires at once at its first open cell.
    void RivalFires() {
        ASSERT_EQ(rival.current, PlayerSlot::Two);
        for (int32_t i = 0; i < rival.size * rival.size; ++i)
            if (rival.TargetAt({i % rival.size, i / rival.size}) == Mark::Unknown) {
                session->Receive(PlayerSlot::Two, NetMessage::Make(NetMessage::Action,
                                                                   BattleAction::Fire(PlayerSlot::Two, {i % rival.size, i / rival.size})));
                Pump();
                return;
            }
        FAIL() << "no open cell";
    }
    Coord OpenCell() const {
        const MatchSnapshot& s = battle->State();
        for (int32_t i = 0; i < s.size * s.size; ++i)
            if (s.TargetAt({i % s.size, i / s.size}) == Mark::Unknown) return {i % s.size, i / s.size};
        return Coord::Invalid;
    }
};

}  // namespace

TEST_F(RankedMissedTurns, TwoTurnsRunOutThenTheWarningAndAShotStartsTheCountOver) {
    for (int missed = 0; missed < 2; ++missed) {
        ASSERT_TRUE(MyTurn()) << missed;
        EXPECT_EQ(battle->State().missedTurns, missed);
        session->Tick(turnSeconds);  // the server fires for the player
        Pump();
        ASSERT_FALSE(MyTurn());
        RivalFires();
    }
    ASSERT_TRUE(MyTurn());
    EXPECT_EQ(battle->State().missedTurns, GameConstants::MaxConsecutiveTimeouts - 1);
    battle->Act(BattleAction::Fire(PlayerSlot::One, OpenCell()));
    EXPECT_EQ(battle->State().missedTurns, 0);
    Pump();
    RivalFires();
    ASSERT_TRUE(MyTurn());
    EXPECT_EQ(battle->State().missedTurns, 0);
    // The next turn that runs out counts once.
    session->Tick(turnSeconds);
    Pump();
    RivalFires();
    ASSERT_TRUE(MyTurn());
    EXPECT_EQ(battle->State().missedTurns, 1);
}

}  // namespace keelwright::test
