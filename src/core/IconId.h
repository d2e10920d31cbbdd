/*
 * Numbers the icons by their position in the enumeration and repeats their names in the same
 * order, so the two lists must change together.
 */
#pragma once

#include <cstdint>

#include "core/EnumNames.h"

namespace keelwright {

// The interface icons drawn by the sprite factory.
enum class IconId : int32_t {
    // Values are implicit, from Coin = 0 to Wave = 41, so inserting an icon renumbers those after
    // it.
    Coin, Gem, Energy, Trophy, Star, StarEmpty, Lock, Check, Cross, Rotate, Shield, Mine, Radar, Crosshair,
    Splash, Missile, Smoke, Wrench, Play, Anchor, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Dice, Skull,
    Flame, Gear, Home, Sword, Map, Cart, Cards, Heart, Pause, Flag, Bell, Gift, Emote, Sound, Music, Wave,
};

}  // namespace keelwright

// Holds 42 names, one for each enumerator.
KW_ENUM_NAMES(keelwright::IconId, 0, "Coin", "Gem", "Energy", "Trophy", "Star", "StarEmpty", "Lock", "Check",
              "Cross", "Rotate", "Shield", "Mine", "Radar", "Crosshair", "Splash", "Missile", "Smoke", "Wrench",
              "Play", "Anchor", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Dice", "Skull", "Flame", "Gear",
              "Home", "Sword", "Map", "Cart", "Cards", "Heart", "Pause", "Flag", "Bell", "Gift", "Emote", "Sound",
              "Music", "Wave");
