#pragma once

#include <string>

#include "assetsgen/Sprite.h"
#include "content/ContentStyles.h"
#include "core/GameTypes.h"

namespace keelwright {

struct EmoteDef;

// Pictures the shop, profile and map screens share: a packed override when the content names one
// that loads, else the generated picture.
namespace ScreenArt {
SpritePtr Override(const Picture& picture);
SpritePtr Card(CardId id);
SpritePtr Emote(const EmoteDef& emote);
// A countdown as two-digit hours, minutes and seconds ("00:29:59").
std::string Countdown(int seconds);
}  // namespace ScreenArt

}  // namespace keelwright
