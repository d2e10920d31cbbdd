#pragma once

#include <optional>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "core/Rng.h"
#include "gameplay/BattleAction.h"
#include "gameplay/PlayerView.h"

namespace keelwright {

// The computer opponent's decision maker. It keeps nothing between decisions but its generator,
// which it shares with its controller: everything is recomputed from the view each time, and every
// random choice is drawn in a fixed order so that a seed replays a battle exactly.
class SmartBot {
public:
    // A density over the enemy grid, indexed y * N + x.
    struct Density {
        int32_t size = 0;
        std::vector<float> cells;
        float At(Coord c) const { return cells[static_cast<size_t>(c.y * size + c.x)]; }
        float& At(Coord c) { return cells[static_cast<size_t>(c.y * size + c.x)]; }
    };
    struct Candidate {
        BattleAction action;
        float score = 0.0f;
    };

    static constexpr float RookieThreshold = 35.0f;
    static constexpr float SkipperThreshold = 42.0f;
    static constexpr float AdmiralThreshold = 30.0f;

    // The generator is the controller's and must outlive the bot.
    SmartBot(BotDifficulty difficulty, Rng& rng) : Difficulty(difficulty), _rng(&rng) {}

    BotDifficulty Difficulty;

    // A card worth playing now, otherwise a shot.
    BattleAction Decide(const PlayerView& view);
    // Coord::Invalid when no cell can be fired at.
    Coord ChooseShot(const PlayerView& view);
    Coord RookieShot(const PlayerView& view, const std::vector<Coord>& fireable, const std::vector<Coord>& hits);
    Density BuildDensity(const PlayerView& view, bool useScans) const;
    std::optional<BattleAction> BestWindow(const PlayerView& view, CardId card, int32_t size, const Density& density);
    std::optional<BattleAction> BestStrike(const PlayerView& view, CardId card, const Density& density) const;
    // The best card of the hand when it clears this strength's threshold.
    bool TryPlayCard(const PlayerView& view, BattleAction& action);

private:
    std::optional<Candidate> CardCandidate(const PlayerView& view, CardId card, std::optional<Density>& density);
    Rng* _rng;
};

// A shot for a player who let the clock run out, chosen as a Rookie would.
struct AutoShot {
    static Coord Pick(const PlayerView& view, Rng& rng);
};

}  // namespace keelwright
