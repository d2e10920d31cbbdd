#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "assetsgen/CpuImage.h"
#include "assetsgen/ProceduralAudio.h"

namespace keelwright {

// PNG and WAV files of the platform half. Failures are logged with the "[Art]" / "[Audio]" tag and
// reported as false or none.
bool SavePng(const CpuImage& image, const std::filesystem::path& file);
// 16-bit PCM, mono, at the clip's rate.
bool SaveWav(const AudioClip& clip, const std::filesystem::path& file);
// Any WAV SDL reads, mixed down to mono floats at its own rate.
ClipPtr LoadWav(const std::filesystem::path& file, const std::string& name);

}  // namespace keelwright
