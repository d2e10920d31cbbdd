/*
 * Picks random actions by listing candidates and letting the engine and the card effects reject
 * the illegal ones. Choose narrows the hand with PlayableCards, then tries the cards in shuffled
 * order until LegalTargets finds a target for one, and otherwise fires. All randomness comes from
 * the caller's rng.
 */
#include "RandomChooser.h"

#include "cards/CardEffects.h"
#include "cards/CardRules.h"

namespace keelwright::sim {

std::vector<BattleAction> LegalTargets(const BattleEngine& engine, PlayerSlot slot, CardId card) {
    std::vector<BattleAction> actions;
    const PlayerState& me = engine.Get(slot);
    const CardEffect& effect = CardEffects::Get(card);
    std::string reason;
    // Validate alone decides what is legal, so the switch below may offer too many candidates. The
    // reason for a refusal is discarded.
    const auto consider = [&](Coord target, int32_t arg) {
        const BattleAction action = BattleAction::Play(slot, card, target, arg);
        if (effect.Validate(engine, me, action, reason)) actions.push_back(action);
    };
    switch (CardRules::Get(card).target) {
        case CardTarget::None: consider(Coord::Invalid, 0); break;
        // Each ship is named by its origin and tried in four directions, so five ships give 20
        // candidates.
        case CardTarget::OwnShipMove:
            for (const auto& ship : me.Board.Ships())
                for (int32_t dir = 0; dir < 4; ++dir) consider(ship->Origin, dir);
            break;
        case CardTarget::OwnShipCell:
        // Undamaged cells are offered too and left for Validate to judge.
        case CardTarget::OwnDamagedCell:
            for (const auto& ship : me.Board.Ships())
                for (Coord c : ship->Cells()) consider(c, 0);
            break;
        default:
            for (Coord c : engine.AllCells()) consider(c, 0);
            break;
    }
    return actions;
}

std::vector<CardId> PlayableCards(const BattleEngine& engine, PlayerSlot slot) {
    std::vector<CardId> cards;
    const PlayerState& me = engine.Get(slot);
    // A player without a card cycle has no hand, so the list is empty.
    if (!me.Cycle) return cards;
    std::string reason;
    for (CardId card : me.Cycle->Hand())
        if (engine.CanPlayCard(slot, card, reason)) cards.push_back(card);
    return cards;
}

BattleAction RandomChooser::Choose(BattleEngine& engine, PlayerSlot slot, Rng& rng) {
    // Outside Extreme mode the chance is not drawn, so the rng does not advance here.
    if (engine.IsExtreme() && rng.Chance(CardChance)) {
        // A random playable card, then a random target its effect accepts; cards without one are passed over.
        std::vector<CardId> cards = PlayableCards(engine, slot);
        rng.Shuffle(cards);
        for (CardId card : cards) {
            const std::vector<BattleAction> targets = LegalTargets(engine, slot, card);
            if (!targets.empty()) return rng.Pick(targets);
        }
    }
    return BattleAction::Fire(slot, rng.Pick(engine.Opp(slot).Board.FireableCells()));
}

// An unknown name gives a null pointer, which the caller must test for.
std::unique_ptr<SideChooser> MakeChooser(std::string_view name) {
    if (name == "random") return std::make_unique<RandomChooser>();
    return nullptr;
}

}  // namespace keelwright::sim
