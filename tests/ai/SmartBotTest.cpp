#include <gtest/gtest.h>

#include <algorithm>

#include "ai/SmartBot.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"

using namespace keelwright;

namespace {

// A hand-made view: an empty 10 x 10 enemy grid, the Standard fleet remaining, an own board with
// one ship per row, no scans.
struct ViewFixture {
    Board own{10};
    std::vector<ScanRecord> scans;
    PlayerView view;

    explicit ViewFixture(PlayerSlot slot = PlayerSlot::Two, GameMode mode = GameMode::Extreme) {
        int32_t y = 0;
        for (const ShipDef& def : FleetRules::Standard()) own.PlaceShip(def, {0, y++}, true);
        view.Slot = slot;
        view.Mode = mode;
        view.BoardSize = 10;
        view.Own = &own;
        view.Enemy = MarkGrid(10);
        view.Scans = &scans;
        view.EnemyRemaining = FleetRules::Standard();
        view.MaxEnergy = 10;
    }
    void Mark(Coord c, keelwright::Mark m) { view.Enemy.Cells[static_cast<size_t>(c.y * 10 + c.x)] = m; }
    void Hand(std::vector<CardId> hand, int32_t energy) {
        view.Hand = std::move(hand);
        view.Energy = energy;
    }
};

// Two generators with the same seed: one for the bot, one to check how much it drew.
bool SameState(Rng& a, Rng& b) { return a.Sample() == b.Sample(); }

}  // namespace

TEST(SmartBotTest, NoOpenCellGivesInvalidWithoutDrawing) {
    ViewFixture f;
    std::fill(f.view.Enemy.Cells.begin(), f.view.Enemy.Cells.end(), Mark::Miss);
    for (BotDifficulty d : {BotDifficulty::Rookie, BotDifficulty::Skipper, BotDifficulty::Admiral}) {
        Rng rng(8), twin(8);
        SmartBot bot(d, rng);
        EXPECT_EQ(bot.ChooseShot(f.view), Coord::Invalid);
        EXPECT_TRUE(SameState(rng, twin));
    }
}

TEST(SmartBotTest, ShieldedHitShortcut) {
    ViewFixture f;
    f.Mark({6, 6}, Mark::Blocked);
    int skipper = 0, rookie = 0;
    for (int seed = 1; seed <= 1000; ++seed) {
        Rng a(seed), b(seed);
        skipper += SmartBot(BotDifficulty::Skipper, a).ChooseShot(f.view) == Coord{6, 6};
        rookie += SmartBot(BotDifficulty::Rookie, b).ChooseShot(f.view) == Coord{6, 6};
    }
    // The Skipper takes the shortcut 85 % of the time (and the density favours the cell otherwise).
    EXPECT_GT(skipper, 850);
    // A Rookie only finds it by chance: it is neither a hit nor on its preferred parity.
    EXPECT_LT(rookie, 60);
}

TEST(SmartBotTest, RookieHuntsAroundAHitInTheCorner) {
    ViewFixture f;
    f.Mark({0, 0}, Mark::Hit);
    int neighbours = 0;
    for (int seed = 1; seed <= 2000; ++seed) {
        Rng rng(seed);
        const Coord c = SmartBot(BotDifficulty::Rookie, rng).ChooseShot(f.view);
        neighbours += c == Coord{1, 0} || c == Coord{0, 1};
    }
    // 0.65 plus the small chance of a random pick landing there.
    EXPECT_GT(neighbours, 1240);
    EXPECT_LT(neighbours, 1420);
}

TEST(SmartBotTest, DensityShapes) {
    ViewFixture f(PlayerSlot::One);
    Rng rng(1);
    SmartBot bot(BotDifficulty::Admiral, rng);
    auto d = bot.BuildDensity(f.view, true);
    EXPECT_GT(d.At({4, 4}), d.At({0, 0}));
    // Slot One favours x + y even: odd cells carry the 0.55 factor.
    f.view.Slot = PlayerSlot::Two;
    const auto odd = bot.BuildDensity(f.view, true);
    EXPECT_NEAR(d.At({4, 5}), odd.At({4, 5}) * 0.55f, 1e-3f);
    EXPECT_NEAR(odd.At({4, 4}), d.At({4, 4}) * 0.55f, 1e-3f);

    // A hit multiplies placements through it by 41: its open neighbours dominate, the hit gets nothing.
    f.Mark({5, 5}, Mark::Hit);
    d = bot.BuildDensity(f.view, true);
    EXPECT_EQ(d.At({5, 5}), 0.0f);
    for (Coord n : {Coord{5, 4}, Coord{6, 5}, Coord{5, 6}, Coord{4, 5}}) EXPECT_GT(d.At(n), 20.0f * d.At({0, 0}));
    EXPECT_EQ(SmartBot(BotDifficulty::Admiral, rng).ChooseShot(f.view).Chebyshev({5, 5}), 1);
}

TEST(SmartBotTest, EmptyScanCutsPlacements) {
    ViewFixture f;
    f.view.EnemyRemaining = {FleetRules::Patrol};
    f.scans.push_back({{0, 0}, 2, 0, false});
    Rng rng(1);
    SmartBot bot(BotDifficulty::Admiral, rng);
    const auto plain = bot.BuildDensity(f.view, false);
    const auto scanned = bot.BuildDensity(f.view, true);
    // Both Patrol placements through (0,0) lie inside the empty square: two cuts each.
    EXPECT_NEAR(scanned.At({0, 0}), plain.At({0, 0}) * 0.03f * 0.03f, 1e-5f);
    // Of the three placements through (2,0), one has a cell in the square.
    EXPECT_NEAR(scanned.At({2, 0}), plain.At({2, 0}) * (0.03f + 2.0f) / 3.0f, 1e-4f);
    f.view.EnemySmoked = true;
    EXPECT_NEAR(bot.BuildDensity(f.view, true).At({2, 0}), plain.At({2, 0}) * (0.2f + 2.0f) / 3.0f, 1e-4f);
    // A positive scan raises its cells.
    f.scans[0].count = 2;
    EXPECT_GT(bot.BuildDensity(f.view, true).At({0, 0}), plain.At({0, 0}));
}

TEST(SmartBotTest, WindowsAndStrikesNeedOpenCells) {
    ViewFixture f;
    Rng rng(3);
    SmartBot bot(BotDifficulty::Admiral, rng);
    // Every second cell known: every 2 x 2 window holds two known cells.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            if ((x + y) % 2 == 0) f.Mark({x, y}, Mark::Miss);
    const auto d = bot.BuildDensity(f.view, true);
    EXPECT_FALSE(bot.BestWindow(f.view, CardId::Radar, 2, d).has_value());
    EXPECT_TRUE(bot.BestStrike(f.view, CardId::Airstrike, d).has_value());
    std::fill(f.view.Enemy.Cells.begin(), f.view.Enemy.Cells.end(), Mark::Miss);
    EXPECT_FALSE(bot.BestStrike(f.view, CardId::Typhoon, bot.BuildDensity(f.view, true)).has_value());
    EXPECT_FALSE(bot.BestStrike(f.view, CardId::Broadside, bot.BuildDensity(f.view, true)).has_value());

    // One known cell is allowed; the window with the most density wins.
    ViewFixture g;
    g.Mark({4, 4}, Mark::Hit);
    const auto dg = bot.BuildDensity(g.view, true);
    const auto window = bot.BestWindow(g.view, CardId::Sonar, 3, dg);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->card, CardId::Sonar);
    EXPECT_LE(std::abs(window->target.x - 4), 2);
    EXPECT_LE(std::abs(window->target.y - 4), 2);
    const auto strike = bot.BestStrike(g.view, CardId::Airstrike, dg);
    ASSERT_TRUE(strike);
    EXPECT_EQ(strike->target.y, 0);
}

TEST(SmartBotCardsTest, GateDrawsNothingWhenClosed) {
    struct Case {
        GameMode mode;
        int32_t played;
    };
    for (const Case c : {Case{GameMode::Classic, 0}, Case{GameMode::Extreme, 3}}) {
        ViewFixture f(PlayerSlot::Two, c.mode);
        f.Hand({CardId::Armageddon}, 20);
        f.view.CardsPlayedThisTurn = c.played;
        for (BotDifficulty d : {BotDifficulty::Rookie, BotDifficulty::Admiral}) {
            Rng rng(2), twin(2);
            BattleAction a;
            EXPECT_FALSE(SmartBot(d, rng).TryPlayCard(f.view, a));
            EXPECT_TRUE(SameState(rng, twin));
        }
    }
}

TEST(SmartBotCardsTest, StrengthsAndThresholds) {
    auto plays = [](BotDifficulty d, ViewFixture& f, int seeds = 400) {
        int count = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            Rng rng(seed);
            BattleAction a;
            count += SmartBot(d, rng).TryPlayCard(f.view, a);
        }
        return count;
    };
    ViewFixture f;
    // A Rookie with only Radar plays it 40 % of the time.
    f.Hand({CardId::Radar}, 5);
    const int rookie = plays(BotDifficulty::Rookie, f, 1000);
    EXPECT_GT(rookie, 350);
    EXPECT_LT(rookie, 450);
    // A Skipper's Jammer: 22 without damage falls short of 42; 50 with a damaged ship passes.
    f.Hand({CardId::Jammer}, 6);
    EXPECT_EQ(plays(BotDifficulty::Skipper, f), 0);
    f.own.Fire({0, 0});
    EXPECT_EQ(plays(BotDifficulty::Skipper, f), 400);
    // Only an Admiral plays a second card in a turn.
    f.view.CardsPlayedThisTurn = 1;
    EXPECT_EQ(plays(BotDifficulty::Skipper, f), 0);
    EXPECT_EQ(plays(BotDifficulty::Admiral, f), 400);
    // No energy for anything: no candidate.
    f.view.CardsPlayedThisTurn = 0;
    f.Hand({CardId::Jammer, CardId::Barrage}, 2);
    EXPECT_EQ(plays(BotDifficulty::Admiral, f), 0);
}

TEST(SmartBotCardsTest, CardTableChoices) {
    struct Case {
        const char* name;
        std::vector<CardId> hand;
        int32_t energy;
        std::vector<Coord> ownHits;
        std::optional<CardId> played;
        Coord target;
    };
    const Case cases[] = {
        {"finisher beats all", {CardId::Radar, CardId::PoseidonWrath, CardId::Armageddon}, 20, {},
         CardId::PoseidonWrath, Coord::Invalid},
        {"patch crew needs two hits", {CardId::PatchCrew}, 10, {{0, 1}}, std::nullopt, Coord::Invalid},
        {"repair targets first hit", {CardId::Repair}, 10, {{3, 1}, {1, 1}}, CardId::Repair, {1, 1}},
        {"repair most damaged", {CardId::Repair}, 10, {{0, 0}, {0, 5}}, CardId::Repair, {0, 5}},
        {"torpedo on zero density", {CardId::Torpedo}, 10, {}, CardId::Torpedo, {0, 0}},
        {"ironclad on first damaged", {CardId::Ironclad}, 10, {{2, 2}}, CardId::Ironclad, {0, 2}},
    };
    for (const Case& c : cases) {
        ViewFixture f;
        for (Coord h : c.ownHits) f.own.Fire(h);
        if (c.name == std::string("torpedo on zero density"))
            std::fill(f.view.Enemy.Cells.begin(), f.view.Enemy.Cells.end(), Mark::Miss);
        f.Hand(c.hand, c.energy);
        Rng rng(4);
        BattleAction a;
        const bool played = SmartBot(BotDifficulty::Admiral, rng).TryPlayCard(f.view, a);
        ASSERT_EQ(played, c.played.has_value()) << c.name;
        if (!played) continue;
        EXPECT_EQ(a.card, *c.played) << c.name;
        EXPECT_EQ(a.target, c.target) << c.name;
        EXPECT_EQ(a.slot, PlayerSlot::Two) << c.name;
        EXPECT_EQ(a.type, ActionType::PlayCard) << c.name;
    }
}

TEST(SmartBotCardsTest, MinesAndShiftsStayOnLegalCells) {
    ViewFixture f;
    f.Hand({CardId::DepthMine}, 10);
    for (int seed = 1; seed <= 50; ++seed) {
        Rng rng(seed);
        BattleAction a;
        ASSERT_TRUE(SmartBot(BotDifficulty::Admiral, rng).TryPlayCard(f.view, a));
        EXPECT_TRUE(f.own.CanPlantMine(a.target));
    }
    // A ship shifts only once the enemy has missed next to it.
    f.Hand({CardId::TacticalShift}, 10);
    Rng rng(1);
    BattleAction a;
    EXPECT_FALSE(SmartBot(BotDifficulty::Admiral, rng).TryPlayCard(f.view, a));
    f.own.Fire({9, 9});  // next to no ship
    EXPECT_FALSE(SmartBot(BotDifficulty::Admiral, rng).TryPlayCard(f.view, a));
    f.own.Fire({6, 0});  // beside the Dreadnought's tail, but it is boxed in
    EXPECT_FALSE(SmartBot(BotDifficulty::Admiral, rng).TryPlayCard(f.view, a));
    f.own.Fire({2, 6});  // diagonal to the Patrol Boat, which may move right or down
    ASSERT_TRUE(SmartBot(BotDifficulty::Admiral, rng).TryPlayCard(f.view, a));
    EXPECT_EQ(a.card, CardId::TacticalShift);
    EXPECT_EQ(a.target, (Coord{0, 5}));
    EXPECT_TRUE(a.arg == 1 || a.arg == 2);
    EXPECT_TRUE(f.own.CanShift(f.own.ShipAt(a.target), a.arg));
}

TEST(SmartBotTest, DecideFallsBackToAShot) {
    ViewFixture f(PlayerSlot::One, GameMode::Classic);
    Rng rng(6);
    const BattleAction a = SmartBot(BotDifficulty::Skipper, rng).Decide(f.view);
    EXPECT_EQ(a.type, ActionType::Fire);
    EXPECT_EQ(a.slot, PlayerSlot::One);
    EXPECT_TRUE(a.target.IsValid());
    Rng autoRng(6), twin(6);
    EXPECT_EQ(AutoShot::Pick(f.view, autoRng), SmartBot(BotDifficulty::Rookie, twin).ChooseShot(f.view));
}
