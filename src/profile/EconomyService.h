#pragma once

#include <cstdint>

#include "core/GameTypes.h"

namespace keelwright {

// The two currencies of the profile; the only place that changes them. Balances stay within
// 0..SaveData::MaxAmount.
class EconomyService {
public:
    static int32_t Coins();
    static int32_t Gems();
    static int32_t Get(CurrencyType type);
    static bool CanAfford(CurrencyType type, int32_t amount);
    // False when `amount` is negative or more than the balance; otherwise takes it and saves.
    static bool TrySpend(CurrencyType type, int32_t amount);
    // Changes a balance (never below 0), publishes CurrencyChangedEvent and saves when asked.
    // Nothing happens for 0. Callers making several changes pass save = false and save once.
    static void Add(CurrencyType type, int32_t amount, bool save = true);
};

}  // namespace keelwright
