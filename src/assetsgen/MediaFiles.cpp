/*
 * Moves pictures and sounds between memory and files: SDL_image writes PNG, a hand-built header
 * and samples make a WAV, and SDL reads WAV back. The three public functions do not depend on each
 * other, and each logs its own failure before returning false or null.
 */
#include "assetsgen/MediaFiles.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/Log.h"

namespace keelwright {

bool SavePng(const CpuImage& image, const std::filesystem::path& file) {
    if (image.Empty()) {
        Log::Warning("[Art] nothing to save in " + file.string());
        return false;
    }
    // SDL only reads through the pointer while saving.
    void* pixels = const_cast<uint8_t*>(image.Pixels().data());
    // The surface borrows the image's memory, so the image must outlive it. One row is width * 4
    // bytes, for example 1024 for a 256 pixel wide icon, and RGBA32 means the byte order R, G, B,
    // A on any machine.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, image.Width(), image.Height(), 32,
                                                              image.Width() * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        Log::Warning(std::string("[Art] surface failed: ") + SDL_GetError());
        return false;
    }
    const bool ok = IMG_SavePNG(surface, file.string().c_str()) == 0;
    if (!ok) Log::Warning("[Art] save failed for " + file.string() + ": " + IMG_GetError());
    // Frees the surface alone, as SDL does not own the borrowed pixels. The error text has been
    // read by now.
    SDL_FreeSurface(surface);
    return ok;
}

namespace {
// Low byte first, as WAV requires, whatever the machine's own order: 0x1234 is stored as 34 12.
void Put16(std::vector<char>& out, uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}
void Put32(std::vector<char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
// Copies exactly four characters without the terminator, which is why "fmt " carries a space.
void PutTag(std::vector<char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
}  // namespace

bool SaveWav(const AudioClip& clip, const std::filesystem::path& file) {
    const uint32_t rate = uint32_t(std::max(clip.frequency, 1));
    // Two bytes for each sample; the header below is fixed at one channel, so the samples must be
    // mono.
    const uint32_t dataBytes = uint32_t(clip.samples.size() * 2);
    std::vector<char> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // Counts what follows this field: the 44 byte header less its first 8, plus the data. 1000
    // samples give 2000 data bytes and 2036 here.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float s : clip.samples) {
        // NaN and infinity become silence; other values are limited first, since the conversion to
        // 16 bits has no room beyond full scale. 0.5 becomes 16384 and -1 becomes -32767.
        const float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        Put16(out, uint16_t(int16_t(std::lround(c * 32767.0f))));
    }
    std::ofstream f(file, std::ios::binary);
    f.write(out.data(), std::streamsize(out.size()));
    // A file that did not open fails the write as well, so this one test covers both.
    if (!f) {
        Log::Warning("[Audio] cannot write " + file.string());
        return false;
    }
    return true;
}

ClipPtr LoadWav(const std::filesystem::path& file, const std::string& name) {
    SDL_AudioSpec wavFormat{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(file.string().c_str(), &wavFormat, &buffer, &length)) {
        Log::Warning("[Audio] cannot read " + file.string() + ": " + SDL_GetError());
        return nullptr;
    }
    SDL_AudioCVT cvt;
    // Source and target rates are equal, so only sample format and channel count change.
    if (SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS, 1, wavFormat.freq) < 0) {
        Log::Warning("[Audio] cannot convert " + file.string() + ": " + SDL_GetError());
        SDL_FreeWAV(buffer);
        return nullptr;
    }
    // SDL converts in place, so the buffer must have room for the largest intermediate size, which
    // is the length times len_mult.
    std::vector<Uint8> work(size_t(length) * size_t(std::max(cvt.len_mult, 1)));
    std::copy(buffer, buffer + length, work.begin());
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = int(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        Log::Warning("[Audio] cannot convert " + file.string() + ": " + SDL_GetError());
        return nullptr;
    }
    // When no conversion was needed the data is already mono float and keeps its original length.
    const size_t bytes = cvt.needed ? size_t(cvt.len_cvt) : size_t(length);
    std::vector<float> samples(bytes / sizeof(float));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->frequency = wavFormat.freq > 0 ? wavFormat.freq : ProceduralAudio::Rate;
    clip->samples = std::move(samples);
    return clip;
}

}  // namespace keelwright
