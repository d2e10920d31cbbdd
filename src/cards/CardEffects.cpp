/*
 * Builds one effect object for each card on first use and hands out references to it. Effects are
 * shared by all battles in the process and are reached as const, so what a play changes belongs in
 * the engine or player state passed to them.
 */
#include "cards/CardEffects.h"

#include "cards/EffectKinds.h"

namespace keelwright {

const std::map<CardId, std::unique_ptr<CardEffect>>& CardEffects::Registry() {
    static const auto registry = [] {
        std::map<CardId, std::unique_ptr<CardEffect>> map;
        const auto add = [&map](std::unique_ptr<CardEffect> effect) {
            // The id is read before the move, since the order in which call arguments are
            // evaluated is not fixed.
            const CardId id = effect->Id();
            // A second effect with the same id would be dropped, because emplace keeps the
            // existing entry.
            map.emplace(id, std::move(effect));
        };
        add(std::make_unique<ScanEffect>(CardId::Radar));
        add(std::make_unique<ScanEffect>(CardId::Sonar));
        add(std::make_unique<BarrageEffect>());
        add(std::make_unique<TorpedoEffect>());
        add(std::make_unique<ShiftEffect>());
        add(std::make_unique<JammerEffect>());
        add(std::make_unique<SmokeEffect>());
        add(std::make_unique<ShieldEffect>());
        add(std::make_unique<RepairEffect>());
        add(std::make_unique<MineEffect>(CardId::SeaMine, MineKind::Stun));
        add(std::make_unique<MineEffect>(CardId::DepthMine, MineKind::Counter));
        // One class serves several cards here; the id given to each object tells them apart.
        for (CardId id : {CardId::Airstrike, CardId::BurnOcean, CardId::Typhoon, CardId::Broadside,
                          CardId::ChainLightning})
            add(std::make_unique<PatternStrike>(id));
        add(std::make_unique<PatchCrew>());
        for (CardId id : {CardId::Armageddon, CardId::PoseidonHeal, CardId::PoseidonWrath, CardId::PirateShip,
                          CardId::Ironclad})
            add(std::make_unique<FleetSpecial>(id));
        return map;
    }();
    return registry;
}

const CardEffect& CardEffects::Get(CardId id) {
    const auto& registry = Registry();
    const auto it = registry.find(id);
    // Every card has an effect; a value naming no card falls back to the first one, and the
    // engine refuses such a card before asking ("Card not in hand").
    return it != registry.end() ? *it->second : *registry.begin()->second;
}

}  // namespace keelwright
