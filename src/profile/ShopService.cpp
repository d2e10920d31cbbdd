/*
 * Handles what the player owns, equips, buys and plays with, working directly on the lists in
 * SaveService::Data(). Prices come from ContentDatabase and balances from EconomyService; TryBuy
 * joins them, and daily offers are bought through it with their own price. A change to several
 * values is made in memory first and stored by one final save. InventoryChangedEvent tells
 * listeners about grants, equipment and deck changes. The mastery part counts wins per skin and
 * lets a skin be gilded once it has enough.
 */
#include "profile/ShopService.h"

#include <algorithm>
#include <cmath>

#include "cards/CardRules.h"
#include "content/ContentDatabase.h"
#include "core/EventBus.h"
#include "core/GameConstants.h"
#include "core/Rng.h"
#include "core/UtcDate.h"
#include "profile/EconomyService.h"
#include "profile/SaveService.h"

namespace keelwright {

namespace {

bool Contains(const std::vector<std::string>& list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

template <class T>
const T* FindExact(const std::vector<std::shared_ptr<T>>& list, std::string_view id) {
    // Null records are skipped. The returned pointer is owned by the list's shared_ptr, so it must
    // not outlive that record.
    for (const auto& record : list)
        if (record && record->id == id) return record.get();
    return nullptr;
}

}  // namespace

// Returns a reference into the live profile, so changes through it take effect at once. Don't keep
// it across SetStorage, ResetAll or Unload, which destroy that profile. Card has no case of its
// own and falls to the default.
std::vector<std::string>& ShopService::OwnedList(CosmeticKind kind) {
    SaveData& d = SaveService::Data();
    switch (kind) {
        case CosmeticKind::Skin: return d.ownedSkins;
        case CosmeticKind::Arena: return d.ownedArenas;
        case CosmeticKind::Emote: return d.ownedEmotes;
        default: return d.ownedCards;
    }
}

bool ShopService::IsOwned(CosmeticKind kind, std::string_view id) { return Contains(OwnedList(kind), id); }
bool ShopService::IsOwned(CardId card) { return IsOwned(CosmeticKind::Card, EnumText(card)); }

// An empty id or an item already owned ends here with no event and no save. Listeners run before
// the write. With save false the caller must store the change itself.
void ShopService::Grant(CosmeticKind kind, std::string_view id, bool save) {
    if (id.empty() || IsOwned(kind, id)) return;
    OwnedList(kind).emplace_back(id);
    EventBus::Publish(InventoryChangedEvent{kind, std::string(id)});
    if (save) SaveService::Save();
}

// Only skins and arenas have a single equipped item; emotes and cards are lists, which IsEquipped
// searches instead.
std::optional<std::string> ShopService::EquippedId(CosmeticKind kind) {
    const SaveData& d = SaveService::Data();
    if (kind == CosmeticKind::Skin) return d.equippedSkin;
    if (kind == CosmeticKind::Arena) return d.equippedArena;
    return std::nullopt;
}

bool ShopService::IsEquipped(CosmeticKind kind, std::string_view id) {
    const SaveData& d = SaveService::Data();
    if (kind == CosmeticKind::Card) return Contains(d.deck, id);
    if (kind == CosmeticKind::Emote) return Contains(d.equippedEmotes, id);
    const auto equipped = EquippedId(kind);
    return equipped && *equipped == id;
}

// For skins and arenas this replaces the current one, but for emotes it toggles: with four
// equipped, passing one of them leaves three, and passing it again puts it back at the end. Cards
// are refused, as they are equipped through SetDeck.
bool ShopService::Equip(CosmeticKind kind, std::string_view id) {
    if (!IsOwned(kind, id)) return false;
    SaveData& d = SaveService::Data();
    switch (kind) {
        case CosmeticKind::Emote: {
            auto& emotes = d.equippedEmotes;
            const auto it = std::find(emotes.begin(), emotes.end(), id);
            if (it == emotes.end()) {
                // Checked before adding, so the sixth emote fits and a seventh is refused with
                // nothing published or saved.
                if (static_cast<int>(emotes.size()) >= SaveData::MaxEquippedEmotes) return false;
                emotes.emplace_back(id);
            } else if (emotes.size() > 1) {
                // The last emote is never taken off; the call still succeeds, publishes and saves.
                emotes.erase(it);
            }
            break;
        }
        case CosmeticKind::Arena: d.equippedArena = std::string(id); break;
        case CosmeticKind::Skin: d.equippedSkin = std::string(id); break;
        default: return false;
    }
    EventBus::Publish(InventoryChangedEvent{kind, std::string(id)});
    SaveService::Save();
    return true;
}

// On false, currency and price keep the values the caller gave them.
bool ShopService::TryGetPrice(CosmeticKind kind, std::string_view id, CurrencyType& currency, int32_t& price) {
    switch (kind) {
        case CosmeticKind::Emote: {
            const EmoteDef* emote = ContentDatabase::Emote(id);
            if (!emote) return false;
            currency = emote->currency;
            price = emote->price;
            return true;
        }
        case CosmeticKind::Card: {
            // The id must both parse as a card and have a definition. Cards are always priced in
            // coins.
            const auto card = ContentDatabase::ParseCard(id);
            const CardDef* def = card ? ContentDatabase::Card(*card) : nullptr;
            if (!def) return false;
            currency = CurrencyType::Coins;
            price = def->coinPrice;
            return true;
        }
        case CosmeticKind::Skin: {
            // An id the catalogue does not hold has no price: buying it would grant an item that
            // does not exist at another item's price.
            const ShipSkinDef* skin = FindExact(ContentDatabase::Skins(), id);
            if (!skin) return false;
            currency = skin->currency;
            price = skin->price;
            return true;
        }
        case CosmeticKind::Arena: {
            const ArenaDef* arena = FindExact(ContentDatabase::Arenas(), id);
            if (!arena) return false;
            currency = arena->currency;
            price = arena->price;
            return true;
        }
    }
    return false;
}

bool ShopService::TryBuy(CosmeticKind kind, std::string_view id, std::string& error,
                         std::optional<int32_t> priceOverride) {
    // The checks run from ownership to existence to card rules to balance, and nothing changes
    // until the last one passes, so a refused purchase leaves the profile as it was.
    if (IsOwned(kind, id)) {
        error = "Already owned";
        return false;
    }
    CurrencyType currency = CurrencyType::Coins;
    int32_t price = 0;
    if (!TryGetPrice(kind, id, currency, price)) {
        error = "Unknown item";
        return false;
    }
    if (kind == CosmeticKind::Card) {
        const auto card = ContentDatabase::ParseCard(id);
        // Looks at the catalogue price, because the override is applied only afterwards: a
        // discounted offer cannot make a card without a price purchasable.
        if (!card || !CardRules::IsExpansion(*card) || price < 1) {
            error = "Cards unlock through play";
            return false;
        }
    }
    if (priceOverride) price = *priceOverride;
    // A price of 0 passes. A negative one must not, since adding -price would then raise the
    // balance; it ends in the same "Not enough" message.
    if (price >= 0 && EconomyService::Get(currency) >= price) {
        // Not saved here: Grant stores the lower balance and the new item together, so the payment
        // is never written without the item.
        EconomyService::Add(currency, -price, false);
        Grant(kind, id, true);
        return true;
    }
    error = currency == CurrencyType::Gems ? "Not enough gems" : "Not enough coins";
    return false;
}

// Builds a playable deck from the stored names without changing the profile. The result can hold
// fewer than DeckSize cards when the player owns too few.
std::vector<CardId> ShopService::GetDeck() {
    std::vector<CardId> kept;
    const auto has = [&kept](CardId c) { return std::find(kept.begin(), kept.end(), c) != kept.end(); };
    for (const auto& name : SaveService::Data().deck) {
        const auto card = ContentDatabase::ParseCard(name);
        // Drops names that no longer parse, cards not owned and repeats, while keeping the stored
        // order.
        if (card && IsOwned(*card) && !has(*card)) kept.push_back(*card);
    }
    // A complete deck is returned exactly as the player arranged it; the filling below is only for
    // a short or oversized one.
    if (kept.size() == static_cast<size_t>(GameConstants::DeckSize)) return kept;

    std::vector<CardId> deck;
    // Ownership is checked again because the sanitized list need not consist only of the cards
    // passed in.
    for (CardId card : CardRules::SanitizeDeck(kept, true))
        if (IsOwned(card)) deck.push_back(card);
    // Remaining places go to owned cards in the order of CardRules::All, so the same profile gives
    // the same deck each time.
    for (const CardRule& rule : CardRules::All()) {
        if (deck.size() >= static_cast<size_t>(GameConstants::DeckSize)) break;
        if (IsOwned(rule.id) && std::find(deck.begin(), deck.end(), rule.id) == deck.end()) deck.push_back(rule.id);
    }
    return deck;
}

// Accepts only a full deck of existing, owned and distinct cards. All checks come before the first
// change, so a refused deck leaves the stored one alone.
bool ShopService::SetDeck(const std::vector<CardId>& deck) {
    if (deck.size() != static_cast<size_t>(GameConstants::DeckSize)) return false;
    for (size_t i = 0; i < deck.size(); ++i) {
        if (!CardRules::Exists(deck[i]) || !IsOwned(deck[i])) return false;
        // Searches only the cards before position i; getting the end of that range back means no
        // repeat. For i = 2 it looks at positions 0 and 1.
        if (std::find(deck.begin(), deck.begin() + static_cast<std::ptrdiff_t>(i), deck[i]) !=
            deck.begin() + static_cast<std::ptrdiff_t>(i))
            return false;
    }
    std::vector<std::string> names;
    for (CardId card : deck) names.push_back(EnumText(card));
    SaveService::Data().deck = std::move(names);
    SaveService::Save();
    // No id is given because the deck changes as a whole. Unlike Grant and Equip, the event
    // follows the save.
    EventBus::Publish(InventoryChangedEvent{CosmeticKind::Card, std::nullopt});
    return true;
}

// A card without a rule adds 0 to the total but still counts in the divisor. Costs 3, 4, 5 and 2
// give 14 / 4 = 3.5.
float ShopService::AverageDeckCost(const std::vector<CardId>& deck) {
    if (deck.empty()) return 0.0f;
    int64_t total = 0;
    for (CardId card : deck)
        if (const CardRule* rule = CardRules::Find(card)) total += rule->cost;
    return static_cast<float>(total) / static_cast<float>(deck.size());
}

ShopOffer ShopService::Offer(CosmeticKind kind, std::string id, std::string name, Rarity rarity,
                             CurrencyType currency, int32_t price) {
    ShopOffer offer;
    offer.kind = kind;
    offer.id = std::move(id);
    offer.name = std::move(name);
    offer.rarity = rarity;
    offer.currency = currency;
    // The offer takes a quarter off: 100 becomes 75, 10 gives 7.5 and rounds to 8, 6 gives 4.5 and
    // rounds to 4. The lower limit of 1 keeps an offer from being free, even for a base price of
    // 0.
    offer.basePrice = price;
    // Nearest integer, an exact half going to the even neighbour (the default rounding mode).
    offer.price = std::max<int32_t>(1, static_cast<int32_t>(std::nearbyint(static_cast<double>(price) * 0.75)));
    return offer;
}

// Gathers the skins, arenas and emotes the player lacks; cards are never offered. The result
// depends on the UTC date and on which items are still unowned.
std::vector<ShopOffer> ShopService::GetDailyOffers(int count) {
    std::vector<ShopOffer> offers;
    for (const auto& skin : ContentDatabase::Skins())
        if (skin && !IsOwned(CosmeticKind::Skin, skin->id))
            offers.push_back(
                Offer(CosmeticKind::Skin, skin->id, skin->displayName, skin->rarity, skin->currency, skin->price));
    for (const auto& arena : ContentDatabase::Arenas())
        if (arena && !IsOwned(CosmeticKind::Arena, arena->id))
            offers.push_back(Offer(CosmeticKind::Arena, arena->id, arena->displayName, arena->rarity, arena->currency,
                                   arena->price));
    for (const auto& emote : ContentDatabase::Emotes())
        if (emote && !IsOwned(CosmeticKind::Emote, emote->id))
            offers.push_back(Offer(CosmeticKind::Emote, emote->id, emote->displayName, emote->rarity, emote->currency,
                                   emote->price));

    // Sorting by kind and id gives the shuffle a fixed starting order, so rearranging the
    // catalogue does not change the day's offers.
    const auto key = [](const ShopOffer& o) { return EnumText(o.kind) + o.id; };
    std::sort(offers.begin(), offers.end(), [&](const ShopOffer& a, const ShopOffer& b) { return key(a) < key(b); });
    // The date is the seed, so repeated calls on one UTC day shuffle the same list the same way.
    Rng rng(UtcDate::Today().Number());
    rng.Shuffle(offers);
    // A negative count means no limit, 0 gives an empty list, and a count above the number of
    // offers returns them all.
    if (count >= 0 && offers.size() > static_cast<size_t>(count)) offers.resize(static_cast<size_t>(count));
    return offers;
}

// Goes through TryBuy with the offer price as override, so an offer still on screen after its item
// was bought is refused as already owned.
bool ShopService::TryBuyOffer(const ShopOffer& offer, std::string& error) {
    return TryBuy(offer.kind, offer.id, error, offer.price);
}

bool ShopService::TryBuyWithGems(const GemBundleDef& bundle, std::string& error) {
    // A bundle that grants nothing would take gems for nothing.
    if (bundle.priceGems <= 0 || bundle.grantCoins <= 0) {
        error = "Not a gem purchase";
        return false;
    }
    if (!EconomyService::CanAfford(CurrencyType::Gems, bundle.priceGems)) {
        error = "Not enough gems";
        return false;
    }
    // Both changes are stored by one write, so the gems are never taken without the coins.
    EconomyService::Add(CurrencyType::Gems, -bundle.priceGems, false);
    EconomyService::Add(CurrencyType::Coins, bundle.grantCoins, true);
    return true;
}

// ---- mastery ----

SkinMastery* FleetMastery::Find(std::string_view skin) {
    // The pointer leads into the profile's vector: adding an entry can move the elements and leave
    // it dangling.
    for (auto& entry : SaveService::Data().skinMastery)
        if (entry.id == skin) return &entry;
    return nullptr;
}

int32_t FleetMastery::Wins(std::string_view skin) {
    const SkinMastery* entry = Find(skin);
    return entry ? entry->wins : 0;
}

// Tells whether the gilded look is switched on, not whether the skin is the one in use.
bool FleetMastery::IsEquipped(std::string_view skin) {
    const SkinMastery* entry = Find(skin);
    return entry && entry->gilded;
}

// Returns true just once per skin, on the win that reaches WinsRequired. The count is neither
// saved nor published here, so the caller has to save.
bool FleetMastery::RecordWin(std::string_view skin) {
    SkinMastery* entry = Find(skin);
    if (!entry) {
        auto& list = SaveService::Data().skinMastery;
        list.push_back({std::string(skin), 0, false});
        // Taken after push_back, which may have moved the list.
        entry = &list.back();
    }
    // The count stops at WinsRequired, so later wins change nothing and do not report the
    // milestone again.
    if (entry->wins >= WinsRequired) return false;
    ++entry->wins;
    return entry->wins == WinsRequired;
}

// Does nothing, not even a save, for a skin without an entry or with too few wins.
void FleetMastery::Toggle(std::string_view skin) {
    SkinMastery* entry = Find(skin);
    if (!entry || entry->wins < WinsRequired) return;
    entry->gilded = !entry->gilded;
    SaveService::Save();
}

}  // namespace keelwright
