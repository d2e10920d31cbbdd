/*
 * Chooses, cuts and caches the arena and ship pictures held in atlases. Arena and Vessel only pick
 * an atlas name and a frame; GetSprite loads the atlas on first use, cuts the frame and remembers
 * the result, null included. Frames are measured from the bottom of the image while sprites count
 * from the top, so the vertical flip happens once, when the sprite is built.
 */
#include "assetsgen/BattleArt.h"

#include <algorithm>
#include <cmath>

#include "core/ServiceRegistry.h"

namespace keelwright {

// In these tables frames 0 to 2 lie in the upper half of the image and 3 to 5 in the lower half,
// the same order as Cell.
const std::array<AtlasFrame, 6> BattleArt::EscortFrames{{
    {0.009766f, 0.604492f, 0.315755f, 0.311523f},
    {0.351562f, 0.583984f, 0.30013f, 0.388672f},
    {0.666667f, 0.603516f, 0.322917f, 0.265625f},
    {0.007812f, 0.131836f, 0.320312f, 0.263672f},
    {0.337891f, 0.066406f, 0.328776f, 0.368164f},
    {0.666667f, 0.158203f, 0.326172f, 0.261719f},
}};
const std::array<AtlasFrame, 6> BattleArt::CruiserFrames{{
    {0.002762f, 0.541436f, 0.323204f, 0.451657f},
    {0.344383f, 0.5f, 0.313996f, 0.493094f},
    {0.672652f, 0.5f, 0.324586f, 0.493094f},
    {0.003223f, 0.073204f, 0.328729f, 0.418508f},
    {0.337477f, 0.035912f, 0.325506f, 0.464088f},
    {0.667587f, 0.058011f, 0.32919f, 0.441989f},
}};
const std::array<AtlasFrame, 6> BattleArt::FlagshipFrames{{
    {0.01105f, 0.620166f, 0.310773f, 0.345304f},
    {0.35267f, 0.599448f, 0.301105f, 0.388122f},
    {0.6814f, 0.616022f, 0.30709f, 0.337017f},
    {0.01151f, 0.127072f, 0.310313f, 0.328729f},
    {0.349448f, 0.098066f, 0.303407f, 0.366022f},
    {0.693831f, 0.128453f, 0.285912f, 0.346685f},
}};

// The battle atlases, their loader and the sprites cut from them, owned by the installed services.
struct BattleArtState {
    BattleArt::AtlasLoader loader;
    std::map<std::string, TexturePtr> atlases;                  // null = missing
    std::map<std::pair<std::string, int>, SpritePtr> sprites;   // null = missing
};

namespace {
BattleArtState& State() { return ServiceRegistry::Ensure(ServiceRegistry::Current().battleArt); }
}  // namespace

void BattleArt::SetLoader(AtlasLoader loader) {
    BattleArtState& s = State();
    s.loader = std::move(loader);
    s.atlases.clear();
    s.sprites.clear();
}

AtlasFrame BattleArt::Cell(int index) {
    // Index 1 gives x = 1/3, y = 0.5 (top middle); index 4 gives x = 1/3, y = 0 (bottom middle).
    return {float(index % 3) / 3.0f, index < 3 ? 0.5f : 0.0f, 1.0f / 3.0f, 0.5f};
}

Rect BattleArt::CutRect(AtlasFrame f, int width, int height) {
    // Rounding the origin up and the size down keeps the cut inside its frame, away from
    // neighbouring pictures. For Cell(1) of a 1024 × 1024 atlas, x = 341.33 becomes 342 and the
    // width 341 - 2 = 339, ending at 681, before the frame's edge at 682.67.
    return {std::ceil(f.x * float(width)), std::ceil(f.y * float(height)), std::floor(f.width * float(width)) - 2.0f,
            std::floor(f.height * float(height)) - 2.0f};
}

SpritePtr BattleArt::GetSprite(const std::string& atlas, int index, AtlasFrame frame) {
    BattleArtState& s = State();
    // The frame is not part of the key: a second call with the same atlas and index returns the
    // first cut, even if it passes another frame.
    const auto key = std::make_pair(atlas, index);
    if (const auto it = s.sprites.find(key); it != s.sprites.end()) return it->second;

    auto tex = s.atlases.find(atlas);
    if (tex == s.atlases.end()) {
        TexturePtr loaded = s.loader ? s.loader("KeelWright/Art/" + atlas) : nullptr;
        // A null texture is stored as well, so the loader is asked once per atlas until SetLoader
        // clears the cache.
        tex = s.atlases.emplace(atlas, std::move(loaded)).first;
    }
    SpritePtr sprite;
    if (const TexturePtr& texture = tex->second) {
        const float W = float(texture->Width()), H = float(texture->Height());
        const Rect rect = CutRect(frame, texture->Width(), texture->Height());
        // A frame that falls outside a small or odd-sized atlas is treated as missing art.
        if (rect.w >= 1.0f && rect.h >= 1.0f && rect.x >= 0.0f && rect.y >= 0.0f && rect.XMax() <= W &&
            rect.YMax() <= H) {
            auto cut = std::make_shared<Sprite>();
            cut->name = atlas + " " + std::to_string(index);
            cut->texture = texture;
            // With H = 1024 and a cut from y = 512 of height 510, YMax is 1022 and the sprite
            // starts at row 2.
            cut->rect = {rect.x, H - rect.YMax(), rect.w, rect.h};  // sprites count rows from the top
            sprite = std::move(cut);
        }
    }
    s.sprites.emplace(key, sprite);
    return sprite;
}

SpritePtr BattleArt::Arena(ArenaTheme theme) {
    const int t = int(theme);
    if (t < 0 || t > 5) return nullptr;
    return GetSprite("Arenas", t, Cell(t));
}

BattleArt::VesselSource BattleArt::VesselFrameFor(const ShipSkinArt* skin, ShipKind kind, int length) {
    // Limiting the style to 0..4 keeps frame 5 for the two navy cases below; no skin means style
    // 0.
    const int s = skin ? std::clamp(int(skin->style), 0, 4) : 0;
    const bool navy = s == int(ShipStyle::Navy);
    // The order of these tests matters: a navy submarine of length 2 stays with its style's escort
    // frame, while a longer one takes escort frame 5 before its length is considered. A navy ship
    // of length 5 takes cruiser frame 5, but one of length 6 falls through to the flagships.
    if (length == 2) return {"Escorts", s};
    if (kind == ShipKind::Submarine && navy) return {"Escorts", 5};
    if (length == 5 && navy) return {"Cruisers", 5};
    if (length >= 5) return {"Flagships", s};
    return {"Cruisers", s};
}

SpritePtr BattleArt::Vessel(const ShipSkinArt* skin, ShipKind kind, int length) {
    const VesselSource src = VesselFrameFor(skin, kind, length);
    // Copied into a std::string so that the comparisons below compare text, not pointers.
    const std::string atlas = src.atlas;
    const auto& frames = atlas == "Escorts" ? EscortFrames : atlas == "Cruisers" ? CruiserFrames : FlagshipFrames;
    return GetSprite(atlas, src.frame, frames[size_t(src.frame)]);
}

}  // namespace keelwright
