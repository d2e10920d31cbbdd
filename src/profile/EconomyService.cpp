/*
 * Reads and changes both balances through one reference into the loaded SaveData. TrySpend checks
 * the price and then goes through Add, so the limits, the event and the save are handled in one
 * place.
 */
#include "profile/EconomyService.h"

#include <algorithm>

#include "core/EventBus.h"
#include "profile/SaveService.h"

namespace keelwright {

namespace {

int32_t& Balance(CurrencyType type) {
    SaveData& d = SaveService::Data();
    return type == CurrencyType::Gems ? d.gems : d.coins;
}

}  // namespace

int32_t EconomyService::Coins() { return SaveService::Data().coins; }
int32_t EconomyService::Gems() { return SaveService::Data().gems; }
int32_t EconomyService::Get(CurrencyType type) { return Balance(type); }

bool EconomyService::CanAfford(CurrencyType type, int32_t amount) { return Balance(type) >= amount; }

bool EconomyService::TrySpend(CurrencyType type, int32_t amount) {
    if (amount < 0 || Balance(type) < amount) return false;
    Add(type, -amount, true);
    return true;
}

void EconomyService::Add(CurrencyType type, int32_t amount, bool save) {
    if (amount == 0) return;
    int32_t& balance = Balance(type);
    // The sum is made in 64 bits so it cannot overflow before the clamp. The event carries the
    // requested amount, even where the clamp shortened the change.
    const int64_t next = static_cast<int64_t>(balance) + amount;
    balance = static_cast<int32_t>(std::clamp<int64_t>(next, 0, SaveData::MaxAmount));
    EventBus::Publish(CurrencyChangedEvent{type, balance, amount});
    if (save) SaveService::Save();
}

}  // namespace keelwright
