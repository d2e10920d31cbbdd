#pragma once

#include <memory>
#include <string_view>

#include "assetsgen/ArtPack.h"
#include "assetsgen/AudioService.h"

namespace keelwright {

// The readers of the optional packed art and audio under resources/KeelWright/. A bad entry is
// skipped and a bad text gives none (logged); the generated art or synthesised sound stays.
//
// "KeelWright/ArtPack" (JSON): {"entries": [{"key": "ui.circle", "sprite": "KeelWright/Art/Circle",
//   "border": 0}, ...]} — each sprite a packed image.
// "KeelWright/AudioPack" (JSON): {"sfx": [{"sfx": "Click", "clip": "KeelWright/Audio/Click"}],
//   "music": [{"track": "Menu", "clip": "KeelWright/Music/Menu"}]} — values by name or number,
//   each clip a packed WAV file.
std::unique_ptr<ArtPack> ParseArtPack(std::string_view json);
std::unique_ptr<AudioPack> ParseAudioPack(std::string_view json);

}  // namespace keelwright
