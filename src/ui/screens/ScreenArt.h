#pragma once

#include <string>

#include "assetsgen/Sprite.h"
#include "content/ContentStyles.h"
#include "core/GameTypes.h"

namespace keelwright {

struct EmoteDef;
class Text;

// Pictures the shop, profile and map screens share: a packed override when the content names one
// that loads, else the generated picture.
namespace ScreenArt {
SpritePtr Override(const Picture& picture);
SpritePtr Card(CardId id);
SpritePtr Emote(const EmoteDef& emote);
// Shrinks a label's font a point at a time, down to `minSize`, until `text` fits `height` design
// pixels (long briefings, translated sentences).
void FitHeight(Text& label, const std::string& text, float height, float minSize);
// "+120 coins": an amount received.
std::string Gain(int amount, const char* unit);
// A countdown as two-digit hours, minutes and seconds ("00:29:59").
std::string Countdown(int seconds);
}  // namespace ScreenArt

}  // namespace keelwright
