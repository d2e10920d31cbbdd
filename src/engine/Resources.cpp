/*
 * Turns resource names into files and reads them as bytes, text or textures. Each read goes
 * through Locate, which checks the name with SafeName, joins it to Root and tries a list of
 * extensions. The root is looked up on each call, so SetRoot takes effect with the next read. A
 * file that cannot be found, opened or decoded comes back as an empty result.
 */
#include "engine/Resources.h"

#include "core/Log.h"
#include "core/ResourceFolder.h"
#include "core/ServiceRegistry.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/Texture.h"

namespace keelwright {

// The folder a test or start-up set for the packed resources, owned by the installed services.
struct ResourcesState {
    std::filesystem::path root;  // empty: ResourceFolder's
};

namespace {
std::filesystem::path& SetRootPath() { return ServiceRegistry::Ensure(ServiceRegistry::Current().resources).root; }

bool SafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The <= lets a trailing slash be seen: "a/" sets start to 2, equal to the size, and the empty
    // part there is refused, as is the one in "a//b".
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}
}  // namespace

void Resources::SetRoot(std::filesystem::path root) { SetRootPath() = std::move(root); }

std::filesystem::path Resources::Root() {
    if (const std::filesystem::path& root = SetRootPath(); !root.empty()) return root;
    return ResourceFolder::Root();
}

std::optional<std::filesystem::path> Resources::Locate(std::string_view name) {
    if (!SafeName(name)) {
        Log::Warning("[Resources] refused name \"" + std::string(name) + "\"");
        return std::nullopt;
    }
    const std::filesystem::path base = Root() / std::string(name);
    static const char* extensions[] = {"", ".txt", ".json", ".bytes", ".png", ".ttf", ".otf", ".wav", ".ogg"};
    std::error_code ec;
    // The first match wins: if Logo.json and Logo.png both exist, "Logo" gives the JSON file, so
    // the image must be asked for as "Logo.png".
    for (const char* ext : extensions) {
        std::filesystem::path p = base;
        // Appends and does not replace, so "menu.en" is tried as "menu.en.txt".
        p += ext;
        // The error_code overload treats a missing file as a plain no instead of throwing.
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> Resources::ReadBytes(std::string_view name) {
    auto path = Locate(name);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Log::Warning("[Resources] cannot read " + path->string());
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> Resources::ReadText(std::string_view name) {
    auto bytes = ReadBytes(name);
    if (!bytes) return std::nullopt;
    std::string s(bytes->begin(), bytes->end());
    if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);  // byte-order mark
    return s;
}

std::shared_ptr<Texture> Resources::LoadTexture(std::string_view name, bool repeat) {
    auto path = Locate(name);
    if (!path) return nullptr;
    SDL_Surface* s = IMG_Load(path->c_str());
    if (!s) {
        Log::Warning("[Resources] cannot decode " + path->string() + ": " + IMG_GetError());
        return nullptr;
    }
    // RGBA32 means bytes in the order R, G, B, A in memory on either endianness. The conversion
    // makes a new surface, so the decoded one can go.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return nullptr;
    std::vector<uint8_t> px(static_cast<size_t>(rgba->w) * rgba->h * 4);
    SDL_LockSurface(rgba);
    // Copied row by row because pitch may be more than w * 4: a 3 pixel row uses 12 bytes but may
    // be stored in 16.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(px.data() + static_cast<size_t>(y) * rgba->w * 4, static_cast<uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    auto t = Texture::FromPixels(rgba->w, rgba->h, std::move(px), repeat, std::string(name));
    SDL_FreeSurface(rgba);
    return t;
}

}  // namespace keelwright
