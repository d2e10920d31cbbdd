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

// A visible node of the current frame by name, depth first through the roots.
Node* FindVisible(const std::string& name) {
    for (Node* root : Engine::Roots()) {
        if (!root->ActiveInHierarchy()) continue;
        if (root->Name() == name) return root;
        Node* found = nullptr;
        root->ForEachDescendant([&](Node& n) {
            if (!found && n.Name() == name && n.ActiveInHierarchy()) found = &n;
        });
        if (found) return found;
    }
    return nullptr;
}

}  // namespace

// What the page and its tests read of the running game: the frame count, the open scene and where
// a named node is on the canvas (in drawing-buffer pixels), so a tap can be aimed at it.
extern "C" {

EMSCRIPTEN_KEEPALIVE unsigned kw_frame_count() { return static_cast<unsigned>(Engine::FrameCount()); }

EMSCRIPTEN_KEEPALIVE const char* kw_scene() {
    static std::string scene;
    scene = Engine::CurrentScene();
    return scene.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* kw_node_rect(const char* name) {
    static std::string text;
    text.clear();
    if (Node* n = name ? FindVisible(name) : nullptr) {
        const Rect r = n->ScreenRect();
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%.1f,%.1f,%.1f,%.1f", r.x, r.y, r.w, r.h);
        text = buffer;
    }
    return text.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const CommandLine cl = CommandLine::Parse(args);
    if (!cl.error.empty()) std::fprintf(stderr, "keelwright: %s\n", cl.error.c_str());
    EngineOptions options = cl.error.empty() ? cl.options : EngineOptions{};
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
