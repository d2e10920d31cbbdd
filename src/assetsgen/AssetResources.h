#pragma once

#include <memory>
#include <string_view>

#include "assetsgen/ArtPack.h"
#include "assetsgen/AudioService.h"

namespace keelwright {

// Wires the optional packed art and audio under resources/KeelWright/ into the sprite factory, the
// atlases, the content records' pictures and the audio service. Every resource is optional; a bad
// one is logged and the generated art or synthesised sound is used.
//
// "KeelWright/ArtPack" (JSON): {"entries": [{"key": "ui.circle", "sprite": "KeelWright/Art/Circle",
//   "border": 0}, ...]} — each sprite a packed image.
// "KeelWright/AudioPack" (JSON): {"sfx": [{"sfx": "Click", "clip": "KeelWright/Audio/Click"}],
//   "music": [{"track": "Menu", "clip": "KeelWright/Music/Menu"}]} — values by name or number,
//   each clip a packed WAV file.
void InstallAssetResources();

// The parsers, for tests: they read the texts above and load what they name.
std::unique_ptr<ArtPack> ParseArtPack(std::string_view json);
std::unique_ptr<AudioPack> ParseAudioPack(std::string_view json);

}  // namespace keelwright
