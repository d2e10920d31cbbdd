#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/BotProfile.h"
#include "core/GameTypes.h"
#include "core/Rng.h"

namespace keelwright {

// Makes computer opponents: one matched to a player's trophies, or a named captain of fixed
// strength. Every draw comes from the given generator in a fixed order.
class BotRoster {
public:
    static const std::array<std::string_view, 18> Names;
    static const std::array<std::string_view, 6> Colors;

    // Below 450 trophies a Rookie (promoted to Skipper 40 % of the time from 300), up to 1399 a
    // Skipper, from 1400 an Admiral. The mode does not change the result.
    static BotProfile ForTrophies(int32_t trophies, Rng& rng, GameMode mode = GameMode::Classic);
    static BotProfile Make(std::string name, BotDifficulty difficulty, Rng& rng, std::string skinId,
                           std::string colorHex);
    // Think times and emote chance by strength; draws nothing.
    static void ApplyDifficultyTuning(BotProfile& profile, Rng& rng);
    // Radar or Sonar, then Shield or Repair, then shuffled core cards up to eight.
    static std::vector<CardId> RandomDeck(Rng& rng, BotDifficulty difficulty = BotDifficulty::Skipper);
};

}  // namespace keelwright
