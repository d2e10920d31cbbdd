#pragma once

#include <cstdint>
#include <vector>

#include "assetsgen/ArtTypes.h"

namespace keelwright {

// A width × height RGBA image with 8-bit channels, stored top row first (as PNG files and SDL
// surfaces hold them). Paint functions address rows from the bottom; `AtBottomUp` does the same.
class CpuImage {
public:
    CpuImage() = default;
    CpuImage(int width, int height) : _width(width), _height(height), _pixels(size_t(width) * size_t(height) * 4) {}
    // Adopts RGBA bytes, top row first; a buffer of the wrong size gives an empty image.
    CpuImage(int width, int height, std::vector<uint8_t> pixels) {
        if (width > 0 && height > 0 && pixels.size() == size_t(width) * size_t(height) * 4) {
            _width = width;
            _height = height;
            _pixels = std::move(pixels);
        }
    }

    int Width() const { return _width; }
    int Height() const { return _height; }
    bool Empty() const { return _pixels.empty(); }
    const std::vector<uint8_t>& Pixels() const { return _pixels; }
    std::vector<uint8_t>& Pixels() { return _pixels; }

    // Pointer to the four bytes of (column, row counted from the bottom).
    uint8_t* AtBottomUp(int column, int row) { return &_pixels[Offset(column, _height - 1 - row)]; }
    const uint8_t* AtBottomUp(int column, int row) const { return &_pixels[Offset(column, _height - 1 - row)]; }
    const uint8_t* AtTopDown(int column, int row) const { return &_pixels[Offset(column, row)]; }

    void Release() { std::vector<uint8_t>().swap(_pixels); }

private:
    size_t Offset(int column, int row) const { return (size_t(row) * size_t(_width) + size_t(column)) * 4; }

    int _width = 0;
    int _height = 0;
    std::vector<uint8_t> _pixels;
};

// One channel to a byte: clamped to 0..1, × 255, rounded to the nearest integer with halves to even.
uint8_t ChannelToByte(float v);

// FNV-1a over the pixel bytes, for pinning whole images in tests.
uint64_t ImageHash(const CpuImage& image);

}  // namespace keelwright
