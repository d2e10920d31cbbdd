#pragma once

#include <string>

#include "core/GameTypes.h"

namespace keelwright {

class BattleEngine;
struct BattleAction;
struct PlayerState;

// What one card does. Validate answers whether the card may be played now with this action (and
// why not, in the player's words); Execute changes the boards through Board operations, fires
// through BattleEngine::ResolveShot, draws only from the engine's generator and reports through
// BattleEngine::Raise. `me` is the state of the player who plays the card.
class CardEffect {
public:
    virtual ~CardEffect() = default;
    virtual CardId Id() const = 0;
    virtual bool Validate(const BattleEngine& engine, const PlayerState& me, const BattleAction& action,
                          std::string& reason) const = 0;
    virtual void Execute(BattleEngine& engine, PlayerState& me, const BattleAction& action) const = 0;
};

}  // namespace keelwright
