#pragma once

#include <memory>
#include <string_view>

#include "core/Rng.h"
#include "gameplay/BattleAction.h"
#include "gameplay/BattleEngine.h"

namespace keelwright::sim {

// Chooses the next action for one side of a running battle. The simulator asks the side whose
// turn it is; a chooser only reads the engine (bots work from engine.BuildView(slot)).
class SideChooser {
public:
    virtual ~SideChooser() = default;
    virtual std::string_view Name() const = 0;
    virtual BattleAction Choose(BattleEngine& engine, PlayerSlot slot, Rng& rng) = 0;
};

// The chooser registered under a name ("random"), or nullptr for an unknown name.
std::unique_ptr<SideChooser> MakeChooser(std::string_view name);

}  // namespace keelwright::sim
