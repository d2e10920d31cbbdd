/*
 * Owns the SDL window, renderer and scene lists, and drives the program frame by frame through
 * static functions over one shared state. Init has to succeed first; Run then repeats Frame, which
 * applies a requested scene, reads input, updates the node trees and draws them, until Quit, a
 * window close or the frame limit ends the loop. Opening a scene only records its name, and the
 * switch happens between frames, so nodes are not torn down while they are being updated. In
 * headless mode the same frame draws into a memory surface and takes no events from SDL. Shutdown
 * releases things in dependency order and can also clean up after an Init that found no renderer.
 */
#include "engine/Engine.h"

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "core/Clock.h"
#include "core/Log.h"
#include "core/PreferenceStore.h"
#include "engine/Graphics.h"
#include "engine/Http.h"
#include "engine/Input.h"
#include "engine/Routine.h"
#include "engine/RendererChoice.h"
#include "engine/Text.h"
#include "engine/WindowFit.h"

namespace keelwright {

// Frames per second that Run aims for and the source of the first frame's time step; both uses
// raise it to at least 1, so 0 does not divide by zero.
int Engine::targetFrameRate = 60;
bool Engine::runInBackground = true;
Color Engine::clearColor{0.025f, 0.07f, 0.1f, 1.0f};

namespace {

// The state behind the static Engine and Screen functions. A window and a surface are
// alternatives: windowed runs set `window`, headless runs set `surface`, and `renderer` draws to
// whichever exists.
struct EngineState {
    std::map<std::string, Engine::SceneFactory> scenes;
    std::string current;
    // The scene asked for but not yet built; a later request replaces an earlier one.
    std::optional<std::string> pending;
    std::vector<Node::Ptr> sceneRoots;
    // Roots that survive a scene change; a node moved here leaves `sceneRoots`, so it is updated
    // and drawn once per frame.
    std::vector<Node::Ptr> persistent;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr;  // headless target
    std::unique_ptr<Renderer2D> draw;
    bool initialized = false;
    bool headless = false;
    bool running = false;
    bool inFrame = false;
    // The drawing size in renderer pixels, which can differ from the window's size on a
    // high-density display.
    int width = 1080;
    int height = 1920;
    std::optional<Rect> safeArea;
    uint64_t frame = 0;
    // Time of the previous frame in seconds; negative means there was none yet.
    double lastTime = -1;
    EngineOptions options;
};

// Built on first use, so scenes can be registered even from static initialisers that run before
// main.
EngineState& S() {
    static EngineState s;
    return s;
}

// The GL_RENDERER of the renderer's OpenGL context; empty for a renderer that is not OpenGL.
std::string GlRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // Comparing six characters accepts both "opengl" and "opengles2". Without a current context
    // glGetString has nothing to answer for, so the name stays empty.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0 ||
        !SDL_GL_GetCurrentContext())
        return {};
    using GetString = const unsigned char* (*)(unsigned int);
    // Fetched through SDL, so the program needs no direct link to an OpenGL library.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GlRenderer = 0x1F01;
    const unsigned char* name = getString ? getString(GlRenderer) : nullptr;
    return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

// The accelerated renderer, unless OpenGL turns out to be a software rasteriser (or the player
// fixed the choice); SDL's software renderer otherwise, and whenever the accelerated one fails.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window) {
    const char* env = std::getenv(RendererChoice::Environment.data());
    const std::string environment = env ? env : "";
    const std::string preference = PreferenceStore::GetString(RendererChoice::Preference);
    // The environment variable wins over the stored preference, which is read only when the
    // variable gives no valid kind.
    auto fixed = RendererChoice::Parse(environment);
    if (!environment.empty() && !fixed)
        Log::Warning("[Engine] " + std::string(RendererChoice::Environment) +
                     " is neither \"software\" nor \"accelerated\"; the renderer is chosen as usual");
    if (!fixed) fixed = RendererChoice::Parse(preference);
    // SDL's own choice of driver, when the player set one, is theirs too.
    const char* driver = std::getenv("SDL_RENDER_DRIVER");
    const bool sdlDriverSet = driver && *driver;
    SDL_Renderer* renderer = nullptr;
    if (fixed != RendererChoice::Kind::Software) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // The OpenGL name matters only when nobody chose: a fixed kind or a driver named in
    // SDL_RENDER_DRIVER is kept even if it turns out slow.
    if (renderer && !fixed && !sdlDriverSet) {
        const std::string gl = GlRendererName(renderer);
        if (RendererChoice::Choose(gl, environment, preference) == RendererChoice::Kind::Software) {
            Log::Info("[Engine] OpenGL is " + gl + ", a software rasteriser: drawing with SDL's software renderer (" +
                      std::string(RendererChoice::Environment) + "=accelerated keeps OpenGL)");
            // A window can have only one renderer, so this one has to go before the software one
            // is created below.
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
    }
    // Reached with no renderer in three cases: software was fixed, the accelerated one failed, or
    // it was just rejected. The result may still be null, which Init checks.
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

// The window's place and size for the next start (not a size the command line asked for, nor a
// maximised, full-screen or minimised window).
void RememberWindow() {
    auto& s = S();
    // A size counts as asked for only when both width and height are positive; with just one of
    // them given, the window is still remembered.
    if (!s.window || s.headless || (s.options.width > 0 && s.options.height > 0)) return;
    if (SDL_GetWindowFlags(s.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
    WindowRect window;
    SDL_GetWindowPosition(s.window, &window.x, &window.y);
    SDL_GetWindowSize(s.window, &window.w, &window.h);
    WindowFit::Store(window);
}

}  // namespace

int Screen::Width() { return S().width; }
int Screen::Height() { return S().height; }
// The whole screen stands in when no area is set or its width is not positive, so callers always
// get a usable rectangle for a non-empty screen.
Rect Screen::SafeArea() {
    if (S().safeArea && S().safeArea->w > 0) return *S().safeArea;
    return {0, 0, static_cast<float>(S().width), static_cast<float>(S().height)};
}
void Screen::SetSafeArea(std::optional<Rect> area) { S().safeArea = area; }
// Changes only the numbers; a headless surface follows at the next DrawFrame. Negative sizes
// become 0, for which DrawFrame keeps the old surface.
void Screen::SetSize(int width, int height) {
    S().width = std::max(0, width);
    S().height = std::max(0, height);
}

void Engine::RegisterScene(const std::string& name, SceneFactory factory) { S().scenes[name] = std::move(factory); }
bool Engine::HasScene(const std::string& name) { return S().scenes.count(name) != 0; }
const std::string& Engine::CurrentScene() { return S().current; }

// Two calls before the switch open only the second scene. An unknown name is not noticed here but
// logged when the request is applied.
void Engine::Open(const std::string& name) { S().pending = name; }

void Engine::ApplyPendingScene() {
    auto& s = S();
    // A loop, because a scene's factory, or a node being destroyed, may itself open another scene;
    // that one is then built before returning.
    while (s.pending) {
        // Copied before the reset, which destroys the stored string.
        const std::string name = *s.pending;
        s.pending.reset();
        auto it = s.scenes.find(name);
        if (it == s.scenes.end()) {
            Log::Error("[Engine] no scene named \"" + std::string(name) + "\"");
            // An unknown name leaves the current scene untouched.
            continue;
        }
        // The old roots are moved out and destroyed before the factory runs, so the new scene's
        // objects go into an empty list. `old` keeps them alive until the event system has dropped
        // its state and the destroyed nodes are collected.
        auto old = std::move(s.sceneRoots);
        s.sceneRoots.clear();
        for (auto& r : old) r->Destroy();
        EventSystem::Current().Clear();
        EventSystem::Current().Select(nullptr);
        Node::CollectDestroyed();
        old.clear();
        s.current = name;
        it->second();
    }
}

// The new root belongs to the current scene and goes away with it, unless DontDestroyOnLoad moves
// it. It gets the screen size at once, so a factory can lay out against it before the first frame.
Node::Ptr Engine::CreateObject(const std::string& name) {
    auto n = Node::Create(name);
    n->SetRootSize({static_cast<float>(S().width), static_cast<float>(S().height)});
    S().sceneRoots.push_back(n);
    return n;
}

// Moves the node from the scene's list to the persistent one. A second call for the same node
// changes nothing.
void Engine::DontDestroyOnLoad(const Node::Ptr& node) {
    auto& s = S();
    std::erase(s.sceneRoots, node);
    if (std::find(s.persistent.begin(), s.persistent.end(), node) == s.persistent.end()) s.persistent.push_back(node);
}

// Scene roots come first, then persistent ones, which is the order handed to the renderer. The raw
// pointers own nothing: they hold only while the two lists keep their nodes.
std::vector<Node*> Engine::Roots() {
    std::vector<Node*> out;
    for (auto& n : S().sceneRoots)
        if (!n->Destroyed()) out.push_back(n.get());
    for (auto& n : S().persistent)
        if (!n->Destroyed()) out.push_back(n.get());
    return out;
}

// Looks at roots only, not their children. When names repeat, the first match wins, so a scene
// root hides a persistent one.
Node* Engine::FindObject(const std::string& name) {
    for (Node* n : Roots())
        if (n->Name() == name) return n;
    return nullptr;
}

bool Engine::Init(const EngineOptions& options) {
    auto& s = S();
    // A second call succeeds without applying its new options; Shutdown has to come first for
    // those to count.
    if (s.initialized) return true;
    s.options = options;
    s.headless = options.headless;
    s.safeArea = options.safeArea;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // With both conversions off, a finger is reported only as a finger and a mouse only as a
    // mouse, so one press does not arrive twice.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (s.headless) {
        // Only events are started: drawing goes to a memory surface, so no display is needed.
        if (SDL_Init(SDL_INIT_EVENTS) != 0) {
            Log::Error(std::string("[Engine] SDL_Init failed: ") + SDL_GetError());
            return false;
        }
        s.width = options.width > 0 ? options.width : 1080;
        s.height = options.height > 0 ? options.height : 1920;
        s.surface = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 32, SDL_PIXELFORMAT_ARGB8888);
        s.renderer = s.surface ? SDL_CreateSoftwareRenderer(s.surface) : nullptr;
    } else {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            Log::Error(std::string("[Engine] cannot open the display: ") + SDL_GetError());
            return false;
        }
        // Inside the usable area of a display, in its orientation; the last window where it still fits.
        std::vector<WindowRect> displays;
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect usable{};
            // A display whose usable area cannot be read is left out, so the list may be shorter
            // than the display count, or empty.
            if (SDL_GetDisplayUsableBounds(i, &usable) == 0) displays.push_back({usable.x, usable.y, usable.w, usable.h});
        }
        Uint32 windowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
#ifdef __EMSCRIPTEN__
        // The page sizes the canvas; its drawing buffer has the device's pixels, not the CSS ones. A
        // page has no window of its own to remember.
        windowFlags |= SDL_WINDOW_ALLOW_HIGHDPI;
        const std::optional<WindowRect> remembered;
#else
        const std::optional<WindowRect> remembered = WindowFit::Load();
#endif
        const WindowRect place = WindowFit::Choose(displays, remembered, options.width, options.height);
        s.window = SDL_CreateWindow(options.title.c_str(), place.x, place.y, place.w, place.h, windowFlags);
        if (!s.window) {
            Log::Error(std::string("[Engine] cannot open a window: ") + SDL_GetError());
            return false;
        }
        s.renderer = CreateWindowRenderer(s.window);
        // Asks the renderer, not the window: a 400 by 800 window at twice the density draws on 800
        // by 1600 pixels.
        if (s.renderer) SDL_GetRendererOutputSize(s.renderer, &s.width, &s.height);
    }
    // Checks both branches. The error is logged before Shutdown, whose own SDL calls could replace
    // the text.
    if (!s.renderer) {
        Log::Error(std::string("[Engine] no renderer: ") + SDL_GetError());
        Shutdown();
        return false;
    }
    SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
    s.draw = std::make_unique<Renderer2D>(s.renderer);
    {
        SDL_RendererInfo info{};
        // The target's pixel format is passed on only for software drawing, from the headless
        // surface or the window's; 0 says there is none to rely on.
        const bool software = SDL_GetRendererInfo(s.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
        SDL_Surface* target = s.surface ? s.surface : (software && s.window ? SDL_GetWindowSurface(s.window) : nullptr);
        s.draw->SetTargetFormat(software && target ? target->format->format : 0);
    }
    // Given as a function, so the event system can ask for the live roots instead of holding a
    // list that scene changes would outdate.
    EventSystem::Current().roots = &Engine::Roots;
    s.initialized = true;
    s.running = true;
    s.lastTime = -1;
    return true;
}

// Order matters: the window is remembered while it exists, nodes go before the renderer, textures
// let go of the renderer before it is destroyed, and the renderer goes before the surface or
// window it draws to. Null members are skipped, so a partly finished Init can be undone.
// Registered scenes stay for a later Init.
void Engine::Shutdown() {
    auto& s = S();
    RememberWindow();
    for (auto& r : s.sceneRoots) r->Destroy();
    for (auto& r : s.persistent) r->Destroy();
    s.sceneRoots.clear();
    s.persistent.clear();
    EventSystem::Current().Clear();
    Node::CollectDestroyed();
    Http::Shutdown();
    s.draw.reset();
    if (s.renderer) {
        Texture::ForgetRenderer(s.renderer);
        SDL_DestroyRenderer(s.renderer);
    }
    if (s.surface) SDL_FreeSurface(s.surface);
    if (s.window) SDL_DestroyWindow(s.window);
    s.renderer = nullptr;
    s.surface = nullptr;
    s.window = nullptr;
    s.current.clear();
    s.pending.reset();
    s.initialized = false;
    s.running = false;
    SDL_Quit();
}

bool Engine::Running() { return S().running; }
bool Engine::Headless() { return S().headless; }
uint64_t Engine::FrameCount() { return S().frame; }
void Engine::Quit() { S().running = false; }
SDL_Renderer* Engine::Renderer() { return S().renderer; }
Renderer2D* Engine::Draw2D() { return S().draw.get(); }

// Maps the editing keys of a text field. When `ok` comes back false the returned Enter is only a
// filler, so callers must test `ok` first.
static ITextInputTarget::Key MapKey(SDL_Keycode k, bool& ok) {
    ok = true;
    switch (k) {
        case SDLK_BACKSPACE: return ITextInputTarget::Key::Backspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return ITextInputTarget::Key::Enter;
        case SDLK_LEFT: return ITextInputTarget::Key::Left;
        case SDLK_RIGHT: return ITextInputTarget::Key::Right;
        case SDLK_HOME: return ITextInputTarget::Key::Home;
        case SDLK_END: return ITextInputTarget::Key::End;
        case SDLK_DELETE: return ITextInputTarget::Key::Delete;
        default: ok = false; return ITextInputTarget::Key::Enter;
    }
}

void Engine::PollEvents() {
    auto& s = S();
    auto& input = EventSystem::Current();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: s.running = false; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && s.renderer)
                    SDL_GetRendererOutputSize(s.renderer, &s.width, &s.height);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                // Left is 0, right 1, anything else 2. The pointer id is -1 minus that, giving -1,
                // -2 and -3, so mouse pointers are negative and stay apart from finger ids.
                const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                const Vec2 p{static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    input.PointerDown(-1 - button, button, p);
                else
                    input.PointerUp(-1 - button, button, p);
                break;
            }
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                const Vec2 p{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
                input.PointerMove(-1, p);
                // A held right or middle button has its own pointer id, so it needs its own moves
                // for a drag with that button to follow the mouse.
                if (e.motion.state & SDL_BUTTON_RMASK) input.PointerMove(-2, p);
                if (e.motion.state & SDL_BUTTON_MMASK) input.PointerMove(-3, p);
                break;
            }
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                input.Wheel({static_cast<float>(mx), static_cast<float>(my)},
                            {e.wheel.preciseX, e.wheel.preciseY});
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                // Keeping 30 bits makes the id fit an int and never negative, so it cannot meet a
                // mouse id.
                const int id = static_cast<int>(e.tfinger.fingerId & 0x3fffffff);
                // SDL gives finger positions as fractions from 0 to 1: 0.5 across a 1080 pixel
                // screen is 540.
                const Vec2 p{e.tfinger.x * static_cast<float>(s.width), e.tfinger.y * static_cast<float>(s.height)};
                if (e.type == SDL_FINGERDOWN)
                    input.PointerDown(id, 0, p);
                else if (e.type == SDL_FINGERUP)
                    input.PointerUp(id, 0, p);
                else
                    input.PointerMove(id, p);
                break;
            }
            case SDL_TEXTINPUT: input.Text(e.text.text); break;
            case SDL_KEYDOWN: {
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                    // Holding the key counts as one back press. Repeats are swallowed here and do
                    // not reach the text keys.
                    if (e.key.repeat == 0) input.Back();
                    break;
                }
                bool ok = false;
                const auto k = MapKey(e.key.keysym.sym, ok);
                if (ok) input.Key(k);
                break;
            }
            default: break;
        }
    }
}

void Engine::DrawFrame() {
    auto& s = S();
    if (!s.renderer) return;
    // A headless screen given a new size (a test turning the device) draws on a target of that size.
    if (s.surface && s.width > 0 && s.height > 0 && (s.surface->w != s.width || s.surface->h != s.height)) {
        // The new surface and renderer are made first, and the old ones are freed only once both
        // exist; on failure drawing goes on with the old target.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (renderer) {
            // The drawing object and the textures refer to the old renderer, so they let go before
            // it is destroyed, and the surface under it goes last.
            s.draw.reset();
            Texture::ForgetRenderer(s.renderer);
            SDL_DestroyRenderer(s.renderer);
            SDL_FreeSurface(s.surface);
            s.surface = surface;
            s.renderer = renderer;
            SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
            s.draw = std::make_unique<Renderer2D>(s.renderer);
            s.draw->SetTargetFormat(SDL_PIXELFORMAT_ARGB8888);
        } else if (surface) {
            SDL_FreeSurface(surface);
        }
    }
    s.draw->ResetStats();
    s.draw->DrawFrame(Roots(), clearColor);
}

void Engine::Frame() {
    auto& s = S();
    if (!s.initialized) return;
    ApplyPendingScene();  // a scene opened between frames (before the first, or by a test's input)
    s.inFrame = true;
    ++s.frame;
    const double now = Clock::RealtimeSinceStartup();
    // The first frame has no predecessor and takes the nominal step, 1/60 s at the default rate.
    // Later steps are capped, so a 2 s stall advances the program by 0.25 s instead of one huge
    // jump.
    const float dt = s.lastTime < 0 ? 1.0f / static_cast<float>(std::max(1, targetFrameRate))
                                    : static_cast<float>(std::min(now - s.lastTime, 0.25));
    s.lastTime = now;
    Clock::SetFrameDelta(dt);
    if (!s.headless) PollEvents();
    RoutineHost::BeginFrame();
    Http::Poll();
    const Vec2 size{static_cast<float>(s.width), static_cast<float>(s.height)};
    // Copies, because an update may create, move or drop roots, which would break a loop over the
    // live lists; the copies also keep the nodes alive until the frame ends. Roots created during
    // the update are first updated next frame.
    auto roots = s.sceneRoots;
    auto persistent = s.persistent;
    for (auto& r : persistent) r->SetRootSize(size);
    for (auto& r : roots) r->SetRootSize(size);
    // Every component is handed the clock's frame step (the one just set, or a test clock's own).
    const float step = Clock::UnscaledDeltaTime();
    for (auto& r : persistent) r->UpdateTree(step);
    for (auto& r : roots) r->UpdateTree(step);
    EventSystem::Current().ForgetBack();  // a back press no screen took this frame
    // Goes over the live list this time, so roots created during the update also have the current
    // size before they are drawn.
    for (auto& r : s.sceneRoots) r->SetRootSize(size);
    DrawFrame();
    Text::TrimCache(s.frame);
    s.inFrame = false;
    // A scene opened during the update is built after the old one was drawn, and first appears in
    // the next frame.
    ApplyPendingScene();
    // Destroyed roots are dropped from both lists before the collection that follows.
    std::erase_if(s.sceneRoots, [](const Node::Ptr& n) { return n->Destroyed(); });
    std::erase_if(s.persistent, [](const Node::Ptr& n) { return n->Destroyed(); });
    Node::CollectDestroyed();
}

// Returns 0 after a normal end, 1 when Init has not succeeded and 2 when the requested screenshot
// could not be saved.
int Engine::Run() {
    auto& s = S();
    if (!s.initialized) return 1;
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    int frames = 0;
    while (s.running) {
        // With a limit of 3, the pass that starts with `frames` at 2 is the last, since 2 + 1 >=
        // 3. A negative limit runs until Quit.
        const bool last = s.options.frames >= 0 && frames + 1 >= s.options.frames;
        Frame();
        ++frames;
        if (last) {
            // Taken before any present, because a renderer's back buffer need not keep its picture
            // afterwards; the last frame is therefore not presented.
            if (!s.options.screenshot.empty() && !SaveScreenshot(s.options.screenshot)) return 2;
            break;
        }
        if (s.options.frames == 0) break;
        if (!s.headless) {
            SDL_RenderPresent(s.renderer);
            // A fixed schedule keeps 60 fps without drift; a late frame starts the schedule anew.
            const auto period = std::chrono::microseconds(1'000'000 / std::max(1, targetFrameRate));
            // Added to the planned time, not to the current one: at 60 the period is 16,666
            // microseconds, and waking 1 ms late shortens the next wait instead of delaying later
            // frames.
            next += period;
            const auto nowT = clock::now();
            if (next > nowT)
                std::this_thread::sleep_until(next);
            else
                next = nowT;
        }
    }
    return 0;
}

bool Engine::SaveScreenshot(const std::string& path) {
    auto& s = S();
    if (!s.renderer) return false;
    // RGBA32 means the bytes R, G, B, A in that order in memory on any machine, so the picture
    // does not depend on the renderer's own format.
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!shot) return false;
    bool ok = SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) == 0;
    if (ok) ok = IMG_SavePNG(shot, path.c_str()) == 0;
    if (!ok) Log::Warning("[Engine] cannot save the screenshot " + std::string(path) + ": " + SDL_GetError());
    SDL_FreeSurface(shot);
    return ok;
}

// Fills `rgba` with rows from the top, four bytes a pixel and no padding: 1080 by 1920 takes
// 8,294,400 bytes. On a failed read the vector has already been resized, so its contents count
// only when true is returned.
bool Engine::ReadFrame(std::vector<uint8_t>& rgba) {
    auto& s = S();
    if (!s.renderer || s.width <= 0 || s.height <= 0) return false;
    rgba.resize(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4);
    return SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), s.width * 4) == 0;
}

bool Engine::ReadPixel(int x, int y, uint8_t rgba[4]) {
    auto& s = S();
    // Points outside the screen are refused, and `rgba` is written only on success.
    if (!s.renderer || x < 0 || y < 0 || x >= s.width || y >= s.height) return false;
    SDL_Rect r{x, y, 1, 1};
    uint32_t px = 0;
    if (SDL_RenderReadPixels(s.renderer, &r, SDL_PIXELFORMAT_RGBA32, &px, 4) != 0) return false;
    std::memcpy(rgba, &px, 4);
    return true;
}

}  // namespace keelwright
