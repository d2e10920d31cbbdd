#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keelwright {

// Which of SDL's renderers draws the window. Where OpenGL is only Mesa's software rasteriser (no
// GPU, as in most virtual machines) the accelerated renderer burns several cores at 60 fps for the
// frames SDL's software renderer draws on about one, so the game picks the software renderer there.
// $KEELWRIGHT_RENDERER, else the preference, may fix the choice: "software" or "accelerated".
class RendererChoice {
public:
    enum class Kind { Accelerated, Software };
    static constexpr std::string_view Environment = "KEELWRIGHT_RENDERER";
    static constexpr std::string_view Preference = "keelwright.renderer";

    // True for the GL_RENDERER texts of Mesa's software rasterisers (llvmpipe, softpipe, swrast).
    static bool SoftwareRasteriser(std::string_view glRenderer);
    // "software" or "accelerated" (any case); none for anything else, including nothing.
    static std::optional<Kind> Parse(std::string_view value);
    // The renderer for an OpenGL whose GL_RENDERER reads `glRenderer` (empty when unknown), given the
    // environment's and the preference's overrides (empty when unset). The environment wins.
    static Kind Choose(std::string_view glRenderer, std::string_view environment, std::string_view preference);
    static std::string_view Name(Kind kind) { return kind == Kind::Software ? "software" : "accelerated"; }
};

}  // namespace keelwright
