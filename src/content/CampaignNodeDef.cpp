/*
 * Derives a campaign node's rock cells from its text map and builds its one-line rule summary. The
 * summary counts rocks through the same parser, so the two agree.
 */
#include "content/CampaignNodeDef.h"

#include <charconv>

namespace keelwright {

// Rows may differ in length, and the cells come out row by row: "..#" as the first row gives (2,
// 0).
std::vector<Coord> CampaignNodeDef::Rocks() const {
    std::vector<Coord> rocks;
    for (size_t y = 0; y < layout.size(); ++y) {
        const std::string& row = layout[y];
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#') rocks.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    return rocks;
}

namespace {

// The shortest decimal text that reads back as the same float (12 -> "12", 12.5 -> "12.5").
std::string ShortestDecimal(float value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars adds no terminator, so the string is built from the range up to end.
    return ec == std::errc{} ? std::string(buffer, end) : std::to_string(value);
}

}  // namespace

std::string CampaignNodeDef::ModifierSummary() const {
    // The mode is always present; modifiers left at zero or false add nothing.
    std::string summary = mode == GameMode::Extreme ? "Extreme Cards" : "Classic";
    const auto add = [&summary](const std::string& item) { summary += "  \u2022  " + item; };
    const size_t rockCount = Rocks().size();
    if (rockCount > 0) add(std::to_string(rockCount) + " rocks");
    if (extendedFleet) add("Bonus gunboat");
    if (enemyMines > 0) add(std::to_string(enemyMines) + " hidden mines");
    if (enemyBonusEnergy > 0) add("Enemy +" + std::to_string(enemyBonusEnergy) + " energy");
    if (playerStartEnergy > 0) add("Start with " + std::to_string(playerStartEnergy) + " energy");
    if (playerEnergyPenalty > 0) add("You -" + std::to_string(playerEnergyPenalty) + " energy");
    if (turnSeconds > 0.0f) add(ShortestDecimal(turnSeconds) + "s turns");
    return summary;
}

}  // namespace keelwright
