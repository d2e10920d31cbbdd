#pragma once

#include <filesystem>
#include <string>

#include "assetsgen/CpuImage.h"

namespace keelwright {

struct GalleryReport {
    bool ok = false;
    int images = 0;
    int sounds = 0;
    std::string error;
};

// The desktop icon, painted at `size` × `size` (the packaged icon is the gallery's keelwright.icon.png).
inline constexpr int AppIconSize = 256;
CpuImage AppIcon(int size);

// Writes every generated sprite as a PNG file and every synthesised sound and track as a WAV file
// into `dir` (created when missing), with an index.html that shows and plays them all.
GalleryReport WriteGallery(const std::filesystem::path& dir);

}  // namespace keelwright
