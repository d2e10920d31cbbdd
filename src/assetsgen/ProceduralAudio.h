#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "assetsgen/ArtTypes.h"

namespace keelwright {

// A named mono buffer of float samples, fully in memory.
struct AudioClip {
    std::string name;
    int frequency = 24000;
    int channels = 1;
    std::vector<float> samples;

    float Length() const { return frequency > 0 ? float(samples.size()) / float(frequency) : 0.0f; }
};

using ClipPtr = std::shared_ptr<const AudioClip>;

// Synthesises every sound effect and music loop on first use and keeps it for the process. The same
// effect, style and theme always give the same samples.
class ProceduralAudio {
public:
    static constexpr int Rate = 24000;
    static constexpr float Tau = 6.2831855f;

    struct EffectShape {
        float duration, f0, f1, noise;
    };
    static EffectShape Shape(Sfx sfx);
    // Pitch factor and duration factor of a skin's effect style.
    static void StyleFactors(FxStyle style, float& pitch, float& duration);

    static ClipPtr Generate(Sfx sfx, FxStyle style, ArenaTheme arena);
    // None for MusicTrack::None.
    static ClipPtr GenerateMusic(MusicTrack track);
    static ClipPtr Create(std::string name, std::vector<float> samples);

    // The synthesis itself, without the cache.
    static std::vector<float> SynthesizeEffect(Sfx sfx, FxStyle style, ArenaTheme arena);
    static std::vector<float> SynthesizeMusic(MusicTrack track);

    // Bytes of samples held by both caches.
    static size_t CachedBytes();
};

}  // namespace keelwright
