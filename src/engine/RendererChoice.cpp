/*
 * Picks the window's renderer from three texts in a fixed order: the environment, then the
 * preference, then what the OpenGL renderer string says.
 */
#include "engine/RendererChoice.h"

#include <algorithm>
#include <cctype>

namespace keelwright {

namespace {
std::string Lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, so bytes are taken as unsigned
    // char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}
}  // namespace

bool RendererChoice::SoftwareRasteriser(std::string_view glRenderer) {
    const std::string name = Lower(glRenderer);
    // "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", and the classic "Software Rasterizer" (swrast).
    for (std::string_view mark : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.find(mark) != std::string::npos) return true;
    return false;
}

std::optional<RendererChoice::Kind> RendererChoice::Parse(std::string_view value) {
    const std::string v = Lower(value);
    if (v == "software") return Kind::Software;
    if (v == "accelerated") return Kind::Accelerated;
    return std::nullopt;
}

RendererChoice::Kind RendererChoice::Choose(std::string_view glRenderer, std::string_view environment,
                                            std::string_view preference) {
    // An unrecognised text does not block the next source: environment "gpu" with preference
    // "Software" gives Software. With neither set, an empty glRenderer ends as Accelerated.
    if (auto forced = Parse(environment)) return *forced;
    if (auto chosen = Parse(preference)) return *chosen;
    return SoftwareRasteriser(glRenderer) ? Kind::Software : Kind::Accelerated;
}

}  // namespace keelwright
