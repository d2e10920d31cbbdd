/*
 * Finds pictures and formats short texts for several screens. Card and Emote first try Override
 * and fall back to SpriteFactory when it returns null. The functions keep no state of their own.
 */
#include "ui/screens/ScreenArt.h"

#include <algorithm>
#include <cstdio>

#include "assetsgen/SpriteFactory.h"
#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "content/EmoteDef.h"
#include "engine/Resources.h"
#include "engine/Text.h"
#include "ui/ScreenUI.h"

namespace keelwright::ScreenArt {

// Null means "use the generated picture", whether no override is named or its texture does not
// load.
SpritePtr Override(const Picture& picture) {
    if (picture.empty()) return nullptr;
    auto texture = Resources::LoadTexture(picture);
    return texture ? Sprite::FromTexture(texture, 0, picture) : nullptr;
}

SpritePtr Card(CardId id) {
    const CardDef* def = ContentDatabase::Card(id);
    // An id without a definition goes straight to the generated art.
    if (SpritePtr art = def ? Override(def->iconOverride) : nullptr) return art;
    return SpriteFactory::CardArt(id);
}

SpritePtr Emote(const EmoteDef& emote) {
    if (SpritePtr art = Override(emote.iconOverride)) return art;
    return SpriteFactory::Emote(emote.face);
}

void FitHeight(Text& label, const std::string& text, float height, float minSize) {
    ScreenUI::FitHeight(label, text, height, minSize);
}

std::string Gain(int amount, const char* unit) {
    // Appended piece by piece: g++ 12 at -O3 misreads a literal prefixed to a temporary string.
    std::string text = "+";
    text += std::to_string(amount);
    text += ' ';
    text += unit;
    return text;
}

std::string Countdown(int seconds) {
    seconds = std::max(0, seconds);
    char text[32];
    // Hours do not wrap at 24: 90061 seconds give "25:01:01". Negative input was raised to zero
    // above.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace keelwright::ScreenArt
