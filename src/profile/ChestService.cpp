/*
 * Keeps the player's waiting chests in the save and pays out their contents. A slot holds a chest
 * id and a start time: zero means locked, and the other states are computed from the clock, so
 * unlocking goes on while the game is closed. A chest is started or skipped with gems, then
 * opened, which rolls its rewards through Pay and RollItem and removes the slot. OpenNow pays a
 * chest that has no slot. Changes that belong together pass false for saving and are stored by one
 * write.
 */
#include "profile/ChestService.h"

#include <algorithm>

#include "content/ContentDatabase.h"
#include "core/Clock.h"
#include "core/EventBus.h"
#include "core/GameConstants.h"
#include "profile/EconomyService.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"

namespace keelwright {

namespace {

bool ValidIndex(int index) { return index >= 0 && index < static_cast<int>(ChestService::Slots().size()); }

const ChestDef* ChestOf(int index) {
    return ContentDatabase::Chest(ChestService::Slots()[static_cast<size_t>(index)].chestId);
}

// The 32-bit millisecond tick count seeds chest rolls.
int32_t RollSeed(int index) { return Clock::TickCount() ^ (index * 7919); }

}  // namespace

std::vector<ChestSlotSave>& ChestService::Slots() { return SaveService::Data().chests; }

bool ChestService::HasFreeSlot() { return static_cast<int>(Slots().size()) < GameConstants::MaxChestSlots; }

bool ChestService::Add(std::string_view chestId, bool save) {
    if (!HasFreeSlot()) return false;
    const auto& chests = ContentDatabase::Chests();
    if (std::none_of(chests.begin(), chests.end(), [&](const auto& c) { return c && c->id == chestId; }))
        return false;
    Slots().push_back({std::string(chestId), 0});
    if (save) SaveService::Save();
    // Published even when save is false; storing the new slot is then up to the caller.
    EventBus::Publish(InventoryChangedEvent{CosmeticKind::Card, std::nullopt});
    return true;
}

int32_t ChestService::SecondsRemaining(int index) {
    if (!ValidIndex(index)) return 0;
    const ChestDef* chest = ChestOf(index);
    const int64_t unlock = chest ? std::max(0, chest->unlockSeconds) : 0;
    const int64_t start = Slots()[static_cast<size_t>(index)].unlockStartUtcTicks;
    if (start == 0) return static_cast<int32_t>(unlock);
    const int64_t elapsedTicks = Clock::UtcNowTicks() - start;
    // With a wait of 10 seconds and 3.2 elapsed, 6.8 are left and the result is 7. Rounding up
    // keeps it above 0 until the time is really over, which StateOf needs to tell Unlocking from
    // Ready.
    const int64_t remainingTicks = unlock * Clock::TicksPerSecond - elapsedTicks;
    if (remainingTicks <= 0) return 0;
    // Round up to whole seconds.
    const int64_t seconds = (remainingTicks + Clock::TicksPerSecond - 1) / Clock::TicksPerSecond;
    return static_cast<int32_t>(std::min<int64_t>(seconds, INT32_MAX));
}

ChestState ChestService::StateOf(int index) {
    // The start time is tested first, so a chest with no waiting time still counts as Locked until
    // it is started.
    if (!ValidIndex(index) || Slots()[static_cast<size_t>(index)].unlockStartUtcTicks == 0) return ChestState::Locked;
    return SecondsRemaining(index) <= 0 ? ChestState::Ready : ChestState::Unlocking;
}

bool ChestService::AnyUnlocking() {
    for (int i = 0; i < static_cast<int>(Slots().size()); ++i)
        if (StateOf(i) == ChestState::Unlocking) return true;
    return false;
}

bool ChestService::StartUnlock(int index) {
    // One chest unlocks at a time; a Ready chest waiting to be opened does not block the next.
    if (!ValidIndex(index) || StateOf(index) != ChestState::Locked || AnyUnlocking()) return false;
    Slots()[static_cast<size_t>(index)].unlockStartUtcTicks = Clock::UtcNowTicks();
    SaveService::Save();
    return true;
}

int32_t ChestService::SkipCost(int index) { return ChestDef::SkipCostGems(SecondsRemaining(index)); }

// Works on a chest that was never started too, at the price of its full time, even while another
// one unlocks.
bool ChestService::SkipWithGems(int index, std::string& error) {
    if (!ValidIndex(index) || StateOf(index) == ChestState::Ready) {
        error = "Nothing to skip";
        return false;
    }
    const int32_t cost = SkipCost(index);
    if (!EconomyService::CanAfford(CurrencyType::Gems, cost)) {
        error = "Not enough gems";
        return false;
    }
    // The gems and the finished unlock are stored by one write.
    EconomyService::Add(CurrencyType::Gems, -cost, false);
    // A start two days back makes SecondsRemaining return 0 for waits of up to 172800 seconds.
    Slots()[static_cast<size_t>(index)].unlockStartUtcTicks = Clock::UtcNowTicks() - 2 * Clock::TicksPerDay;
    SaveService::Save();
    return true;
}

// The draws follow a fixed order: coins, gems if the chest has some, the item chance, then the
// item. Adding or moving one changes what a given seed pays.
void ChestService::Pay(ChestResult& result, Rng& rng, const ChestDef& chest) {
    result.chestId = chest.id;
    const int32_t coinMax = std::max(chest.coinMin, chest.coinMax);
    // A maximum below the minimum is raised to it: 50 and 30 give Range(50, 51).
    result.coins = rng.Range(chest.coinMin, coinMax + 1);
    result.gems = chest.gemMax <= 0 ? 0 : rng.Range(chest.gemMin, std::max(chest.gemMin, chest.gemMax) + 1);
    EconomyService::Add(CurrencyType::Coins, std::max(0, result.coins), false);
    if (result.gems > 0) EconomyService::Add(CurrencyType::Gems, result.gems, false);
    if (rng.Chance(chest.cosmeticChance)) RollItem(result, rng, chest);
}

bool ChestService::Open(int index, ChestResult& result) {
    if (!ValidIndex(index) || StateOf(index) != ChestState::Ready) return false;
    const ChestDef* chest = ChestOf(index);
    if (!chest) return false;
    Rng rng(RollSeed(index));
    result = ChestResult{};
    Pay(result, rng, *chest);
    // The rewards and the emptied slot are stored by one write, so a chest never pays twice or not at all.
    Slots().erase(Slots().begin() + index);
    // Later slots have moved down by one, so an index taken before opening may now name another
    // chest.
    SaveService::Save();
    EventBus::Publish(InventoryChangedEvent{CosmeticKind::Card, std::nullopt});
    return true;
}

// Nothing is saved here; the caller has to do it.
ChestResult ChestService::OpenNow(const ChestDef& chest, int32_t seed) {
    Rng rng(seed);
    ChestResult result;
    Pay(result, rng, chest);
    return result;
}

void ChestService::RollItem(ChestResult& result, Rng& rng, const ChestDef& chest) {
    // One step above the chest's own rarity, while a Legendary chest stays at Legendary.
    const Rarity cap = static_cast<Rarity>(std::min(static_cast<int>(chest.rarity) + 1,
                                                    static_cast<int>(Rarity::Legendary)));
    std::vector<ChestItem> candidates;
    const auto consider = [&](CosmeticKind kind, const auto& list) {
        for (const auto& record : list)
            if (record && !ShopService::IsOwned(kind, record->id) && record->rarity <= cap)
                candidates.push_back({kind, record->id, record->displayName, record->rarity, false, 0});
    };
    consider(CosmeticKind::Skin, ContentDatabase::Skins());
    consider(CosmeticKind::Arena, ContentDatabase::Arenas());
    consider(CosmeticKind::Emote, ContentDatabase::Emotes());

    if (!candidates.empty()) {
        ChestItem item = rng.Pick(candidates);
        // Stored with the rest of the chest's rewards by the caller's save.
        ShopService::Grant(item.kind, item.id, false);
        result.items.push_back(std::move(item));
        return;
    }
    // With no unowned item left up to the cap, 90 coins take the item's place. They are added to
    // result.coins as well, so that figure includes them.
    ChestItem bonus;
    bonus.kind = CosmeticKind::Skin;
    bonus.name = "Bonus coins";
    bonus.duplicate = true;
    bonus.coinRefund = 90;
    result.items.push_back(bonus);
    result.coins += 90;
    EconomyService::Add(CurrencyType::Coins, 90, false);
}

}  // namespace keelwright
