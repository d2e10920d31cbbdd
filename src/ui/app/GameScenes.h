#pragma once

namespace keelwright {

// The game's scenes (boot, main menu, battle) registered with the engine by name. It sits above the
// screens so that the kit in src/ui never includes a screen.
void RegisterGameScenes();

}  // namespace keelwright
