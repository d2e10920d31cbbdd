/*
 * Turns a finished match into statistics, coins, chests, experience and rank changes on the loaded
 * profile. ApplyMatch drives the rest: it works out the pay, hands campaign matches to
 * CampaignService, then calls AddXp, which raises levels and grants cards. The payments it makes
 * itself pass save = false, so the write at its end stores them together. Chest chances come from
 * a replaceable source kept with the installed services.
 */
#include "profile/ProgressionService.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "cards/CardRules.h"
#include "core/EventBus.h"
#include "core/ServiceRegistry.h"
#include "profile/CampaignService.h"
#include "profile/ChestService.h"
#include "profile/EconomyService.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"

namespace keelwright {

// Where chest drops draw their chance, owned by the installed services.
struct ProgressionState {
    std::function<double()> source;  // a test's, else the generator
    std::mt19937 engine{std::random_device{}()};
};

namespace {

ProgressionState& Chance() { return ServiceRegistry::Ensure(ServiceRegistry::Current().progression); }

std::function<double()>& ChanceSource() { return Chance().source; }

// The source is looked up on each draw, so a change takes effect at once. The generator yields
// values from 0 up to but not including 1, so a test such as Draw() < 0.3 passes about 30% of the
// time.
double Draw() {
    if (ChanceSource()) return ChanceSource()();
    return std::uniform_real_distribution<double>(0.0, 1.0)(Chance().engine);
}

// Adding in 64 bits and capping at MaxAmount keeps a full counter at its limit instead of
// overflowing.
int32_t Bump(int32_t value, int32_t by = 1) {
    return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(value) + by, SaveData::MaxAmount));
}

}  // namespace

void ProgressionService::SetChanceSource(std::function<double()> source) { ChanceSource() = std::move(source); }

const std::array<RankTier, 6>& ProgressionService::Tiers() {
    static const std::array<RankTier, 6> tiers{{
        {"Bronze", 0, "#C98A52"},
        {"Silver", 400, "#C4CEDA"},
        {"Gold", 1000, "#F5C542"},
        {"Platinum", 1800, "#58E0D0"},
        {"Diamond", 2800, "#6AB8FF"},
        {"Admiral", 4000, "#FF5A7A"},
    }};
    return tiers;
}

int32_t ProgressionService::XpForNextLevel(int32_t level) { return 40 * level + 60; }

float ProgressionService::LevelProgress01() {
    const SaveData& d = SaveService::Data();
    const int32_t need = XpForNextLevel(d.level);
    if (need <= 0) return 1.0f;
    // The clamp matters at the top level, where experience keeps growing past what a level needs.
    return std::clamp(static_cast<float>(d.xp) / static_cast<float>(need), 0.0f, 1.0f);
}

bool ProgressionService::AddXp(int32_t xp, int32_t& newLevel) {
    SaveData& d = SaveService::Data();
    d.xp = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(d.xp) + xp, 0, SaveData::MaxAmount));
    bool rose = false;
    // One grant can cross several levels: 250 points at level 1 pay 100, then 140, and leave 10 at
    // level 3. At MaxLevel the loop stops and the experience stays in place.
    while (d.level < SaveData::MaxLevel && d.xp >= XpForNextLevel(d.level)) {
        d.xp -= XpForNextLevel(d.level);
        ++d.level;
        EconomyService::Add(CurrencyType::Coins, 100, false);
        if (d.level % 5 == 0) EconomyService::Add(CurrencyType::Gems, 10, false);
        EventBus::Publish(LevelUpEvent{d.level});
        rose = true;
    }
    // This runs even when no level was gained, so a card due at or below the current level is
    // granted on the next call if the profile lacks it.
    for (const CardRule& rule : CardRules::All())
        if (CardRules::UnlockLevel(rule.id) <= d.level) ShopService::Grant(CosmeticKind::Card, EnumText(rule.id), true);
    newLevel = d.level;
    return rose;
}

int ProgressionService::TierIndex(int32_t trophies) {
    const auto& tiers = Tiers();
    int index = 0;
    // The last tier whose minimum is reached wins, which needs the table in ascending order: 999
    // gives index 1, 1000 gives 2. Negative trophies stay at index 0.
    for (int i = 0; i < static_cast<int>(tiers.size()); ++i)
        if (tiers[static_cast<size_t>(i)].minTrophies <= trophies) index = i;
    return index;
}

const RankTier& ProgressionService::Tier(int32_t trophies) { return Tiers()[static_cast<size_t>(TierIndex(trophies))]; }

int32_t ProgressionService::NextTierTrophies(int32_t trophies) {
    const int index = TierIndex(trophies);
    const auto& tiers = Tiers();
    // In the top tier the index is held at the last entry, so the result is that tier's own
    // minimum, 4000.
    return tiers[static_cast<size_t>(std::min<int>(index + 1, static_cast<int>(tiers.size()) - 1))].minTrophies;
}

MatchRewards ProgressionService::ApplyMatch(const MatchResult& result) {
    SaveData& d = SaveService::Data();
    MatchRewards rewards;

    d.shipsSunk = Bump(d.shipsSunk, std::max(0, result.shipsSunk));
    if (result.won) {
        d.wins = Bump(d.wins);
        d.winStreak = Bump(d.winStreak);
    } else {
        d.losses = Bump(d.losses);
        d.winStreak = 0;
    }

    if (result.campaignNodeId.empty()) {
        double coins = 0.0;
        if (result.won) {
            const int base = result.type == MatchType::Practice ? 20 : result.type == MatchType::Ranked ? 60 : 40;
            // The streak already counts this win: the first win adds 0, the third 10, and the
            // sixth and later ones 25.
            const int streakBonus = std::clamp(5 * d.winStreak - 5, 0, 25);
            coins = base + streakBonus;
        } else {
            coins = result.type == MatchType::Practice ? 5 : result.type == MatchType::Ranked ? 15 : 10;
        }
        if (result.mode == GameMode::Extreme) coins *= 1.2;
        // The sums before the 1.2 factor are multiples of five, so the product is whole apart from
        // floating-point error, which the rounding removes: 45 becomes 54.
        rewards.coins = static_cast<int32_t>(std::nearbyint(coins));
        rewards.xp = result.won ? 40 : 15;
        if (result.forfeit && !result.won) {
            rewards.coins = 0;
            rewards.xp = 5;
        }
        if (result.type == MatchType::Ranked && !result.vsBot && result.rating >= 0) {
            // The tiers are compared before the stored rating is replaced; afterwards both sides
            // would be equal.
            rewards.tierChanged = TierIndex(d.onlineTrophies) != TierIndex(result.rating);
            d.onlineTrophies = result.rating;
            rewards.trophyDelta = result.ratingDelta;
            rewards.tierName = Tier(result.rating).name;
        }
        if (result.won && !result.forfeit) {
            std::string chest;
            // A ranked win always earns a chest, a casual one in about 60% of cases, and a
            // practice win makes no draw.
            if (result.type == MatchType::Ranked)
                chest = Draw() < 0.3 ? "silver" : "wooden";
            else if (result.type == MatchType::Casual && Draw() < 0.6)
                chest = "wooden";
            if (!chest.empty()) {
                if (ChestService::Add(chest, false))  // stored with the rest of the match below
                    rewards.chestId = chest;
                else
                    rewards.chestLost = true;
            }
        }
    } else {
        CampaignService::ApplyResult(result, rewards);
    }

    rewards.newTrophies = result.rating >= 0 ? result.rating : d.trophies;
    if (rewards.coins > 0) EconomyService::Add(CurrencyType::Coins, rewards.coins, false);
    if (rewards.gems > 0) EconomyService::Add(CurrencyType::Gems, rewards.gems, false);
    // Coins and gems for new levels go straight to the balances and are not added to rewards.coins
    // or rewards.gems.
    rewards.leveledUp = AddXp(rewards.xp, rewards.newLevel);

    // RecordWin stands before the unlockId test so that the win is counted even when the match has
    // already unlocked something else.
    if (result.won && !result.forfeit && FleetMastery::RecordWin(d.equippedSkin) && rewards.unlockId.empty()) {
        rewards.unlockKind = CosmeticKind::Skin;
        rewards.unlockId = d.equippedSkin;
    }

    SaveService::Save();
    // Published after the save, so listeners see the settled profile.
    EventBus::Publish(ProfileChangedEvent{});
    return rewards;
}

}  // namespace keelwright
