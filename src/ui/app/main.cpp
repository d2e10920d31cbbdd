/*
 * Entry point with two modes: writing the gallery to a directory, or running the game from a
 * chosen first scene. Bad usage exits with 64, a failed gallery or engine start with 1, and a
 * finished game with the engine's own code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "assetsgen/Gallery.h"
#include "core/GameConstants.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "ui/GameServices.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"

int main(int argc, char** argv) {
    using namespace keelwright;
    std::vector<std::string> args(argv, argv + argc);
    // keelwright --gallery DIR: every generated picture and sound, for artists and reviewers.
    if (args.size() >= 2 && args[1] == "--gallery") {
        if (args.size() != 3 || args[2].empty()) {
            std::fputs("usage: keelwright --gallery DIR\n", stderr);
            return 64;
        }
        const GalleryReport report = WriteGallery(args[2]);
        if (!report.ok) {
            std::fprintf(stderr, "[Gallery] %s\n", report.error.c_str());
            return 1;
        }
        std::printf("%d pictures and %d sounds written to %s\n", report.images, report.sounds, args[2].c_str());
        return 0;
    }
    const CommandLine cl = CommandLine::Parse(args);
    // Help is tested before the error, so asking for it prints the usage even if another argument
    // was wrong.
    if (cl.help) {
        std::fputs(CommandLine::Usage().c_str(), stdout);
        return 0;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "keelwright: %s\n%s", cl.error.c_str(), CommandLine::Usage().c_str());
        return 64;
    }
    // Every service the game's code reaches through a static entry point lives in this object.
    GameServices services;
    // Comes after `services` is constructed, since the static entry points used from here on reach
    // into it.
    KeelWrightApp::SetCommandLine(args);
    RegisterGameScenes();
    const std::string first = cl.options.scene.empty() ? std::string(SceneNames::Boot) : cl.options.scene;
    // Needs the registrations above, and runs before Init so that a mistyped scene name ends the
    // program before the engine starts.
    if (!Engine::HasScene(first)) {
        std::fprintf(stderr, "keelwright: no scene named \"%s\"\n", first.c_str());
        return 64;
    }
    if (!Engine::Init(cl.options)) return 1;
    Engine::Open(first);
    const int rc = Engine::Run();
    // `services` is destroyed when main returns, so the engine shuts down while it still exists.
    Engine::Shutdown();
    return rc;
}
