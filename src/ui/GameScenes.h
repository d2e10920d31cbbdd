#pragma once

#include "core/GameTypes.h"

namespace keelwright {

// Registers the game's scenes with the engine ("Battle", and a plain "MainMenu" and "Boot" when
// no other screen has claimed those names).
void RegisterGameScenes();

// Prepares a practice match against the computer for the player's trophies and opens the battle.
void OpenPracticeBattle(GameMode mode);
// Prepares the training lesson of that mode and opens the battle.
void OpenTraining(GameMode mode);

}  // namespace keelwright
