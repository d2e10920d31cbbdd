#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/ContentCatalog.h"

namespace keelwright {

// The catalogue the game ships with, and the guarded additions merged into any catalogue in use.
class DefaultContent {
public:
    static const std::vector<std::string>& LayoutLagoon();
    static const std::vector<std::string>& LayoutFrozen();
    static const std::vector<std::string>& LayoutVolcano();
    static const std::vector<std::string>& LayoutRuins();
    static const std::vector<std::string>& LayoutStorm();
    static const std::vector<std::string>& LayoutNeon();

    static ContentCatalog Build();
    // Cards 11-14, each unless a card with its id exists.
    static void AddNewTactics(ContentCatalog& catalog);
    // Cards 15-21, the Blackwake and Trident skins and arenas, and the last two islands, each group
    // unless it is already present.
    static void AddExpansion(ContentCatalog& catalog);
    static void AddCampaign(ContentCatalog& catalog);

    // Record makers: each appends one record to the matching list.
    static void Card(ContentCatalog& c, CardId id, std::string name, std::string description, Rarity rarity,
                     std::string_view color, int32_t coinPrice, bool startsUnlocked);
    static void Skin(ContentCatalog& c, std::string id, std::string name, std::string description, Rarity rarity,
                     CurrencyType currency, int32_t price, bool owned, ShipStyle style, FxStyle fx,
                     std::string_view hull, std::string_view deck, std::string_view accent, std::string_view glow);
    static void Arena(ContentCatalog& c, std::string id, std::string name, std::string description, Rarity rarity,
                      CurrencyType currency, int32_t price, bool owned, ArenaTheme theme, std::string_view skyTop,
                      std::string_view waterTop, std::string_view waterBottom, std::string_view accent);
    static void Emote(ContentCatalog& c, std::string id, std::string name, std::string bubble, EmoteFace face,
                      Rarity rarity, int32_t price, bool owned);
    static void Chest(ContentCatalog& c, std::string id, std::string name, Rarity rarity, int32_t unlockSeconds,
                      int32_t coinMin, int32_t coinMax, int32_t gemMin, int32_t gemMax, float cosmeticChance,
                      float cardChance, std::string_view tint);
    static void Bundle(ContentCatalog& c, std::string id, std::string name, int32_t grantCoins, int32_t priceGems,
                       std::string badge, std::string_view tint);
    static void Island(ContentCatalog& c, std::string id, std::string name, std::string description, ArenaTheme theme,
                       std::string arenaId, float mapX, float mapY, std::string_view tint,
                       std::vector<CampaignNodeDef> nodes);

    // A node with the standard rewards of its rank (boss 220 coins, 10 gems, 120 XP; other 90, 0, 60).
    static CampaignNodeDef Node(std::string id, std::string captain, std::string title, std::string briefing,
                                std::string taunt, std::string defeatLine, bool boss, BotDifficulty difficulty,
                                GameMode mode, const std::vector<std::string>& layout, std::string colorHex,
                                std::string botSkinId);
    // Sets the node's unlock and rewards; the experience is half the coins.
    static void Reward(CampaignNodeDef& node, CosmeticKind kind, std::string id, int32_t coins, int32_t gems);
};

}  // namespace keelwright
