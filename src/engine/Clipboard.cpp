/*
 * Hands text to SDL's clipboard, refusing while the video subsystem is not running.
 */
#include "engine/Clipboard.h"

#include <SDL.h>

namespace keelwright {

bool Clipboard::SetText(const std::string& text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace keelwright
