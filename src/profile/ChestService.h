#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "content/ChestDef.h"
#include "core/GameTypes.h"
#include "core/Rng.h"
#include "profile/SaveData.h"

namespace keelwright {

enum class ChestState : int32_t { Locked = 0, Unlocking = 1, Ready = 2 };

// One item a chest gave.
struct ChestItem {
    CosmeticKind kind = CosmeticKind::Skin;
    std::string id;
    std::string name;
    Rarity rarity = Rarity::Common;
    bool duplicate = false;  // nothing new was granted: coins were paid instead
    int32_t coinRefund = 0;
};

// What an opened chest paid.
struct ChestResult {
    std::string chestId;
    int32_t coins = 0;
    int32_t gems = 0;
    std::vector<ChestItem> items;
};

// Up to four chest slots: a chest waits locked, unlocks in real UTC time once started (one at a
// time), can be finished at once for gems, and pays coins, sometimes gems and a cosmetic when opened.
class ChestService {
public:
    static std::vector<ChestSlotSave>& Slots();
    static bool HasFreeSlot();
    // False when no slot is free or the catalogue has no chest with that id. Callers that pay more
    // in the same operation pass save = false and save once at the end.
    static bool Add(std::string_view chestId, bool save = true);

    static int32_t SecondsRemaining(int index);
    static ChestState StateOf(int index);
    static bool AnyUnlocking();
    static bool StartUnlock(int index);
    static int32_t SkipCost(int index);
    static bool SkipWithGems(int index, std::string& error);
    static bool Open(int index, ChestResult& result);

    // Pays a chest's contents straight away (a chest earned while every slot is full).
    static ChestResult OpenNow(const ChestDef& chest, int32_t seed);
    // The cosmetic roll of an opened chest.
    static void RollItem(ChestResult& result, Rng& rng, const ChestDef& chest);

private:
    static void Pay(ChestResult& result, Rng& rng, const ChestDef& chest);
};

}  // namespace keelwright

KW_ENUM_NAMES(keelwright::ChestState, 0, "Locked", "Unlocking", "Ready");
