/*
 * Supplies the two sentences shown for a card: what it does and where to tap. An unknown card gets
 * an empty effect and the enemy-square sentence.
 */
#include "ui/CardGuide.h"

#include <array>

#include "cards/CardDescriptions.h"
#include "cards/CardRules.h"

namespace keelwright {

namespace {
// Indexed by the value of CardTarget, so the order must follow that enum, and a new target needs
// its sentence at the matching position.
constexpr std::array<std::string_view, 9> Targets{
    "Tap the card to play it immediately.",
    "Tap a square on the enemy grid.",
    "Tap an undamaged section on your fleet.",
    "Tap a burning section on your fleet.",
    "Tap an empty square on your fleet grid.",
    "Tap an undamaged ship, then choose a direction.",
    "Tap an enemy column to strike.",
    "Tap the enemy grid to play this card.",
    "Tap an enemy row to strike.",
};
}  // namespace

std::string_view CardGuide::Effect(CardId card) {
    const CardDescription* d = CardDescriptions::Find(card);
    return d ? d->effect : std::string_view{};
}

std::string_view CardGuide::TargetSentence(CardTarget target) {
    const int i = static_cast<int>(target);
    // A value outside 0 to 8 falls back to entry 1, the enemy square.
    return i >= 0 && i < static_cast<int>(Targets.size()) ? Targets[static_cast<size_t>(i)] : Targets[1];
}

std::string_view CardGuide::Target(CardId card) {
    const CardRule* rule = CardRules::Find(card);
    return TargetSentence(rule ? rule->target : CardTarget::EnemyCell);
}

}  // namespace keelwright
