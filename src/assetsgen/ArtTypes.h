/*
 * Shared vocabulary of the art and sound code: two small maths helpers, the numbered sound effects
 * and music tracks, and the table of their names. The names are registered outside the namespace,
 * so the enums appear there fully qualified.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/ContentStyles.h"
#include "core/Color.h"
#include "core/Geometry.h"
#include "core/EnumNames.h"
#include "core/IconId.h"

namespace keelwright {

// x + (y − x)·t on every channel, alpha included.
constexpr Color Lerp(Color x, Color y, float t) { return x + (y - x) * t; }

// NaN passes through unchanged.
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

enum class Sfx : int32_t {
    Click = 0, Back = 1, Launch = 2, Splash = 3, ArmorHit = 4, Explosion = 5, Sunk = 6, CardPlay = 7,
    CardDeny = 8, TurnStart = 9, Ping = 10, Shield = 11, Repair = 12, MineArm = 13, MineBlast = 14, Jam = 15,
    Coin = 16, Chest = 17, Victory = 18, Defeat = 19, Emote = 20, Tick = 21, Error = 22, Place = 23,
    Rotate = 24, LevelUp = 25, Whoosh = 26, Unlock = 27, Shift = 28, Barrage = 29, StrikeFlyby = 30,
    OceanIgnition = 31, Typhoon = 32,
};

enum class MusicTrack : int32_t { None = 0, Menu = 1, Battle = 2, Campaign = 3 };

}  // namespace keelwright

// The names follow the enumerators in value order, from Click = 0 to Typhoon = 32. A new sound
// needs its name at the matching place.
KW_ENUM_NAMES(keelwright::Sfx, 0, "Click", "Back", "Launch", "Splash", "ArmorHit", "Explosion", "Sunk", "CardPlay",
              "CardDeny", "TurnStart", "Ping", "Shield", "Repair", "MineArm", "MineBlast", "Jam", "Coin", "Chest",
              "Victory", "Defeat", "Emote", "Tick", "Error", "Place", "Rotate", "LevelUp", "Whoosh", "Unlock", "Shift",
              "Barrage", "StrikeFlyby", "OceanIgnition", "Typhoon");
KW_ENUM_NAMES(keelwright::MusicTrack, 0, "None", "Menu", "Battle", "Campaign");
