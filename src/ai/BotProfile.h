#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cards/CardRules.h"
#include "core/GameTypes.h"

namespace keelwright {

// A computer opponent: its shown name, strength, think-time range, emote habit, trophies, looks
// and deck.
struct BotProfile {
    std::string name = "Bot";
    BotDifficulty difficulty = BotDifficulty::Skipper;
    float thinkMin = 0.7f;  // seconds
    float thinkMax = 1.8f;  // seconds
    float emoteChance = 0.2f;
    int32_t trophies = 200;
    std::string skinId = "classic_navy";
    std::vector<CardId> deck = CardRules::DefaultDeck();
    std::string colorHex = "#E85D5D";

    friend bool operator==(const BotProfile&, const BotProfile&) = default;
};

}  // namespace keelwright
