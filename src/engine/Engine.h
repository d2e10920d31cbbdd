#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "engine/Node.h"

struct SDL_Renderer;

namespace keelwright {

class Renderer2D;

// What the program was asked to do on its command line.
struct EngineOptions {
    bool headless = false;
    int width = 0;   // 0: fit the display (window) or 1080 × 1920 (headless)
    int height = 0;
    int frames = -1;  // frames to run before quitting; -1 runs until closed
    std::string screenshot;  // PNG written after the last frame
    std::string scene;       // first scene; "Boot" when empty
    std::optional<Rect> safeArea;
    std::string title = "KeelWright";
};

// The device screen: its size in pixels and the safe area (the whole screen unless set).
class Screen {
public:
    static int Width();
    static int Height();
    // Safe rectangle in screen pixels, y down from the top-left.
    static Rect SafeArea();
    static void SetSafeArea(std::optional<Rect> area);
    // Headless runs and tests fix the size; the window reports its own.
    static void SetSize(int width, int height);
};

// The main loop: named scenes, each built by a factory into root nodes; persistent roots that
// survive scene loads; per-frame update, drawing and input; a frame-rate cap; headless rendering.
class Engine {
public:
    using SceneFactory = std::function<void()>;

    static void RegisterScene(const std::string& name, SceneFactory factory);
    static bool HasScene(const std::string& name);
    // Replaces the current scene at the end of the frame (or at the start of the next one when
    // called between frames), so a handler may open a scene and return safely.
    static void Open(const std::string& name);
    static const std::string& CurrentScene();

    // A root node of the current scene.
    static Node::Ptr CreateObject(const std::string& name);
    // Moves a root to the objects that live across scene loads.
    static void DontDestroyOnLoad(const Node::Ptr& node);
    static std::vector<Node*> Roots();
    static Node* FindObject(const std::string& name);

    static int targetFrameRate;
    static bool runInBackground;
    static Color clearColor;

    static bool Init(const EngineOptions& options);
    // One frame: input, update, draw, then the pending scene change.
    static void Frame();
    // Runs frames until quit (or the options' frame count), honouring the frame cap.
    static int Run();
    static void Quit();
    static void Shutdown();
    static bool Running();
    static bool Headless();
    static uint64_t FrameCount();

    static bool SaveScreenshot(const std::string& path);
    // RGBA of one pixel of the last drawn frame (software renderer checks).
    static bool ReadPixel(int x, int y, uint8_t rgba[4]);
    // RGBA of every pixel of the last drawn frame, rows from the top.
    static bool ReadFrame(std::vector<uint8_t>& rgba);
    static SDL_Renderer* Renderer();
    static Renderer2D* Draw2D();

private:
    static void ApplyPendingScene();
    static void PollEvents();
    static void DrawFrame();
};

// Parses the game's command line. Known: --headless, --frames N, --screenshot FILE, --size WxH,
// --scene NAME, --safe-area x,y,w,h, and the profile option (-keelwright-profile / --keelwright-profile
// NAME, read by start-up). Anything else is an error with a usage text.
struct CommandLine {
    EngineOptions options;
    bool help = false;
    std::string error;  // empty when the line is good
    static CommandLine Parse(const std::vector<std::string>& args);
    static std::string Usage();
};

}  // namespace keelwright
