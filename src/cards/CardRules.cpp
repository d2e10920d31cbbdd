#include "cards/CardRules.h"

#include <algorithm>

#include "core/GameConstants.h"

namespace keelwright {

namespace {

using enum CardId;
using T = CardTarget;
using C = CardCategory;

constexpr std::array<CardRule, CardRules::CardCount> kRules{{
    {Radar, 2, false, 2, T::EnemyCell, C::Recon},
    {Sonar, 3, false, 3, T::EnemyCell, C::Recon},
    {Barrage, 5, true, 3, T::None, C::Offense},
    {Torpedo, 4, true, 3, T::EnemyCell, C::Offense},
    {TacticalShift, 2, false, 0, T::OwnShipMove, C::Trick},
    {Jammer, 3, false, 0, T::None, C::Trick},
    {Smoke, 3, false, 0, T::None, C::Trick},
    {Shield, 2, false, 0, T::OwnShipCell, C::Defense},
    {Repair, 3, false, 0, T::OwnDamagedCell, C::Defense},
    {SeaMine, 3, false, 0, T::OwnEmptyCell, C::Trick},
    {DepthMine, 4, false, 0, T::OwnEmptyCell, C::Trick},
    {Airstrike, 8, true, 10, T::EnemyColumn, C::Offense},
    {BurnOcean, 6, true, 2, T::EnemyArea, C::Offense},
    {Typhoon, 7, true, 5, T::EnemyArea, C::Offense},
    {PatchCrew, 5, false, 2, T::OwnDamagedCell, C::Defense},
    {Broadside, 8, true, 10, T::EnemyRow, C::Offense},
    {Armageddon, 20, true, 10, T::None, C::Offense},
    {PoseidonHeal, 12, false, 0, T::None, C::Defense},
    {PoseidonWrath, 18, true, 0, T::None, C::Offense},
    {PirateShip, 14, false, 0, T::None, C::Defense},
    {ChainLightning, 9, true, 5, T::EnemyArea, C::Offense},
    {Ironclad, 8, false, 0, T::OwnShipCell, C::Defense},
}};

constexpr std::array<CardId, 8> kStarter{Radar, Sonar, Barrage, Shield, Repair, SeaMine, Airstrike, BurnOcean};

}  // namespace

const std::array<CardRule, CardRules::CardCount>& CardRules::All() { return kRules; }

const CardRule* CardRules::Find(CardId id) {
    return Exists(id) ? &kRules[static_cast<size_t>(id)] : nullptr;
}

const CardRule& CardRules::Get(CardId id) {
    const CardRule* rule = Find(id);
    return rule ? *rule : kRules[0];
}

int32_t CardRules::UnlockLevel(CardId card) {
    switch (card) {
        case Torpedo: return 4;
        case Smoke: return 2;
        case DepthMine: return 6;
        case Typhoon: return 5;
        case PatchCrew: return 3;
        default: return 1;
    }
}

const std::array<CardId, 8>& CardRules::Starter() { return kStarter; }

std::vector<CardId> CardRules::DefaultDeck() { return {kStarter.begin(), kStarter.end()}; }

std::vector<CardId> CardRules::SanitizeDeck(const std::vector<CardId>* deck, bool expanded) {
    std::vector<CardId> result;
    result.reserve(GameConstants::DeckSize);
    const auto has = [&](CardId c) { return std::find(result.begin(), result.end(), c) != result.end(); };
    if (deck) {
        for (CardId card : *deck) {
            if (result.size() >= GameConstants::DeckSize) break;
            if (!Exists(card) || (!expanded && IsExpansion(card)) || has(card)) continue;
            result.push_back(card);
        }
    }
    for (CardId card : kStarter) {
        if (result.size() >= GameConstants::DeckSize) break;
        if (!has(card)) result.push_back(card);
    }
    return result;
}

}  // namespace keelwright
