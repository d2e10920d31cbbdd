/*
 * Checks the currency balances, the shop, the card deck and fleet mastery against one saved
 * profile. Tests often write coins, gems or owned items straight into SaveService::Data() to set
 * up a case, then call a service and look at its return value, the balance, the events raised and
 * sometimes the save file itself. Refusals get as much attention as successes: a refused call must
 * leave the balance alone and raise no event. Daily offers also depend on the fixture's clock,
 * through the UTC date.
 */
#include "ProfileFixture.h"
#include "core/UtcDate.h"
#include "profile/EconomyService.h"
#include "profile/ShopService.h"

using namespace keelwright;

namespace {

// Records currency and inventory events in the order they arrive, so tests can check how many were
// raised as well as what they held.
class EconomyShopTest : public keelwright::testing::ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        Fresh();
        // Subscribed after Fresh, so the lists hold only what the test itself causes.
        EventBus::Subscribe<CurrencyChangedEvent>([this](const CurrencyChangedEvent& e) { currency.push_back(e); });
        EventBus::Subscribe<InventoryChangedEvent>([this](const InventoryChangedEvent& e) { inventory.push_back(e); });
    }
    std::vector<CurrencyChangedEvent> currency;
    std::vector<InventoryChangedEvent> inventory;
};

}  // namespace

TEST_F(EconomyShopTest, SpendingAndAdding) {
    // Spending nothing succeeds but raises no event; a negative amount is refused, so a spend
    // cannot add money.
    EXPECT_TRUE(EconomyService::TrySpend(CurrencyType::Coins, 0));
    EXPECT_TRUE(currency.empty());
    EXPECT_FALSE(EconomyService::TrySpend(CurrencyType::Coins, -5));
    // One more than the 60 gems a new profile has.
    EXPECT_FALSE(EconomyService::TrySpend(CurrencyType::Gems, 61));
    EXPECT_TRUE(EconomyService::TrySpend(CurrencyType::Gems, 30));
    EXPECT_EQ(Json::parse(ReadFile(SaveFile()))["gems"], 30);

    EconomyService::Add(CurrencyType::Gems, -100, false);
    // One event for the spend of 30 and one for the Add below zero; the refused spends raised
    // none.
    ASSERT_EQ(currency.size(), 2u);
    EXPECT_EQ(currency[1].newAmount, 0);
    // The event carries the amount asked for, -100, although only 30 gems were there to take.
    EXPECT_EQ(currency[1].delta, -100);
    EXPECT_EQ(EconomyService::Gems(), 0);

    // Two of these would overflow a 32-bit sum; the balance must stop at MaxAmount instead.
    // INT32_MIN then tests the other end, where it stops at 0.
    EconomyService::Add(CurrencyType::Coins, INT32_MAX, false);
    EconomyService::Add(CurrencyType::Coins, INT32_MAX, false);
    EXPECT_EQ(EconomyService::Coins(), SaveData::MaxAmount);
    EconomyService::Add(CurrencyType::Coins, INT32_MIN, false);
    EXPECT_EQ(EconomyService::Coins(), 0);
}

TEST_F(EconomyShopTest, EmoteEquipLimits) {
    SaveData& d = SaveService::Data();
    d.ownedEmotes = {"gg", "nice", "oops", "wow", "laugh", "cool", "angry"};
    // A new profile already has four emotes equipped, so laugh and cool fill places five and six.
    EXPECT_TRUE(ShopService::Equip(CosmeticKind::Emote, "laugh"));
    EXPECT_TRUE(ShopService::Equip(CosmeticKind::Emote, "cool"));
    EXPECT_FALSE(ShopService::Equip(CosmeticKind::Emote, "angry"));  // a seventh
    EXPECT_FALSE(ShopService::Equip(CosmeticKind::Emote, "cry"));    // not owned
    d.equippedEmotes = {"gg"};
    EXPECT_TRUE(ShopService::Equip(CosmeticKind::Emote, "gg"));  // the last one stays
    EXPECT_EQ(d.equippedEmotes, std::vector<std::string>{"gg"});
    // Radar is owned from the start, so this refusal is about the kind: cards go into the deck
    // through SetDeck.
    EXPECT_FALSE(ShopService::Equip(CosmeticKind::Card, "Radar"));
    EXPECT_FALSE(ShopService::Equip(CosmeticKind::Skin, "magma"));
    // Grant gives ownership, which was all the refused Equip above lacked.
    ShopService::Grant(CosmeticKind::Skin, "magma");
    EXPECT_TRUE(ShopService::Equip(CosmeticKind::Skin, "magma"));
    EXPECT_TRUE(ShopService::IsEquipped(CosmeticKind::Skin, "magma"));
    EXPECT_EQ(inventory.back().id, "magma");
}

TEST_F(EconomyShopTest, OfferPrices) {
    // The offer price is 75% of the base, with halves rounded to the even number and a minimum of
    // 1. So 150 gives 112.5 and becomes 112, 250 gives 187.5 and becomes 188, and 0 is raised to
    // 1. Rounding halves always up or always down would fail some of these rows.
    for (const auto& [base, offer] : std::vector<std::pair<int, int>>{
             {900, 675}, {150, 112}, {1850, 1388}, {90, 68}, {1350, 1012}, {250, 188}, {1, 1}, {0, 1}})
        EXPECT_EQ(ShopService::Offer(CosmeticKind::Skin, "x", "X", Rarity::Rare, CurrencyType::Coins, base).price,
                  offer)
            << base;
}

TEST_F(EconomyShopTest, BuyingRefusalsAndPrices) {
    struct Case {
        CosmeticKind kind;
        std::string id;
        std::string error;
    };
    // Low enough that pirate_fleet, at 900 coins, cannot be bought.
    SaveService::Data().coins = 100;
    // Torpedo is a real card that is not for sale, while Nonsense is no card at all. The different
    // messages show that the id is looked up before the rule about cards applies.
    for (const Case& c : std::vector<Case>{{CosmeticKind::Skin, "classic_navy", "Already owned"},
                                           {CosmeticKind::Skin, "no_such_skin", "Unknown item"},
                                           {CosmeticKind::Emote, "no_such_emote", "Unknown item"},
                                           {CosmeticKind::Card, "Torpedo", "Cards unlock through play"},
                                           {CosmeticKind::Card, "Nonsense", "Unknown item"},
                                           {CosmeticKind::Skin, "pirate_fleet", "Not enough coins"},
                                           {CosmeticKind::Skin, "ghost_fleet", "Not enough gems"}}) {
        std::string error;
        EXPECT_FALSE(ShopService::TryBuy(c.kind, c.id, error)) << c.id;
        EXPECT_EQ(error, c.error) << c.id;
    }
    EXPECT_EQ(EconomyService::Coins(), 100);

    SaveService::Data().coins = 1000;
    // 900 coins at the offer rate is 675, which leaves 1000 - 675 = 325.
    const ShopOffer offer =
        ShopService::Offer(CosmeticKind::Skin, "pirate_fleet", "Pirate Fleet", Rarity::Rare, CurrencyType::Coins, 900);
    std::string error;
    ASSERT_TRUE(ShopService::TryBuyOffer(offer, error));
    EXPECT_EQ(EconomyService::Coins(), 325);
    EXPECT_TRUE(ShopService::IsOwned(CosmeticKind::Skin, "pirate_fleet"));
    // The purchase and its price are in the same stored write.
    const Json stored = Json::parse(ReadFile(SaveFile()));
    EXPECT_EQ(stored["coins"], 325);
    EXPECT_EQ(stored["ownedSkins"].back(), "pirate_fleet");

    EXPECT_TRUE(ShopService::TryBuy(CosmeticKind::Emote, "angry", error));
    // The emote is bought at its full price of 150: 325 - 150 = 175.
    EXPECT_EQ(EconomyService::Coins(), 175);
}

TEST_F(EconomyShopTest, CoinExchange) {
    const GemBundleDef& bag = *ContentDatabase::Bundles()[1];
    // One gem short of the bundle's price of 100.
    SaveService::Data().gems = 99;
    std::string error;
    EXPECT_FALSE(ShopService::TryBuyWithGems(bag, error));
    EXPECT_EQ(error, "Not enough gems");
    SaveService::Data().gems = 100;
    ASSERT_TRUE(ShopService::TryBuyWithGems(bag, error));
    EXPECT_EQ(EconomyService::Gems(), 0);
    // The 400 coins of a new profile plus 3000 from the bundle.
    EXPECT_EQ(EconomyService::Coins(), 3400);
    const Json stored = Json::parse(ReadFile(SaveFile()));
    EXPECT_EQ(stored["gems"], 0);
    EXPECT_EQ(stored["coins"], 3400);

    // A bundle with a gem price but no coins set. It is refused although 50 gems would cover the
    // price of 10, and nothing is charged.
    GemBundleDef nothing;
    nothing.priceGems = 10;
    SaveService::Data().gems = 50;
    EXPECT_FALSE(ShopService::TryBuyWithGems(nothing, error));
    EXPECT_EQ(error, "Not a gem purchase");
    EXPECT_EQ(EconomyService::Gems(), 50);
}

TEST_F(EconomyShopTest, DeckRepairAndSetDeck) {
    SaveData& d = SaveService::Data();
    d.deck = {"Radar", "Radar", "Smoke", "Bogus", "Sonar"};  // a duplicate, an unowned card, a non-card
    const std::vector<CardId> deck = ShopService::GetDeck();
    // Only Radar and Sonar survive from the stored names, in their stored order; six other owned
    // cards fill the deck up to eight.
    ASSERT_EQ(deck.size(), 8u);
    EXPECT_EQ(deck[0], CardId::Radar);
    EXPECT_EQ(deck[1], CardId::Sonar);
    for (CardId c : deck) EXPECT_TRUE(ShopService::IsOwned(c));
    // GetDeck repairs the list it returns, not the save.
    EXPECT_EQ(d.deck.size(), 5u);  // stored names untouched

    // Each of the three decks that follow breaks one rule only: too few cards, a repeated card,
    // then a card not owned.
    std::vector<CardId> seven(deck.begin(), deck.begin() + 7);
    EXPECT_FALSE(ShopService::SetDeck(seven));
    std::vector<CardId> twice = deck;
    twice[7] = twice[0];
    EXPECT_FALSE(ShopService::SetDeck(twice));
    std::vector<CardId> unowned = deck;
    unowned[7] = CardId::DepthMine;
    EXPECT_FALSE(ShopService::SetDeck(unowned));
    // Refused decks raise no inventory event, so the single event counted below belongs to the
    // valid deck.
    EXPECT_TRUE(inventory.empty());

    std::vector<CardId> mine{CardId::Airstrike, CardId::Radar,   CardId::Sonar,  CardId::Barrage,
                             CardId::Shield,    CardId::Repair,  CardId::Jammer, CardId::SeaMine};
    ASSERT_TRUE(ShopService::SetDeck(mine));
    EXPECT_EQ(ShopService::GetDeck(), mine);
    ASSERT_EQ(inventory.size(), 1u);
    EXPECT_EQ(inventory[0].kind, CosmeticKind::Card);
    // The whole deck changed, so the event names the kind but no single item.
    EXPECT_FALSE(inventory[0].id.has_value());
    // An empty deck averages 0 rather than dividing by zero.
    EXPECT_FLOAT_EQ(ShopService::AverageDeckCost({}), 0.0f);
}

TEST_F(EconomyShopTest, DailyOffersAreSeededByTheUtcDate) {
    // One second after midnight, and below one second before the next: both ends of the same UTC
    // day must give the same offers in the same order.
    clock.clock.utcTicks = UtcDate::Ticks(2026, 3, 14, 0, 0, 1);
    const auto morning = ShopService::GetDailyOffers(3);
    clock.clock.utcTicks = UtcDate::Ticks(2026, 3, 14, 23, 59, 59);
    const auto evening = ShopService::GetDailyOffers(3);
    ASSERT_EQ(morning.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(morning[i].id, evening[i].id);
    for (const auto& o : morning) {
        EXPECT_FALSE(ShopService::IsOwned(o.kind, o.id));
        // The offer carries its base price, so the same discount rule must lead back to the same
        // price.
        EXPECT_EQ(o.price, ShopService::Offer(o.kind, o.id, o.name, o.rarity, o.currency, o.basePrice).price);
    }
    // Every unowned item is on offer once in some order.
    EXPECT_EQ(ShopService::GetDailyOffers(100).size(), 6u + 9u + 4u);

    bool differs = false;
    // Two dates may happen to draw the same three items, so up to ten days are tried and one
    // difference in any position is enough.
    for (int day = 15; day < 25 && !differs; ++day) {
        clock.clock.utcTicks = UtcDate::Ticks(2026, 3, day);
        const auto other = ShopService::GetDailyOffers(3);
        for (size_t i = 0; i < 3; ++i) differs |= other[i].id != morning[i].id;
    }
    EXPECT_TRUE(differs);
}

TEST_F(EconomyShopTest, MasteryCountsToThree) {
    EXPECT_FALSE(FleetMastery::RecordWin("magma"));
    // With one win the toggle has no effect; it works only once the third win is in.
    FleetMastery::Toggle("magma");
    EXPECT_FALSE(FleetMastery::IsEquipped("magma"));
    EXPECT_FALSE(FleetMastery::RecordWin("magma"));
    // True only for the win that reaches three. The fourth returns false and the count stays at 3,
    // so a caller can announce mastery once.
    EXPECT_TRUE(FleetMastery::RecordWin("magma"));
    EXPECT_FALSE(FleetMastery::RecordWin("magma"));
    EXPECT_EQ(FleetMastery::Wins("magma"), 3);
    FleetMastery::Toggle("magma");
    EXPECT_TRUE(FleetMastery::IsEquipped("magma"));
    // Wins are counted separately for each id, so those for magma do not show up here.
    EXPECT_EQ(FleetMastery::Wins("cyberpunk"), 0);
}
