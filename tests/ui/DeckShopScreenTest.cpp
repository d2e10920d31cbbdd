/*
 * Exercises the deck and shop page by tapping its buttons and comparing three things: the notice
 * on the page, the text drawn and the profile as stored. Tests prepare the profile and the manual
 * clock first, open the screen, choose a tab and then act. Buttons and rows are looked up again
 * after an action, since their captions follow the state of the profile. Waits on the clock
 * separate purchases, run chest timers down and carry the daily drop past midnight UTC. The last
 * tests check layout figures and the scroll sign.
 */
#include <algorithm>

#include "cards/CardRules.h"
#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "core/EnumNames.h"
#include "core/UtcDate.h"
#include "match/BattleFactory.h"
#include "match/MatchTicket.h"
#include "profile/ChestService.h"
#include "profile/EconomyService.h"
#include "profile/SaveStorage.h"
#include "profile/ShopService.h"
#include "ui/ProfileScreensFixture.h"
#include "ui/ChainedScrollRect.h"
#include "ui/screens/DeckShopScreen.h"
#include "ui/screens/ScreenArt.h"

namespace keelwright {
namespace {

// A profile kept in memory that counts its writes.
class CountingStorage : public ISaveStorage {
public:
    // The counter belongs to the test and is held by reference, so it can still be read after the
    // storage itself has been handed over. It has to outlive the storage's last write.
    explicit CountingStorage(int& writes) : _writes(writes) {}
    // Empty text reads as a missing save, so a fresh storage behaves like a first start, and so
    // does one after Delete.
    ReadStatus Read(std::string& json) override {
        json = _text;
        return _text.empty() ? ReadStatus::NotFound : ReadStatus::Found;
    }
    // Each call counts, even when the text is unchanged, so a redundant save shows up in the
    // tests.
    bool Write(const std::string& json) override {
        _text = json;
        ++_writes;
        return true;
    }
    void Delete() override { _text.clear(); }

private:
    int& _writes;
    std::string _text;
};

class DeckShopScreenTest : public test::ProfileScreensTest {
protected:
    DeckShopScreen& Open() { return Show<DeckShopScreen>("DeckAndShop"); }
    void Tab(DeckShopScreen& s, const char* name) { Tap(ButtonIn(&s.GetNode(), "", name)); }
    // The action button of a card's deck tile.
    Button* TileAction(DeckShopScreen& s, CardId id) {
        const CardDef* def = ContentDatabase::Card(id);
        Node* tile = One(&s.GetNode(), def->displayName);
        Button* found = nullptr;
        // Every match overwrites the one before, so the last button visited is the one returned;
        // the two excluded names are the tile's other buttons. The result is null when nothing
        // matches.
        tile->ForEachDescendant([&](Node& n) {
            auto* b = n.GetComponent<Button>();
            // The action button is the tile's last button (below the name button).
            if (b && n.Name() != "i" && n.Name() != DeckShopScreen::ShortName(id)) found = b;
        });
        return found;
    }
    // A button's node is named after its caption, which makes the name usable as the label. A null
    // button gives an empty string, so a comparison fails cleanly.
    static std::string Label(const Button* b) { return b ? b->GetNode().Name() : std::string(); }
};

TEST_F(DeckShopScreenTest, ABuiltDeckIsSavedAndPlayedInTheNextBattle) {
    DeckShopScreen& s = Open();
    // A copy, not a reference: the later checks need the deck as it was before any swap.
    const std::vector<CardId> before = s.WorkingDeck();
    ASSERT_EQ(before.size(), 8u);
    // An owned card outside the deck, and a locked one.
    std::optional<CardId> spare;
    // Takes the first card that is owned but not in the deck. Should there be none, the optional
    // stays empty and the assertion below stops the test.
    for (const CardRule& rule : CardRules::All())
        if (ShopService::IsOwned(rule.id) && std::find(before.begin(), before.end(), rule.id) == before.end()) {
            spare = rule.id;
            break;
        }
    ASSERT_TRUE(spare);
    Button* locked = TileAction(s, CardId::Torpedo);
    EXPECT_EQ(Label(locked), "LOCKED");
    EXPECT_FALSE(locked->IsInteractable());

    // With a full deck, ADD marks the card for replacement; CANCEL clears the mark.
    Tap(TileAction(s, *spare));
    // The first tap leaves the deck alone and just remembers the card. While a card is pending,
    // each deck tile offers REPLACE and the pending tile offers CANCEL, so the same tile serves
    // both to set and to clear the mark.
    EXPECT_EQ(s.PendingReplacement(), spare);
    EXPECT_EQ(s.Notice(), "Choose a card in your deck to replace.");
    EXPECT_EQ(Label(TileAction(s, *spare)), "CANCEL");
    EXPECT_EQ(Label(TileAction(s, before[0])), "REPLACE");
    Tap(TileAction(s, *spare));
    EXPECT_FALSE(s.PendingReplacement());
    // Mark again and swap it in for the first card.
    Tap(TileAction(s, *spare));
    Tap(TileAction(s, before[0]));
    EXPECT_EQ(s.Notice(), "Card swapped. Save the deck to use it.");
    // The new card takes the place of the one it replaces, so the order of the other seven is
    // kept. The vectors are compared in order here, in the save and in the battle configuration.
    std::vector<CardId> expected = before;
    expected[0] = *spare;
    EXPECT_EQ(s.WorkingDeck(), expected);

    // Nothing is stored until the deck is saved.
    EXPECT_TRUE(Stored().deck.empty() || Stored().deck[0] != EnumText(*spare));
    Tap(ButtonIn(&s.GetNode(), "", "SAVE DECK"));
    EXPECT_EQ(s.Notice(), "Deck saved.");
    std::vector<std::string> names;
    for (CardId c : expected) names.push_back(EnumText(c));
    EXPECT_EQ(Stored().deck, names);

    // The next battle's configuration deals from it.
    const MatchTicket ticket = MatchTicket::ForPractice(GameMode::Extreme, BotDifficulty::Rookie, 99, false);
    BattleFactory::Prepare(services.match, ticket, nullptr);
    ASSERT_TRUE(services.match.config);
    EXPECT_EQ(services.match.config->deckOne, expected);

    // Seven cards are refused and the stored deck stays.
    Tap(TileAction(s, expected[3]));
    EXPECT_EQ(s.WorkingDeck().size(), 7u);
    Tap(ButtonIn(&s.GetNode(), "", "SAVE DECK"));
    EXPECT_EQ(s.Notice(), "Choose exactly eight unlocked cards.");
    EXPECT_EQ(Stored().deck, names);
}

TEST_F(DeckShopScreenTest, BuysACardASkinAndCoinsAndRefusesWhatItCannotPay) {
    // A profile that has not yet unlocked one of the priced expansion cards.
    std::erase(ShopService::OwnedList(CosmeticKind::Card), std::string("Ironclad"));
    EconomyService::Add(CurrencyType::Coins, 1600);  // 2000 coins
    DeckShopScreen& s = Open();
    // The price is read from the content, so the sums below hold when the card is repriced.
    const int price = ContentDatabase::Card(CardId::Ironclad)->coinPrice;
    Button* buyCard = TileAction(s, CardId::Ironclad);
    EXPECT_EQ(Label(buyCard), std::to_string(price) + " COINS");
    // The tile's button opens a confirmation; the payment happens on its BUY button in the next
    // tap.
    Tap(buyCard);
    Tap(ButtonIn(&s.GetNode(), "", "BUY  \xE2\x80\xA2  " + std::to_string(price) + " COINS"), 2);
    SaveData stored = Stored();
    EXPECT_EQ(stored.coins, 2000 - price);
    EXPECT_NE(std::find(stored.ownedCards.begin(), stored.ownedCards.end(), "Ironclad"), stored.ownedCards.end());
    EXPECT_EQ(Label(TileAction(s, CardId::Ironclad)), "ADD  +");

    // A skin from the catalogue rows (the last row of that name: offers come first).
    Tab(s, "COSMETICS");
    Wait(1);
    auto rows = All(&s.GetNode(), "Magma Volcano");
    ASSERT_FALSE(rows.empty());
    // At most 2000 coins are left, less the card's price, so a 2500 coin skin is out of reach and
    // the balance must stay as it was.
    Tap(ButtonIn(rows.back(), "", "2500 COINS"));
    EXPECT_EQ(s.Notice(), "Not enough coins");
    EXPECT_EQ(Stored().coins, 2000 - price);
    Wait(1);
    rows = All(&s.GetNode(), "Pirate Fleet");
    ASSERT_FALSE(rows.empty());
    Tap(ButtonIn(rows.back(), "", "900 COINS"));
    EXPECT_EQ(s.Notice(), "Pirate Fleet added to your collection.");
    stored = Stored();
    EXPECT_EQ(stored.coins, 2000 - price - 900);
    EXPECT_NE(std::find(stored.ownedSkins.begin(), stored.ownedSkins.end(), "pirate_fleet"), stored.ownedSkins.end());
    // The rows are fetched again after the purchase because the button that showed the price now
    // reads EQUIP.
    rows = All(&s.GetNode(), "Pirate Fleet");
    Tap(ButtonIn(rows.back(), "", "EQUIP"));
    EXPECT_EQ(Stored().equippedSkin, "pirate_fleet");
    EXPECT_FALSE(ButtonIn(All(&s.GetNode(), "Pirate Fleet").back(), "", "EQUIPPED")->IsInteractable());

    // Too few gems: the refusal changes nothing in the save.
    Wait(1);
    // Comparing the whole stored text catches any change, not just one in the gem balance.
    const std::string before = StoredText();
    rows = All(&s.GetNode(), "Ghost Fleet");
    Tap(ButtonIn(rows.back(), "", "300 GEMS"));
    EXPECT_EQ(s.Notice(), "Not enough gems");
    EXPECT_EQ(StoredText(), before);

    // The exchange: a double tap pays once.
    Tab(s, "BUNDLES");
    Wait(1);
    Button* handful = ButtonIn(&s.GetNode(), "coins_s", "40 GEMS");
    // The centre is worked out once, before the first click, so the second click lands on the same
    // spot without touching a button that the purchase may have redrawn. No wait lies between the
    // clicks, which is what makes them a double tap.
    const Rect r = handful->GetNode().ScreenRect();
    Click({r.x + r.w / 2, r.y + r.h / 2});
    Click({r.x + r.w / 2, r.y + r.h / 2});
    Frames();
    EXPECT_EQ(s.Notice(), "Exchange complete.");
    stored = Stored();
    EXPECT_EQ(stored.gems, 20);
    // One exchange turns 40 gems into 1000 coins. The 20 gems left, from 60, also show that the
    // second click was not charged, and they are too few for the try that follows.
    EXPECT_EQ(stored.coins, 2000 - price - 900 + 1000);
    Wait(1);
    const std::string poor = StoredText();
    Tap(ButtonIn(&s.GetNode(), "coins_s", "40 GEMS"));
    EXPECT_EQ(s.Notice(), "Not enough gems");
    EXPECT_EQ(StoredText(), poor);
}

TEST_F(DeckShopScreenTest, EquippingFarDownTheListKeepsItsScroll) {
    DeckShopScreen& s = Open();
    Tab(s, "COSMETICS");
    Wait(1);
    // Searches afresh on every call because an equip can rebuild the page. Nodes already marked
    // destroyed are passed over, so the view found is the current one and not its predecessor.
    auto scrolled = [&s] {
        ScrollView* found = nullptr;
        s.GetNode().ForEachDescendant([&found](Node& n) {
            if (!found && !n.Destroyed()) found = n.GetComponent<ChainedScrollRect>();
        });
        return found;
    };
    ASSERT_NE(scrolled(), nullptr);
    auto rows = All(&s.GetNode(), "Nice Shot");
    ASSERT_FALSE(rows.empty());
    Button* unequip = ButtonIn(rows.back(), "", "UNEQUIP");
    // The row lies far down the list and has to be scrolled into view before it can be tapped. The
    // offset is asserted to be above 0, as a list still at its top would prove nothing about
    // keeping its place.
    Reveal(&unequip->GetNode());
    Frames();
    const float y = scrolled()->content->anchoredPosition.y;
    ASSERT_GT(y, 0);
    Tap(unequip);
    EXPECT_FLOAT_EQ(scrolled()->content->anchoredPosition.y, y);
    // Another tab opens at its top.
    Tab(s, "DECK");
    Tab(s, "COSMETICS");
    EXPECT_FLOAT_EQ(scrolled()->content->anchoredPosition.y, 0);
}

TEST_F(DeckShopScreenTest, ChestsOpenAfterTheirTimerOrForGems) {
    ASSERT_TRUE(ChestService::Add("silver"));
    ASSERT_TRUE(ChestService::Add("golden"));
    DeckShopScreen& s = Open();
    Tab(s, "REWARDS");
    EXPECT_TRUE(Shows(&s.GetNode(), "CHEST LOCKER  2 / 4"));
    EXPECT_TRUE(Shows(&s.GetNode(), "EMPTY LOCKER"));
    Tap(ButtonIn(&s.GetNode(), "Locker 1", "START TIMER"));
    EXPECT_EQ(s.Notice(), "Unlock timer started.");
    // Slots count from 0 and lockers from 1, so slot 0 is Locker 1. One timer runs at a time,
    // which is why the second start is refused.
    EXPECT_EQ(s.UnlockingChest(), 0);
    Tap(ButtonIn(&s.GetNode(), "Locker 2", "START TIMER"));
    EXPECT_EQ(s.Notice(), "Another chest is unlocking.");

    // The label counts down every frame on the manual clock, and the page redraws at zero.
    Wait(1799 - 2.0 / 60);
    Frames();
    EXPECT_TRUE(Shows(&s.GetNode(), "READY IN 00:00:01"));
    Wait(1);
    Frames();
    EXPECT_EQ(s.Notice(), "Chest ready to open.");
    const int coins = Stored().coins;
    Tap(ButtonIn(&s.GetNode(), "Locker 1", "OPEN"));
    Node* opened = One(&s.GetNode(), "Chest opened");
    ASSERT_NE(opened, nullptr);
    SaveData stored = Stored();
    ASSERT_EQ(stored.chests.size(), 1u);
    EXPECT_EQ(stored.chests[0].chestId, "golden");
    // The contents of a chest vary, so the amount paid is taken from the change in the save and
    // then looked for in the dialog.
    const int paid = stored.coins - coins;
    EXPECT_GE(paid, 100);
    bool shown = false;
    // A search from position 0 that must match at 0 is a prefix test: the line may go on after the
    // coin amount.
    for (const auto& t : Texts(opened)) shown |= t.rfind(ScreenArt::Gain(paid, "coins"), 0) == 0;
    EXPECT_TRUE(shown) << "the dialog shows what the save received";
    Tap(ButtonIn(opened, "", "COLLECT"));

    // The golden chest: start it, then finish it for gems behind the confirmation.
    Tap(ButtonIn(&s.GetNode(), "Locker 1", "START TIMER"));
    Button* skip = ButtonIn(&s.GetNode(), "Locker 1", "OPEN \xE2\x80\xA2 12 GEMS");
    Tap(skip);
    Node* ask = One(&s.GetNode(), "Open early?");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(Shows(ask, "Spend 12 gems to finish this timer."));
    // Taken before the confirmation, as the cost and the contents land in the same step. With 12
    // gems spent and 3 to 15 gained, the balance may end between 9 lower and 3 higher.
    const int gems = Stored().gems;
    Tap(ButtonIn(ask, "", "OPEN NOW"));
    stored = Stored();
    EXPECT_TRUE(stored.chests.empty());
    EXPECT_GE(stored.gems, gems - 12 + 3);  // a golden chest pays 3 to 15 gems
    EXPECT_LE(stored.gems, gems - 12 + 15);
    EXPECT_NE(One(&s.GetNode(), "Chest opened"), nullptr);
}

TEST_F(DeckShopScreenTest, TheDailyDropIsClaimedOncePerUtcDay) {
    // One minute before midnight, so that a short wait is enough to reach the next UTC day.
    clock.clock.utcTicks = UtcDate::Ticks(2026, 3, 14, 23, 59);
    DeckShopScreen& s = Open();
    Tab(s, "REWARDS");
    EXPECT_TRUE(Shows(&s.GetNode(), "Day 1    +50 coins    +0 gems"));
    const int coins = Stored().coins;
    Button* claim = ButtonIn(&s.GetNode(), "Daily check-in", "CLAIM DROP");
    const Rect r = claim->GetNode().ScreenRect();
    Click({r.x + r.w / 2, r.y + r.h / 2});
    Click({r.x + r.w / 2, r.y + r.h / 2});  // a double tap claims once
    Frames();
    EXPECT_EQ(s.Notice(), "Received 50 coins and 0 gems.");
    EXPECT_EQ(Stored().coins, coins + 50);
    EXPECT_FALSE(ButtonIn(&s.GetNode(), "Daily check-in", "CLAIMED")->IsInteractable());
    EXPECT_TRUE(Shows(&s.GetNode(), "Return after 00:00 UTC for the next drop."));

    // Two minutes later it is the next UTC day: day 2 of the streak.
    Wait(120);
    // Tapping the tab again redraws the page for the new day. The two drops add up to 50 + 75 =
    // 125 coins.
    Tab(s, "REWARDS");
    EXPECT_TRUE(Shows(&s.GetNode(), "Day 2    +75 coins    +0 gems"));
    Tap(ButtonIn(&s.GetNode(), "Daily check-in", "CLAIM DROP"));
    EXPECT_EQ(s.Notice(), "Received 75 coins and 0 gems.");
    const SaveData stored = Stored();
    EXPECT_EQ(stored.coins, coins + 125);
    EXPECT_EQ(stored.dailyStreak, 2);
}

TEST_F(DeckShopScreenTest, ADropWhoseChestFindsEveryLockerFullShowsWhatItPaid) {
    clock.clock.utcTicks = UtcDate::Ticks(2026, 5, 2, 9, 0);
    SaveData& d = SaveService::Data();
    d.dailyStreak = 2;  // day 3 brings a wooden chest
    // Thirteen hours lie between the claims, but they fall on consecutive UTC days, so the streak
    // goes from 2 to 3 instead of starting over.
    d.lastDailyClaimUtcTicks = UtcDate::Ticks(2026, 5, 1, 20, 0);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ChestService::Add("silver"));
    DeckShopScreen& s = Open();
    Tab(s, "REWARDS");
    const int coins = Stored().coins;
    Tap(ButtonIn(&s.GetNode(), "Daily check-in", "CLAIM DROP"));
    EXPECT_EQ(s.Notice(), "Received 100 coins and 0 gems.");
    Node* opened = One(&s.GetNode(), "Wooden Chest");
    ASSERT_NE(opened, nullptr);
    const SaveData stored = Stored();
    // The wooden chest finds no locker, so it is opened on the spot and its contents are paid out.
    // The four silver chests stay, and the coins beyond the drop's own 100 are the chest's.
    EXPECT_EQ(stored.chests.size(), 4u);
    const int chestCoins = stored.coins - coins - 100;
    EXPECT_GE(chestCoins, 40);
    bool shown = false;
    for (const auto& t : Texts(opened)) shown |= t.rfind(ScreenArt::Gain(chestCoins, "coins"), 0) == 0;
    EXPECT_TRUE(shown);
}

TEST_F(DeckShopScreenTest, ATimerThatRunsOutBehindTheQuestionCostsNoGems) {
    ASSERT_TRUE(ChestService::Add("wooden"));
    DeckShopScreen& s = Open();
    Tab(s, "REWARDS");
    Tap(ButtonIn(&s.GetNode(), "Locker 1", "START TIMER"));
    Tap(ButtonIn(&s.GetNode(), "Locker 1", "OPEN \xE2\x80\xA2 1 GEMS"));
    Node* ask = One(&s.GetNode(), "Open early?");
    ASSERT_NE(ask, nullptr);
    const int gems = Stored().gems;
    Wait(200);  // the three-minute timer ends while the question is open
    Tap(ButtonIn(ask, "", "OPEN NOW"));
    // The price is settled when OPEN NOW is tapped, not when the question was asked: by then 200
    // seconds have passed and the timer of 180 is over. An equal balance also relies on the wooden
    // chest holding no gems.
    EXPECT_EQ(Stored().gems, gems);
    EXPECT_TRUE(Stored().chests.empty());
    EXPECT_NE(One(&s.GetNode(), "Chest opened"), nullptr);
}

TEST_F(DeckShopScreenTest, EachPurchaseOpeningAndClaimIsOneWrite) {
    int writes = 0;
    // The storage is replaced before the profile is edited, so the edits below go to the data that
    // this storage will save.
    services.UseSaveStorage(std::make_unique<CountingStorage>(writes));
    clock.clock.utcTicks = UtcDate::Ticks(2026, 5, 2, 9, 0);
    SaveData& d = SaveService::Data();
    d.coins = 5000;
    d.gems = 500;
    d.dailyStreak = 2;  // the next drop is day 3, with a wooden chest
    d.lastDailyClaimUtcTicks = UtcDate::Ticks(2026, 5, 1, 20, 0);
    ASSERT_TRUE(ChestService::Add("silver"));
    DeckShopScreen& s = Open();
    // Measures the difference around one action, so writes made by the setup do not count. The
    // wait comes after the check and keeps the next tap from being taken for a double tap.
    const auto once = [&](const char* what, const std::function<void()>& act) {
        const int before = writes;
        act();
        EXPECT_EQ(writes - before, 1) << what;
        Wait(1);
    };
    Tab(s, "COSMETICS");
    once("a skin", [&] { Tap(ButtonIn(All(&s.GetNode(), "Pirate Fleet").back(), "", "900 COINS")); });
    once("an emote", [&] { Tap(ButtonIn(All(&s.GetNode(), "Laugh").back(), "", "200 COINS")); });
    Tab(s, "BUNDLES");
    once("an exchange", [&] { Tap(ButtonIn(&s.GetNode(), "coins_m", "100 GEMS")); });
    Tab(s, "REWARDS");
    // The drop pays coins and adds a wooden chest, yet both must reach the storage in a single
    // write. Together with the silver chest that makes the two slots checked below.
    once("the daily drop and its chest", [&] { Tap(ButtonIn(&s.GetNode(), "Daily check-in", "CLAIM DROP")); });
    EXPECT_EQ(ChestService::Slots().size(), 2u);
    once("a timer", [&] { Tap(ButtonIn(&s.GetNode(), "Locker 1", "START TIMER")); });
    Wait(1800);
    Frames();
    once("an opening", [&] { Tap(ButtonIn(&s.GetNode(), "Locker 1", "OPEN")); });
}

TEST_F(DeckShopScreenTest, DailyOffersChargeTheirPriceAndLeaveWhenEverythingIsOwned) {
    SaveService::Data().coins = 20000;
    SaveService::Data().gems = 2000;
    DeckShopScreen& s = Open();
    Tab(s, "COSMETICS");
    ASSERT_TRUE(Shows(&s.GetNode(), "DAILY OFFERS  /  25% OFF"));
    // The offers depend on the day, so name, price and currency are read from the service instead
    // of being written into the test. The balances set above are meant to cover an offer in either
    // currency.
    const ShopOffer offer = ShopService::GetDailyOffers(3).front();
    const std::string currency = offer.currency == CurrencyType::Gems ? "GEMS" : "COINS";
    const int before = EconomyService::Get(offer.currency);
    // The offer's row is the first row of its name.
    Tap(ButtonIn(All(&s.GetNode(), offer.name).front(), "", std::to_string(offer.price) + " " + currency));
    EXPECT_EQ(s.Notice(), offer.name + " added to your collection.");
    EXPECT_EQ(EconomyService::Get(offer.currency), before - offer.price);
    EXPECT_LT(offer.price, offer.basePrice);

    // Own every cosmetic: the offers section goes.
    for (const auto& skin : ContentDatabase::Skins()) ShopService::Grant(CosmeticKind::Skin, skin->id, false);
    for (const auto& arena : ContentDatabase::Arenas()) ShopService::Grant(CosmeticKind::Arena, arena->id, false);
    for (const auto& emote : ContentDatabase::Emotes()) ShopService::Grant(CosmeticKind::Emote, emote->id, false);
    // The grants went through the service and not through the page, so the tab is tapped again to
    // draw the list without offers.
    Tab(s, "COSMETICS");
    EXPECT_FALSE(Shows(&s.GetNode(), "DAILY OFFERS  /  25% OFF"));
    EXPECT_TRUE(Shows(&s.GetNode(), "FLEET SKINS"));
}

TEST_F(DeckShopScreenTest, LayoutAtTheReferenceSizes) {
    // Four columns at a pitch of 219 by 151. Tile 5 is column 1, row 1, at (219, 151); tile 21 is
    // column 1, row 5, at (219, 755).
    EXPECT_EQ(DeckShopScreen::TileRect(0), (Rect{0, 0, 207, 143}));
    EXPECT_EQ(DeckShopScreen::TileRect(5), (Rect{219, 151, 207, 143}));
    EXPECT_EQ(DeckShopScreen::TileRect(21), (Rect{219, 755, 207, 143}));
    // 22 cards need six rows, 6 * 151 = 906. Eight cards would need 302, but the list does not go
    // below 600.
    EXPECT_FLOAT_EQ(DeckShopScreen::DeckListHeight(22), 906);
    EXPECT_FLOAT_EQ(DeckShopScreen::DeckListHeight(8), 600);
    EXPECT_EQ(DeckShopScreen::ShortName(CardId::PoseidonWrath), "POSEIDON WRATH");
    EXPECT_EQ(DeckShopScreen::ShortName(CardId::Radar), "RADAR");
    EXPECT_EQ(DeckShopScreen::UnlockText(CardId::Smoke), "Unlock at level 2 or by clearing Lagoon's boss.");
    EXPECT_EQ(DeckShopScreen::UnlockText(CardId::Sonar), "Earned through play.");

    // A tall phone: the page is scaled by 1.125 and centred.
    Screen::SetSize(1080, 2400);
    DeckShopScreen& s = Open();
    // The page is 960 by 1440 in design units. At 1080 pixels wide the scale is 1080 / 960 = 1.125
    // and the height 1620, which leaves 390 pixels above it; the save button then sits at 390 +
    // 1453.5 = 1843.5.
    EXPECT_FLOAT_EQ(s.Root->localScale.x, 1.125f);
    const Rect save = ButtonIn(&s.GetNode(), "", "SAVE DECK")->GetNode().ScreenRect();
    EXPECT_NEAR(save.x, 48 * 1.125, 0.01);
    EXPECT_NEAR(save.y, (2400 - 1620) / 2.0 + 1292 * 1.125, 0.01);

    // Landscape: the portrait page scrolls in a 960-wide frame of the 1500-wide canvas.
    Screen::SetSize(2000, 1000);
    Frames();
    EXPECT_FLOAT_EQ(s.DesignWidth(), 1500);
    EXPECT_FLOAT_EQ(s.DesignHeight(), 750);
    // The frame is three levels above the page. Centring 960 in 1500 leaves (1500 - 960) / 2 = 270
    // on each side.
    EXPECT_EQ(s.Page->Parent()->Parent()->Parent()->anchoredPosition, (Vec2{270, 0}));
    // The cosmetic preview fits the shorter canvas.
    Tab(s, "COSMETICS");
    Tap(ButtonIn(All(&s.GetNode(), "Classic Navy").back(), "", "PREVIEW"));
    Node* panel = One(&s.GetNode(), "Preview panel");
    ASSERT_NE(panel, nullptr);
    // The panel is 866 high and the canvas 750. Keeping 38 free gives 712 / 866, a scale of about
    // 0.82.
    EXPECT_NEAR(panel->localScale.x, (750.0f - 38.0f) / 866.0f, 1e-4);
    EXPECT_TRUE(Shows(panel, "PLAY SINK EFFECT"));
    Tap(ButtonIn(panel, "", "PLAY SINK EFFECT"));
    // The preview is closed straight after the effect was started, so closing must also work while
    // it may still be playing.
    Tap(ButtonIn(panel, "", "CLOSE"));
    EXPECT_TRUE(All(&s.GetNode(), "Cosmetic preview").empty());
}

}  // namespace
}  // namespace keelwright

namespace keelwright {
namespace {

// Six cards sit below the fold of the deck grid: a sign under it says so until the grid is scrolled
// to its end.
TEST_F(DeckShopScreenTest, TheDeckGridShowsThatItScrolls) {
    DeckShopScreen& s = Open();
    Node* cue = One(&s.GetNode(), "Scroll cue");
    ASSERT_NE(cue, nullptr);
    EXPECT_TRUE(cue->ActiveInHierarchy());
    ScrollView* grid = nullptr;
    s.GetNode().ForEachDescendant([&](Node& n) {
        // Takes the first scroll view whose content is taller than its frame; one that fits has
        // nothing to scroll and is passed over.
        if (auto* v = n.GetComponent<ScrollView>(); v && !grid && v->Overflow() > 0) grid = v;
    });
    ASSERT_NE(grid, nullptr);
    // Position 0 is the end of the list and 1 its top, so the sign must go at 0 and return at 1.
    // The frames let the page react to the new position before the check.
    grid->SetVerticalNormalizedPosition(0);
    Frames(2);
    EXPECT_FALSE(cue->ActiveInHierarchy());
    grid->SetVerticalNormalizedPosition(1);
    Frames(2);
    EXPECT_TRUE(cue->ActiveInHierarchy());
}

}  // namespace
}  // namespace keelwright
