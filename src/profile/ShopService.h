#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/GemBundleDef.h"
#include "core/GameTypes.h"
#include "profile/SaveData.h"
#include "profile/ShopOffer.h"

namespace keelwright {

// Everything the player can own: ownership, equipping, prices, buying, the daily offers, the coin
// exchange and the deck. Failures are false results with the player-facing message in `error`.
class ShopService {
public:
    static std::vector<std::string>& OwnedList(CosmeticKind kind);
    static bool IsOwned(CosmeticKind kind, std::string_view id);
    static bool IsOwned(CardId card);
    // Adds an item not yet owned, publishes InventoryChangedEvent and saves when asked.
    static void Grant(CosmeticKind kind, std::string_view id, bool save = true);

    static std::optional<std::string> EquippedId(CosmeticKind kind);
    static bool IsEquipped(CosmeticKind kind, std::string_view id);
    static bool Equip(CosmeticKind kind, std::string_view id);

    static bool TryGetPrice(CosmeticKind kind, std::string_view id, CurrencyType& currency, int32_t& price);
    static bool TryBuy(CosmeticKind kind, std::string_view id, std::string& error,
                       std::optional<int32_t> priceOverride = std::nullopt);

    // The playable deck: the stored deck's owned cards, repaired to eight when needed (the stored
    // names are not rewritten).
    static std::vector<CardId> GetDeck();
    static bool SetDeck(const std::vector<CardId>& deck);
    static float AverageDeckCost(const std::vector<CardId>& deck);

    static std::vector<ShopOffer> GetDailyOffers(int count);
    static ShopOffer Offer(CosmeticKind kind, std::string id, std::string name, Rarity rarity, CurrencyType currency,
                           int32_t price);
    static bool TryBuyOffer(const ShopOffer& offer, std::string& error);
    static bool TryBuyWithGems(const GemBundleDef& bundle, std::string& error);
};

// Wins per ship skin; three wins let a skin be shown gilded.
class FleetMastery {
public:
    static constexpr int32_t WinsRequired = 3;

    static SkinMastery* Find(std::string_view skin);
    static int32_t Wins(std::string_view skin);
    // The gilded flag: the battle screen then draws the fleet gilded.
    static bool IsEquipped(std::string_view skin);
    // Counts a win; true exactly when this win completed the mastery. The caller saves.
    static bool RecordWin(std::string_view skin);
    static void Toggle(std::string_view skin);
};

}  // namespace keelwright
