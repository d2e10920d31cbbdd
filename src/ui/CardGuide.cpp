#include "ui/CardGuide.h"

#include <array>

#include "cards/CardRules.h"

namespace keelwright {

namespace {
constexpr std::array<std::string_view, CardRules::CardCount> Effects{
    "Counts unhit ship sections inside a 2 by 2 area. It shows the total for the area.",
    "Counts unhit ship sections inside a 3 by 3 area. It shows the total for the area.",
    "Fires up to 3 shots at random open squares.",
    "Fires at your target and its left and right neighbors.",
    "Moves one undamaged ship by one square if it fits.",
    "Your opponent's next normal shot may drift to a nearby square.",
    "Hides part of your opponent's target view and can scramble their scans for one turn.",
    "Absorbs the next hit on one undamaged section of your ship.",
    "Restores one damaged section of a ship that is still afloat.",
    "If hit, the mine makes the opponent skip their next turn.",
    "If hit, the mine fires an automatic counter-shot.",
    "Attacks every open square in one enemy column.",
    "Attacks a 2 by 2 square of enemy waters.",
    "Attacks the chosen square and its four neighbors in a cross.",
    "Restores up to two damaged sections on the same ship.",
    "Attacks every open square in one enemy row.",
    "Rains up to ten meteors on different open squares.",
    "Restores every damaged section of every surviving ship.",
    "Sinks one random enemy ship, including any armor.",
    "Deploys one black ship. Its three sections each take two normal hits.",
    "Attacks your target and its four diagonal neighbors.",
    "Armors every undamaged section of one ship.",
};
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
    const int i = static_cast<int>(card);
    return i >= 0 && i < CardRules::CardCount ? Effects[static_cast<size_t>(i)] : std::string_view{};
}

std::string_view CardGuide::TargetSentence(CardTarget target) {
    const int i = static_cast<int>(target);
    return i >= 0 && i < static_cast<int>(Targets.size()) ? Targets[static_cast<size_t>(i)] : Targets[1];
}

std::string_view CardGuide::Target(CardId card) {
    const CardRule* rule = CardRules::Find(card);
    return TargetSentence(rule ? rule->target : CardTarget::EnemyCell);
}

}  // namespace keelwright
