/*
 * Plays battles against a bot with no real clock: the tests move time forward with Tick, send the
 * player's side through Place and Act, and read the outcome from the published state or straight
 * from the engine. The fixture counts state changes and collects error texts as the battle reports
 * them. Together the tests cover placement, the bot's thinking time, refused actions, emotes,
 * timeouts, forfeits and repeatability. BotOpponent is also run by itself, fed with events and
 * ticked by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/BotProfile.h"
#include "match/BotOpponent.h"
#include "match/LocalBattle.h"
#include "match/MatchTicket.h"
#include "gameplay/WireJson.h"
#include "../gameplay/RuntimeFixtures.h"

using namespace keelwright;
using namespace keelwright::testing;

namespace {

// The think range of 1 to 2 seconds is the base of the timing bounds asserted below, and the zero
// emote chance keeps emotes out unless a test raises it.
BotProfile QuietBot(BotDifficulty difficulty = BotDifficulty::Skipper) {
    BotProfile p;
    p.name = "Salty Sam";
    p.difficulty = difficulty;
    p.thinkMin = 1.0f;
    p.thinkMax = 2.0f;
    p.emoteChance = 0.0f;
    return p;
}

// The player is slot One and the bot slot Two. The subscriptions capture this, so a fixture must
// stay where it was built, and they start after the battle is constructed, so changes counts
// nothing published before that.
struct LocalFixture {
    BattleConfig config;
    MatchTicket ticket;
    std::unique_ptr<LocalBattle> battle;
    std::vector<std::string> errors;
    int changes = 0;

    explicit LocalFixture(BotProfile bot = QuietBot(), GameMode mode = GameMode::Classic, int32_t seed = 11) {
        config.mode = mode;
        config.seed = seed;
        // The same seed goes into the battle's config and the bot's ticket, so one number fixes
        // both.
        ticket = MatchTicket::ForBot(mode, MatchType::Practice, bot, seed);
        battle = std::make_unique<LocalBattle>(config, ticket);
        battle->Changed.Subscribe([this] { ++changes; });
        battle->Error.Subscribe([this](const std::string& e) { errors.push_back(e); });
    }
    int32_t BotShots() const { return battle->Engine().Get(PlayerSlot::Two).ShotsFired; }
    // Ticks in frames of dt until the bot has fired `shots` shots; returns the time taken.
    float RunUntilBotShots(int32_t shots, float dt = 0.05f, float limit = 10.0f) {
        // Time advances in whole frames, so the result can exceed the true moment by up to dt. The
        // limit ends the loop if the bot never fires, and the callers' upper bounds then fail.
        float t = 0;
        while (BotShots() < shots && t < limit) battle->Tick(dt), t += dt;
        return t;
    }
};

}  // namespace

TEST(LocalBattleTest, BotFleetIsReadyAtCreation) {
    LocalFixture f;
    EXPECT_TRUE(f.battle->State().otherReady);
    EXPECT_FALSE(f.battle->State().fleetReady);
    // The bot is ready but the player has no fleet yet, so the battle has not begun.
    EXPECT_EQ(f.battle->State().phase, MatchPhase::Placement);
    EXPECT_FLOAT_EQ(f.battle->Remaining(), 60.0f);
    EXPECT_TRUE(f.battle->Engine().Get(PlayerSlot::Two).Board.IsFleetComplete(FleetRules::Standard()));
    EXPECT_EQ(f.battle->Bot().DisplayName(), "Salty Sam");
}

TEST(LocalBattleTest, RefusedPlacementKeepsTheClockRunning) {
    LocalFixture f;
    FleetLayout broken = RowsLayout();
    // One ship short is enough for the whole layout to be refused.
    broken.ships.pop_back();
    f.battle->Tick(1.0f);
    f.battle->Place(broken, {});
    ASSERT_EQ(f.errors, std::vector<std::string>{"The fleet layout is incomplete or obstructed."});
    EXPECT_EQ(f.battle->State().phase, MatchPhase::Placement);
    // One second of the 60 was ticked before the refusal, which neither resets nor stops the
    // countdown: 60 - 1 = 59.
    EXPECT_FLOAT_EQ(f.battle->Remaining(), 59.0f);
    // The bot's fleet is already in place, so a valid layout starts the battle at once, with slot
    // One to move.
    f.battle->Place(RowsLayout(), {});
    EXPECT_EQ(f.battle->State().phase, MatchPhase::Battle);
    EXPECT_EQ(f.battle->State().current, PlayerSlot::One);
    EXPECT_TRUE(f.battle->State().fleetReady);
}

TEST(LocalBattleTest, BotThinksBeforeActing) {
    LocalFixture f;
    f.battle->Place(RowsLayout(), {});
    f.battle->Act(BattleAction::Fire(PlayerSlot::One, {9, 9}));
    EXPECT_EQ(f.battle->State().current, PlayerSlot::Two);
    ASSERT_TRUE(f.battle->Bot().HasPending());
    // Frames last 0.05 seconds, and the 0.051 slack covers one frame plus rounding, so the first
    // shot may fall between 1.349 and 2.451 seconds.
    const float first = f.RunUntilBotShots(1);
    EXPECT_GE(first, 1.0f + 0.4f - 0.051f);  // thinkMin + the first-decision pause
    EXPECT_LE(first, 2.0f + 0.4f + 0.051f);
    EXPECT_EQ(f.battle->State().current, PlayerSlot::One);

    f.battle->Act(BattleAction::Fire(PlayerSlot::One, {9, 8}));
    // The extra 0.4 belongs to the bot's first decision only, so the second shot is held to the
    // plain think range, 0.949 to 2.051 seconds with slack.
    const float second = f.RunUntilBotShots(2);
    EXPECT_GE(second, 1.0f - 0.051f);
    EXPECT_LE(second, 2.0f + 0.051f);
}

TEST(LocalBattleTest, PlayerErrorsAndActingForTheBot) {
    LocalFixture f;
    f.battle->Act(BattleAction::Fire(PlayerSlot::One, {0, 0}));
    f.battle->Place(RowsLayout(), {});
    f.battle->Act(BattleAction::Fire(PlayerSlot::Two, {0, 0}));  // taken as the player's own shot
    f.battle->Act(BattleAction::Fire(PlayerSlot::One, {0, 1}));
    // Three shots after placement rules would give three errors if all were refused. The first
    // comes before the battle, the second is accepted and passes the turn, and the third meets the
    // bot's turn, which leaves two errors and one shot for slot One.
    EXPECT_EQ(f.errors, (std::vector<std::string>{"Battle not started", "Not your turn"}));
    EXPECT_EQ(f.battle->Engine().Get(PlayerSlot::One).ShotsFired, 1);
}

TEST(LocalBattleTest, LeaveDuringPlacementForfeits) {
    LocalFixture f;
    f.battle->Leave();
    EXPECT_EQ(f.battle->State().phase, MatchPhase::Over);
    // Winner 1 stands for slot Two, the bot.
    EXPECT_EQ(f.battle->State().winner, 1);
    EXPECT_TRUE(f.battle->State().forfeit);
    const int before = f.changes;
    f.battle->Leave();
    // Leaving again still publishes once, but the result stays as it was.
    EXPECT_EQ(f.changes, before + 1);
    EXPECT_EQ(f.battle->State().winner, 1);
}

TEST(LocalBattleTest, AdmiralCardsThinkShorterAndKeepDeciding) {
    BotProfile bot = QuietBot(BotDifficulty::Admiral);
    bot.deck = {CardId::Radar, CardId::Sonar, CardId::Jammer, CardId::Smoke,
                CardId::Shield, CardId::Repair, CardId::SeaMine, CardId::Barrage};
    LocalFixture f(bot, GameMode::Extreme, 5);
    f.battle->Place(RowsLayout(), {});
    f.battle->Act(BattleAction::Fire(PlayerSlot::One, {9, 9}));
    ASSERT_TRUE(f.battle->Bot().HasPending());
    // Read before any tick, so this is the full thinking time of the first decision.
    const float timer = f.battle->Bot().PendingTimer();
    const bool card = f.battle->Engine().Get(PlayerSlot::Two).CardsPlayed == 0;
    // Planning must not play anything: a card counts only once the timer has run out and the
    // action is taken.
    ASSERT_TRUE(card);
    // Run the bot's whole turn: every card is followed by a new decision until a shot ends it.
    float t = 0;
    while (f.battle->State().current == PlayerSlot::Two && t < 20.0f) f.battle->Tick(0.02f), t += 0.02f;
    EXPECT_EQ(f.battle->State().current, PlayerSlot::One);
    // The first decision cannot be seen directly. A shot ends the turn, so if any card was played
    // the first decision was a card, and otherwise it was the shot.
    const int32_t cards = f.battle->Engine().Get(PlayerSlot::Two).CardsPlayed;
    if (cards > 0) {
        // Thinking about a card takes 0.7 of the usual time, pause included: at most 2.4 * 0.7 =
        // 1.68 seconds and at least 1.4 * 0.7 = 0.98.
        EXPECT_LE(timer, (2.0f + 0.4f) * 0.7f + 1e-4f);
        EXPECT_GE(timer, (1.0f + 0.4f) * 0.7f - 1e-4f);
    } else {
        // A shot gets no reduction, so the least is 1.0 + 0.4.
        EXPECT_GE(timer, 1.4f - 1e-4f);
    }
    EXPECT_EQ(f.battle->Engine().Get(PlayerSlot::Two).ShotsFired, 1);
}

// Plays the same battle twice and compares the text of every published state in order, so a
// difference in a shot, a card, an emote or its timing breaks the match.
TEST(LocalBattleTest, SameSeedSameBattle) {
    auto play = [] {
        BotProfile bot = QuietBot(BotDifficulty::Admiral);
        // Emotes are left to chance here, so their random draws are part of what must repeat.
        bot.emoteChance = 0.5f;
        LocalFixture f(bot, GameMode::Extreme, 99);
        std::vector<std::string> log;
        f.battle->Changed.Subscribe([&] { log.push_back(WireJson::Text(f.battle->State())); });
        f.battle->Place(RowsLayout(), {});
        const auto cells = f.battle->Engine().AllCells();
        // Kept across frames: the scan moves forward past cells that are already marked and
        // resumes there on the player's next turn.
        size_t next = 0;
        // The frame limit, about 133 seconds of play at 30 frames a second, ends a battle that
        // does not finish.
        for (int frame = 0; frame < 4000 && f.battle->State().phase != MatchPhase::Over; ++frame) {
            if (f.battle->State().current == PlayerSlot::One && f.battle->State().phase == MatchPhase::Battle) {
                while (next < cells.size() && f.battle->State().TargetAt(cells[next]) != Mark::Unknown) ++next;
                f.battle->Act(BattleAction::Fire(PlayerSlot::One, cells[next]));
            }
            f.battle->Tick(1.0f / 30.0f);
        }
        return log;
    };
    const auto a = play();
    EXPECT_EQ(a, play());
    // Two empty logs would also be equal, so the battle must have published a fair number of
    // states.
    EXPECT_GT(a.size(), 20u);
}

TEST(BotOpponentTest, EmoteReactions) {
    BotProfile p = QuietBot();
    // A chance of 1 makes each reaction certain, leaving only the delay and the choice of emote to
    // the seed.
    p.emoteChance = 1.0f;
    BotOpponent bot(p, 4);
    BattleEvent sunkByBot;
    sunkByBot.type = BattleEventType::ShipSunk;
    sunkByBot.slot = PlayerSlot::Two;
    BattleEvent mineByBot;
    mineByBot.type = BattleEventType::MineTriggered;
    mineByBot.slot = PlayerSlot::Two;

    bot.Observe(mineByBot, PlayerSlot::Two);  // its own mine hit: no emote
    EXPECT_FALSE(bot.HasPendingEmote());
    bot.Observe(sunkByBot, PlayerSlot::Two);
    ASSERT_TRUE(bot.HasPendingEmote());
    const float delay = bot.EmoteTimer();
    EXPECT_GE(delay, 0.7f - 1e-5f);
    EXPECT_LE(delay, 1.5f + 1e-5f);
    BattleEvent over;
    over.type = BattleEventType::GameOver;
    // This event is dropped because an emote is already waiting. If it had replaced the first, the
    // argument taken below would be 0, not 1 or 3.
    bot.Observe(over, PlayerSlot::Two);  // one at a time
    BattleAction action;
    // Stops 0.05 seconds short of the delay, and the next tick of 0.06 carries it just past, so
    // the emote is tested on both sides of its moment.
    bot.Tick(delay - 0.05f);
    EXPECT_FALSE(bot.TryTakeAction(action));
    bot.Tick(0.06f);
    ASSERT_TRUE(bot.TryTakeAction(action));
    EXPECT_EQ(action.type, ActionType::Emote);
    EXPECT_EQ(action.slot, PlayerSlot::Two);
    EXPECT_TRUE(action.arg == 1 || action.arg == 3);
    EXPECT_FALSE(bot.HasPendingEmote());
    bot.Observe(over, PlayerSlot::Two);
    // Two seconds is more than the longest delay of 1.5, so no timer needs to be read.
    bot.Tick(2.0f);
    ASSERT_TRUE(bot.TryTakeAction(action));
    EXPECT_EQ(action.arg, 0);

    // With no chance the draw is still made but nothing is planned.
    p.emoteChance = 0.0f;
    BotOpponent quiet(p, 4);
    quiet.Observe(over, PlayerSlot::Two);
    EXPECT_FALSE(quiet.HasPendingEmote());
}

TEST(LocalBattleTest, BotEmotesReachTheSnapshot) {
    BotProfile bot = QuietBot();
    bot.emoteChance = 1.0f;
    LocalFixture f(bot, GameMode::Classic, 3);
    f.battle->Place(RowsLayout(), {});
    // Sink the bot's Patrol Boat: find it on the bot's board.
    const Board& enemy = f.battle->Engine().Get(PlayerSlot::Two).Board;
    const Ship* patrol = nullptr;
    for (const auto& s : enemy.Ships())
        if (s->Def.id == "patrol") patrol = s.get();
    ASSERT_NE(patrol, nullptr);
    bool sawEmote = false;
    // Checked at each change, so an emote is caught in whichever state carries it, including one
    // published during the shots below.
    f.battle->Changed.Subscribe([&] {
        for (const VisibleEvent& e : f.battle->State().events)
            if (e.type == BattleEventType::Emote && e.slot == PlayerSlot::Two) sawEmote = true;
    });
    for (Coord c : patrol->Cells()) {
        while (f.battle->State().current != PlayerSlot::One) f.battle->Tick(0.1f);
        f.battle->Act(BattleAction::Fire(PlayerSlot::One, c));
    }
    // Allows up to 4 more seconds for an emote still waiting after the last shot, well above the
    // 1.5-second limit on its delay.
    for (int i = 0; i < 40 && !sawEmote; ++i) f.battle->Tick(0.1f);
    EXPECT_TRUE(sawEmote);
}

TEST(LocalBattleTest, TimeoutsPlaceAndFireForTheIdlePlayer) {
    LocalFixture f;
    int published = f.changes;
    // One tick uses up the whole placement time, so a fleet is laid for the player and the battle
    // starts.
    f.battle->Tick(60.0f);
    EXPECT_GT(f.changes, published);
    ASSERT_EQ(f.battle->State().phase, MatchPhase::Battle);
    EXPECT_TRUE(f.battle->State().fleetReady);
    EXPECT_EQ(f.battle->State().current, PlayerSlot::One);
    EXPECT_FLOAT_EQ(f.battle->Remaining(), 20.0f);
    // The idle player's turn runs out: an automatic shot, then the bot plans and replies.
    f.battle->Tick(20.0f);
    EXPECT_EQ(f.battle->State().shots, 1);
    EXPECT_EQ(f.battle->State().current, PlayerSlot::Two);
    EXPECT_TRUE(f.battle->Bot().HasPending());
    // The bot's first shot needs at most 2.0 + 0.4 seconds plus a frame of 0.05, which is under
    // 2.5.
    EXPECT_LE(f.RunUntilBotShots(1), 2.5f);
    // Two more idle turns lose the match.
    f.battle->Tick(20.0f);
    // The bot has to finish its move first, or the next 20 seconds would not run on the player's
    // turn.
    f.RunUntilBotShots(2);
    f.battle->Tick(20.0f);
    EXPECT_EQ(f.battle->State().phase, MatchPhase::Over);
    EXPECT_EQ(f.battle->State().winner, 1);
    EXPECT_TRUE(f.battle->State().forfeit);
}
