#pragma once

#include <cstdint>
#include <string>

#include "core/EnumNames.h"

namespace keelwright {

// Hull drawing style of a ship skin.
enum class ShipStyle : int32_t { Navy = 0, Pirate = 1, Cyber = 2, Magma = 3, Ghost = 4 };
// Hit and sinking effect style of a ship skin.
enum class FxStyle : int32_t { Standard = 0, Gold = 1, Glitch = 2, Lava = 3, Wisp = 4 };
// Selects an arena's generated backdrop, rock art and water motion, and an island's map art.
enum class ArenaTheme : int32_t { Lagoon = 0, Frozen = 1, Volcanic = 2, Ruins = 3, Storm = 4, Neon = 5 };
// The generated face of an emote.
enum class EmoteFace : int32_t { Gg = 0, Wow = 1, Nice = 2, Oops = 3, Laugh = 4, Cool = 5, Angry = 6, Cry = 7 };

// An optional reference to packed art: a resource path such as "KeelWright/Art/pirate_hull_3".
// Empty means none, and the generated picture is drawn instead.
using Picture = std::string;

}  // namespace keelwright

KW_ENUM_NAMES(keelwright::ShipStyle, 0, "Navy", "Pirate", "Cyber", "Magma", "Ghost");
KW_ENUM_NAMES(keelwright::FxStyle, 0, "Standard", "Gold", "Glitch", "Lava", "Wisp");
KW_ENUM_NAMES(keelwright::ArenaTheme, 0, "Lagoon", "Frozen", "Volcanic", "Ruins", "Storm", "Neon");
KW_ENUM_NAMES(keelwright::EmoteFace, 0, "Gg", "Wow", "Nice", "Oops", "Laugh", "Cool", "Angry", "Cry");
