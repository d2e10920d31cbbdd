// The rewards tab (daily supply drop and chest lockers) and the coin exchange of the deck and shop
// screen.
#include <algorithm>
#include <cctype>

#include "assetsgen/ArtViews.h"
#include "assetsgen/AudioService.h"
#include "assetsgen/SpriteFactory.h"
#include "content/ContentDatabase.h"
#include "core/EnumNames.h"
#include "core/GameConstants.h"
#include "profile/ChestService.h"
#include "profile/DailyRewardService.h"
#include "profile/ShopService.h"
#include "ui/battle/BattleKit.h"
#include "ui/screens/DeckShopScreen.h"
#include "ui/screens/ScreenArt.h"

namespace keelwright {

void DeckShopScreen::Rewards() {
    Node* daily = Surface(Page, "Daily check-in", 48, 426, 864, 189, Panel);
    Label(daily, "DAILY SUPPLY DROP", 22, 16, 570, 47, {.size = 30, .color = Snow, .bold = true});
    const bool canClaim = DailyRewardService::CanClaim();
    std::string line = "Return after 00:00 UTC for the next drop.";
    if (canClaim) {
        const DailyReward next = DailyRewardService::Preview(DailyRewardService::NextDay());
        line = battle::Replace("Day {0}    +{1} coins    +{2} gems", "{0}", std::to_string(next.day));
        line = battle::Replace(line, "{1}", std::to_string(next.coins));
        line = battle::Replace(line, "{2}", std::to_string(next.gems));
    }
    Label(daily, line, 22, 74, 805, 32, {.size = 23, .color = Muted});
    Button* claim = ActionButton(daily, canClaim ? "CLAIM DROP" : "CLAIMED", 22, 123, 820, 50,
                                 [this] {
                                     DailyReward reward;
                                     if (!DailyRewardService::Claim(reward)) return;
                                     Audio::Play(Sfx::Coin);
                                     Draw("Received " + std::to_string(reward.coins) + " coins and " +
                                          std::to_string(reward.gems) + " gems.");
                                     // Every locker was full, so the day's chest was opened on the spot.
                                     if (reward.chestOpened) {
                                         const ChestDef* chest = ContentDatabase::Chest(reward.chestOpened->chestId);
                                         ShowChestResult(*reward.chestOpened,
                                                         chest ? chest->displayName : "Chest opened");
                                     }
                                 },
                                 Gold, 24);
    claim->interactable = canClaim;

    const auto& slots = ChestService::Slots();
    Label(Page, "CHEST LOCKER  " + std::to_string(slots.size()) + " / " + std::to_string(GameConstants::MaxChestSlots),
          48, 648, 864, 47, {.size = 27, .color = Aqua, .bold = true});
    _chestIndex = -1;
    for (int i = 0; i < GameConstants::MaxChestSlots; ++i) {
        Node* locker = Surface(Page, "Locker " + std::to_string(i + 1), 48, 711.0f + 145.0f * static_cast<float>(i),
                               864, 132, Panel);
        if (i >= static_cast<int>(slots.size())) {
            Label(locker, "EMPTY LOCKER", 29, 22, 800, 43, {.size = 26, .color = Muted, .bold = true});
            Label(locker, "Win a Casual or Ranked match to earn a chest.", 29, 68, 800, 36,
                  {.size = 22, .color = Muted});
            continue;
        }
        const ChestDef* chest = ContentDatabase::Chest(slots[static_cast<size_t>(i)].chestId);
        const ChestState state = ChestService::StateOf(i);
        const bool ready = state == ChestState::Ready;
        PutImage(locker, "Chest", 17, 11, 143, 110, SpriteFactory::Chest(chest ? chest->tint : Gold, ready),
                 Color::White())
            ->preserveAspect = true;
        Label(locker, chest ? chest->displayName : "", 169, 18, 445, 43, {.size = 30, .color = Snow, .bold = true});
        Text* stateLabel = Label(locker, battle::Upper(EnumText(state)), 170, 73, 450, 37, {.size = 21, .color = Muted});
        std::string action = "OPEN";
        if (state == ChestState::Locked) {
            action = "START TIMER";
        } else if (state == ChestState::Unlocking) {
            action = "OPEN \xE2\x80\xA2 " + std::to_string(ChestService::SkipCost(i)) + " GEMS";
            _chestClock = stateLabel->GetNode().weak_from_this();
            _chestIndex = i;
            stateLabel->SetText("READY IN " + ScreenArt::Countdown(ChestService::SecondsRemaining(i)));
        }
        ActionButton(locker, action, 604, 37, 237, 57, [this, i] { ChestAction(i); }, ready ? Gold : Line, 19);
    }
}

void DeckShopScreen::ChestAction(int i) {
    switch (ChestService::StateOf(i)) {
        case ChestState::Locked:
            Draw(ChestService::StartUnlock(i) ? "Unlock timer started." : "Another chest is unlocking.");
            return;
        case ChestState::Ready: OpenChest(i); return;
        case ChestState::Unlocking: break;
    }
    const int32_t cost = ChestService::SkipCost(i);
    Node* dialog = Overlay("Open early?", "Spend " + std::to_string(cost) + " gems to finish this timer.", 616);
    ActionButton(dialog, "CANCEL", 48, 475, 320, 67, [dialog] { Close(dialog); }, Line, 24);
    ActionButton(dialog, "OPEN NOW", 395, 475, 373, 67,
                 [this, dialog, i] {
                     Close(dialog);
                     // The timer may have run out while the question was open: then nothing is charged.
                     if (ChestService::StateOf(i) == ChestState::Ready) {
                         OpenChest(i);
                         return;
                     }
                     std::string error;
                     if (ChestService::SkipWithGems(i, error))
                         OpenChest(i);
                     else
                         Draw(error);
                 },
                 Gold, 24);
}

void DeckShopScreen::OpenChest(int i) {
    ChestResult result;
    if (!ChestService::Open(i, result)) return;
    Draw("");
    ShowChestResult(result, "Chest opened");
}

void DeckShopScreen::ShowChestResult(const ChestResult& result, const std::string& title) {
    std::string lines = ScreenArt::Gain(result.coins, "coins") + "\n" + ScreenArt::Gain(result.gems, "gems");
    for (const ChestItem& item : result.items) lines += "\n" + item.name;
    Node* dialog = Overlay(title, lines, 616);
    Fx->GetNode().SetAsLastSibling();
    Fx->layer.Confetti(dialog->LocalToRoot().Apply({310, -160}), 40);
    Audio::Play(Sfx::Chest);
    ActionButton(dialog, "COLLECT", 48, 468, 720, 73, [dialog] { Close(dialog); }, Gold, 24);
}

// ---------------------------------------------------------------------------------------------
// Coin exchange

void DeckShopScreen::Bundles() {
    Label(Page, "CURRENCY EXCHANGE", 48, 420, 864, 45, {.size = 26, .color = Aqua, .bold = true});
    Node* content = Scroll(Page, 48, 491, 864, 879);
    float y = 0;
    for (const auto& bundle : ContentDatabase::Bundles()) {
        if (!bundle || bundle->priceGems <= 0) continue;
        Node* row = Surface(content, bundle->id, 0, y, 864, 110, Panel);
        PutImage(row, "Currency", 19, 26, 59, 59, SpriteFactory::Icon(IconId::Coin), bundle->tint);
        Label(row, bundle->displayName, 100, 11, 501, 46, {.size = 29, .color = Snow, .bold = true});
        Label(row, ScreenArt::Gain(bundle->grantCoins, "coins"), 101, 64, 492, 29, {.size = 22, .color = Muted});
        const GemBundleDef* def = bundle.get();
        ActionButton(row, std::to_string(bundle->priceGems) + " GEMS", 612, 30, 229, 51,
                     [this, def] {
                         if (!PurchaseAllowed()) return;
                         std::string error;
                         if (ShopService::TryBuyWithGems(*def, error)) {
                             Audio::Play(Sfx::Coin);
                             Draw("Exchange complete.");
                         } else {
                             Draw(error);
                         }
                     },
                     Gold, 18);
        y += 123;
    }
    content->sizeDelta.y = y;
}

}  // namespace keelwright
