#pragma once

#include <filesystem>
#include <string>

namespace keelwright {

struct GalleryReport {
    bool ok = false;
    int images = 0;
    int sounds = 0;
    std::string error;
};

// Writes every generated sprite as a PNG file and every synthesised sound and track as a WAV file
// into `dir` (created when missing), with an index.html that shows and plays them all.
GalleryReport WriteGallery(const std::filesystem::path& dir);

}  // namespace keelwright
