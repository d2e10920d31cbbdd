// The game in a browser page: the same start-up as the desktop program, with the frames driven by
// the browser's animation callback instead of a loop of our own. The page passes its address as
// the one argument, so an invitation link (?room=CODE) opens the lobby as on the desktop.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/GameConstants.h"
#include "engine/Engine.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"

namespace {

using namespace keelwright;

void RunFrame() {
    if (!Engine::Running()) {
        emscripten_cancel_main_loop();
        Engine::Shutdown();
        return;
    }
    Engine::Frame();
    if (SDL_Renderer* renderer = Engine::Renderer()) SDL_RenderPresent(renderer);
}

}  // namespace

int main(int argc, char** argv) {
    // A page has no command line: its address is the one argument, read by start-up (an invitation
    // link, local servers); the canvas gives the size.
    std::vector<std::string> args(argv, argv + argc);
    const EngineOptions options;
    KeelWrightApp::SetCommandLine(args);
    RegisterGameScenes();
    const std::string first = options.scene.empty() || !Engine::HasScene(options.scene) ? std::string(SceneNames::Boot)
                                                                                        : options.scene;
    if (!Engine::Init(options)) {
        EM_ASM({ if (Module["gameFailed"]) Module["gameFailed"]("The game could not start its display."); });
        return 1;
    }
    Engine::Open(first);
    EM_ASM({ if (Module["gameStarted"]) Module["gameStarted"](); });
    emscripten_set_main_loop(&RunFrame, 0, true);
    return 0;
}
