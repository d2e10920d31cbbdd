/*
 * Parses the command line, starts the engine, opens the first scene and returns the engine loop's
 * result. Help exits with 0, a failed engine start with 1, and bad arguments or an unknown scene
 * with 2.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "ui/GameScenes.h"

int main(int argc, char** argv) {
    using namespace keelwright;
    const std::vector<std::string> args(argv, argv + argc);
    const CommandLine cl = CommandLine::Parse(args);
    if (cl.help) {
        std::fputs(CommandLine::Usage().c_str(), stdout);
        return 0;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "%s\n%s", cl.error.c_str(), CommandLine::Usage().c_str());
        return 2;
    }
    if (!Engine::Init(cl.options)) return 1;
    RegisterGameScenes();
    const std::string first = cl.options.scene.empty() ? "Boot" : cl.options.scene;
    // Names can be checked only after registration, when the engine is already running, so this
    // exit has to shut it down.
    if (!Engine::HasScene(first)) {
        std::fprintf(stderr, "unknown scene \"%s\"\n", first.c_str());
        Engine::Shutdown();
        return 2;
    }
    Engine::Open(first);
    const int rc = Engine::Run();
    Engine::Shutdown();
    return rc;
}
