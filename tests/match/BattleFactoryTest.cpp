/*
 * Checks how a match ticket, the local player's data, an optional campaign node and an integer
 * argument become a BattleConfig. Tickets are filled in by hand or made by the MatchTicket
 * factories, passed through BattleFactory::Build, and the resulting rules are compared, mostly
 * through one shared helper. The tickets themselves are also checked for the opponent and the bot
 * deck they carry. The last two tests turn to the match context: what survives a clear, and which
 * context the session hands out.
 */
#include <gtest/gtest.h>

#include "ai/BotProfile.h"
#include "ai/BotRoster.h"
#include "content/CampaignNodeDef.h"
#include "match/BattleFactory.h"
#include "match/GameSession.h"

using namespace keelwright;

namespace {

// Builds a new value on each call, so a test can pass Player() to Build and compare with
// Player().deck afterwards. Its name and deck differ from those of Bot(), so a mix-up of the two
// sides shows.
BattleFactory::LocalPlayer Player() {
    BattleFactory::LocalPlayer p;
    p.name = "Ada";
    p.deck = {CardId::Torpedo, CardId::Radar, CardId::Sonar, CardId::Barrage,
              CardId::Shield, CardId::Repair, CardId::SeaMine, CardId::Airstrike};
    // The same player goes into every build, yet only the practice and trial configurations take
    // up these rocks.
    p.practiceRocks = {{2, 2}, {7, 3}};
    return p;
}

BotProfile Bot() {
    BotProfile b;
    b.name = "Kraken Kate";
    b.deck = {CardId::Jammer, CardId::Smoke, CardId::Radar, CardId::Sonar,
              CardId::Shield, CardId::Repair, CardId::SeaMine, CardId::Barrage};
    b.trophies = 321;
    b.colorHex = "#9B6BFF";
    return b;
}

// The order of the fields matters, as the tests fill them by position: {true, false, true, 90.0f,
// 20, false} means expanded cards, all cards for both sides but not for side one alone, 90-second
// turns, 20 starting energy and no rocks.
struct Expect {
    bool expanded, allOne, allBoth;
    float seconds;
    int32_t energy;
    bool rocks;
};

// Uses EXPECT, so one run reports every rule that differs. The trace carries the case name,
// because a failure here would otherwise point at this helper and not at the ticket.
void Check(const BattleConfig& c, const Expect& e, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(c.expandedCards, e.expanded);
    EXPECT_EQ(c.allCardsOne, e.allOne);
    EXPECT_EQ(c.allCardsBoth, e.allBoth);
    EXPECT_FLOAT_EQ(c.turnSeconds, e.seconds);
    EXPECT_EQ(c.startEnergy, e.energy);
    EXPECT_EQ(!c.rocks.empty(), e.rocks);
}

}  // namespace

TEST(BattleFactoryTest, TicketsToConfigurations) {
    MatchTicket ranked;
    ranked.kind = OpponentKind::Human;
    ranked.mode = GameMode::Extreme;
    ranked.type = MatchType::Ranked;
    ranked.seed = 42;
    const BattleConfig r = BattleFactory::Build(ranked, nullptr, Player(), 0);
    Check(r, {false, false, false, 25.0f, 3, false}, "ranked");
    EXPECT_EQ(r.seed, 42);
    EXPECT_EQ(r.FleetFor(PlayerSlot::Two), FleetRules::Standard());
    // This ticket holds no bot to supply a deck, so side two gets the default one.
    EXPECT_EQ(r.deckTwo, CardRules::DefaultDeck());

    MatchTicket room;
    room.kind = OpponentKind::Human;
    room.mode = GameMode::Extreme;
    room.type = MatchType::Casual;
    // One ticket is built with 3, 2 and 1, so only the last argument can explain the differences:
    // 3 opens all cards to both sides with 90 seconds and 20 energy, 2 keeps just the expanded
    // cards, and 1 drops those too.
    Check(BattleFactory::Build(room, nullptr, Player(), 3), {true, false, true, 90.0f, 20, false}, "room v3");
    Check(BattleFactory::Build(room, nullptr, Player(), 2), {true, false, false, 25.0f, 3, false}, "room v2");
    Check(BattleFactory::Build(room, nullptr, Player(), 1), {false, false, false, 25.0f, 3, false}, "room v1");
    room.mode = GameMode::Classic;
    // Classic mode at 3 keeps the expanded flag but not the all-cards rule, so energy and turn
    // time stay at the ordinary 3 and 20 seconds.
    Check(BattleFactory::Build(room, nullptr, Player(), 3), {true, false, false, 20.0f, 3, false}, "classic room v3");

    MatchTicket trial = MatchTicket::ForBot(GameMode::Extreme, MatchType::Practice, Bot(), 9);
    trial.trialCollection = true;
    Check(BattleFactory::Build(trial, nullptr, Player(), 0), {true, true, false, 90.0f, 20, true}, "trial");
    // Only the flag changes on the reused ticket, so the fall from 90 seconds and 20 energy to 25
    // and 3 comes from it alone, while rocks and expanded cards remain.
    trial.trialCollection = false;
    const BattleConfig practice = BattleFactory::Build(trial, nullptr, Player(), 0);
    Check(practice, {true, false, false, 25.0f, 3, true}, "practice");
    // Check only sees whether there are rocks, so their cells are compared here.
    EXPECT_EQ(practice.rocks, Player().practiceRocks);
    EXPECT_EQ(practice.nameTwo, "Kraken Kate");
    EXPECT_EQ(practice.deckTwo, Bot().deck);
    EXPECT_EQ(practice.deckOne, Player().deck);

    const MatchTicket training = MatchTicket::ForTraining(GameMode::Classic, 5);
    const BattleConfig t = BattleFactory::Build(training, nullptr, Player(), 0);
    Check(t, {false, false, false, 20.0f, 3, false}, "training");
    EXPECT_EQ(t.nameTwo, "Training Fleet");
    MatchTicket trainingTrial = MatchTicket::ForTraining(GameMode::Extreme, 5);
    // The trial flag must have no effect on a training ticket: the expected rules are those of
    // plain Extreme play.
    trainingTrial.trialCollection = true;
    Check(BattleFactory::Build(trainingTrial, nullptr, Player(), 0), {false, false, false, 25.0f, 3, false},
          "training with trial flag");
}

TEST(BattleFactoryTest, PracticeTicket) {
    const MatchTicket t = MatchTicket::ForPractice(GameMode::Extreme, BotDifficulty::Admiral, 31, true);
    // The bot is dereferenced below, so the test has to stop here if the ticket has none.
    ASSERT_TRUE(t.bot);
    EXPECT_EQ(t.kind, OpponentKind::Bot);
    EXPECT_EQ(t.type, MatchType::Practice);
    EXPECT_EQ(t.opponentName, "Training Captain");
    EXPECT_EQ(t.opponentTrophies, 200);
    EXPECT_EQ(t.bot->difficulty, BotDifficulty::Admiral);
    EXPECT_TRUE(t.trialCollection);
    Rng rng(31);
    // A generator seeded with the ticket's own seed, 31, must deal the same deck, so the deal has
    // to stay the first use of that generator.
    EXPECT_EQ(t.bot->deck, BotRoster::RandomDeck(rng));
}

// Name and deck follow the local slot: with the player in slot Two, the bot's move to side one.
TEST(BattleFactoryTest, LocalSlotTwoTakesNameAndDeck) {
    MatchTicket t = MatchTicket::ForBot(GameMode::Classic, MatchType::Casual, Bot(), 1);
    t.localSlot = PlayerSlot::Two;
    const BattleConfig c = BattleFactory::Build(t, nullptr, Player(), 0);
    EXPECT_EQ(c.nameOne, "Kraken Kate");
    EXPECT_EQ(c.nameTwo, "Ada");
    EXPECT_EQ(c.deckOne, Bot().deck);
    EXPECT_EQ(c.deckTwo, Player().deck);
}

TEST(BattleFactoryTest, CampaignNodes) {
    CampaignNodeDef node;
    node.id = "isle_2_boss";
    node.captainName = "Iron Ingrid";
    node.difficulty = BotDifficulty::Admiral;
    node.mode = GameMode::Extreme;
    // The '#' is the fourth character of the second row, so the rock expected below is {3, 1},
    // column first and both counted from zero.
    node.layout = {"..........", "...#......"};
    node.extendedFleet = true;
    node.enemyBonusEnergy = 2;
    node.playerEnergyPenalty = 1;
    node.enemyMines = 3;
    node.specialCard = CardId::PoseidonWrath;

    const MatchTicket t = MatchTicket::ForCampaign(node, 77);
    EXPECT_EQ(t.type, MatchType::Campaign);
    EXPECT_EQ(t.mode, GameMode::Extreme);
    EXPECT_EQ(t.opponentName, "Iron Ingrid");
    ASSERT_TRUE(t.bot);
    EXPECT_EQ(t.bot->difficulty, BotDifficulty::Admiral);
    EXPECT_EQ(t.bot->deck.back(), CardId::PoseidonWrath);
    // The special card sits last and the deck still has eight cards, so it takes a place in the
    // deck and does not add a ninth.
    EXPECT_EQ(t.bot->deck.size(), 8u);

    BattleConfig c = BattleFactory::Build(t, &node, Player(), 0);
    // The node has no start energy or turn time of its own yet, so the Extreme defaults of 3 and
    // 25 seconds apply. The bonus and penalty below are kept in separate fields and leave
    // startEnergy alone.
    Check(c, {true, false, false, 25.0f, 3, true}, "campaign defaults");
    EXPECT_EQ(c.rocks, (std::vector<Coord>{{3, 1}}));
    EXPECT_EQ(c.FleetFor(PlayerSlot::Two), FleetRules::Extended());
    EXPECT_EQ(c.FleetFor(PlayerSlot::One), FleetRules::Standard());
    EXPECT_EQ(c.bonusEnergyTwo, 2);
    EXPECT_EQ(c.penaltyEnergyOne, 1);
    EXPECT_EQ(c.preMinesTwo, 3);

    node.playerStartEnergy = 6;
    node.turnSeconds = 15.0f;
    node.specialCard = CardId::Radar;  // not an expansion card: the deck stays as dealt
    // The ticket is made again because the bot's deck is fixed when the ticket is made, and the
    // node's special card has changed since.
    c = BattleFactory::Build(MatchTicket::ForCampaign(node, 77), &node, Player(), 0);
    EXPECT_EQ(c.startEnergy, 6);
    EXPECT_FLOAT_EQ(c.turnSeconds, 15.0f);
    EXPECT_NE(MatchTicket::ForCampaign(node, 77).bot->deck.back(), CardId::PoseidonWrath);
}

TEST(GameSessionTest, ClearKeepsTheResult) {
    MatchContext match;
    match.ticket = MatchTicket{};
    match.config = BattleConfig{};
    match.arenaId = "lagoon";
    match.lastResult = MatchResult{};
    match.returnScene = "CampaignMap";
    EXPECT_TRUE(match.HasMatch());
    match.Clear();
    EXPECT_FALSE(match.HasMatch());
    EXPECT_FALSE(match.node.has_value());
    EXPECT_EQ(match.arenaId, "lagoon");
    EXPECT_TRUE(match.lastResult.has_value());
    EXPECT_EQ(match.returnScene, "CampaignMap");
}

TEST(GameSessionTest, UsePointsTheSessionAtAContext) {
    MatchContext match;
    GameSession::Use(&match);
    GameSession::Current().arenaId = "reef";
    // The context is local to this test, so the session must let go of it before it is destroyed,
    // or later calls to Current would reach a dead object.
    GameSession::Use(nullptr);
    EXPECT_EQ(match.arenaId, "reef");
    EXPECT_NE(&GameSession::Current(), &match);
}
