#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assetsgen/DeviceAudioOutput.h"
#include "assetsgen/MixLimiter.h"
#include "assetsgen/ProceduralAudio.h"
#include "core/EnumNames.h"
#include "engine/AudioDevice.h"

namespace keelwright {
namespace {

constexpr int Rate = 48000;

struct Measure {
    float peak = 0.0f;
    int clipped = 0;  // samples at full scale
    double rms = 0.0;
};

Measure Of(const std::vector<float>& stereo) {
    Measure m;
    double sum = 0.0;
    for (float v : stereo) {
        m.peak = std::max(m.peak, std::abs(v));
        m.clipped += std::abs(v) >= 0.999f;
        sum += double(v) * double(v);
    }
    m.rms = std::sqrt(sum / double(std::max<size_t>(stereo.size(), 1)));
    return m;
}

double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The synthetic worst case: every voice the game has playing its loudest sound at full volume at the
// same moment, over both music tracks.
TEST(MixLimiterTest, EveryVoiceAtFullVolumeAtOnceClipsNothing) {
    AudioDevice::UseSilentBackend();
    std::vector<ClipPtr> effects;
    for (Sfx sfx : EnumValues<Sfx>()) effects.push_back(ProceduralAudio::Generate(sfx, FxStyle::Standard, ArenaTheme::Lagoon));
    auto peakOf = [](const ClipPtr& c) {
        float p = 0.0f;
        for (float v : c->samples) p = std::max(p, std::abs(v));
        return p;
    };
    std::sort(effects.begin(), effects.end(), [&](const ClipPtr& a, const ClipPtr& b) { return peakOf(a) > peakOf(b); });

    DeviceAudioOutput output;
    std::vector<std::unique_ptr<IAudioVoice>> voices;
    for (int i = 0; i < 12; ++i) {
        voices.push_back(output.CreateVoice());
        voices.back()->Play(effects[size_t(i)]);
    }
    for (MusicTrack track : {MusicTrack::Battle, MusicTrack::Menu}) {
        voices.push_back(output.CreateVoice());
        voices.back()->SetLoop(true);
        voices.back()->Play(ProceduralAudio::GenerateMusic(track));
    }
    std::vector<float> stereo(size_t(Rate) * 2 * 2);  // two seconds
    for (size_t at = 0; at < stereo.size(); at += 1024 * 2)
        output.Mix(stereo.data() + at, int(std::min<size_t>(1024, (stereo.size() - at) / 2)), Rate);
    const Measure m = Of(stereo);
    EXPECT_EQ(m.clipped, 0);
    EXPECT_LE(m.peak, MixLimiter::Ceiling + 1e-5f);
    EXPECT_GT(m.peak, 0.8f);  // limited, not muted
    AudioDevice::Close();
}

// A mix that stays under the ceiling passes sample for sample; a loud burst is held under it, and
// the whole stays about as loud as the clipped signal was.
TEST(MixLimiterTest, QuietMixesPassAndLoudOnesKeepTheirLoudness) {
    std::vector<float> quiet(size_t(Rate) * 2);
    for (size_t f = 0; f < quiet.size() / 2; ++f)
        quiet[2 * f] = quiet[2 * f + 1] = 0.6f * std::sin(float(f) * 0.05f);
    std::vector<float> passed = quiet;
    MixLimiter limiter;
    limiter.Process(passed.data(), int(passed.size() / 2), Rate);
    EXPECT_EQ(passed, quiet);
    EXPECT_FLOAT_EQ(limiter.Gain(), 1.0f);

    // Two seconds of battle: a steady bed with a pile of explosions (three times full scale) in
    // the first half second.
    std::vector<float> loud(size_t(Rate) * 2 * 2);
    for (size_t f = 0; f < loud.size() / 2; ++f) {
        const float t = float(f) / float(Rate);
        const float bed = 0.3f * std::sin(t * 2.0f * 3.14159f * 220.0f);
        const float burst = t < 0.5f ? 3.0f * std::exp(-4.0f * t) * std::sin(t * 2.0f * 3.14159f * 90.0f) : 0.0f;
        loud[2 * f] = bed + burst;
        loud[2 * f + 1] = bed - burst;
    }
    std::vector<float> clamped = loud;
    for (float& v : clamped) v = std::clamp(v, -1.0f, 1.0f);
    std::vector<float> limited = loud;
    MixLimiter battle;
    battle.Process(limited.data(), int(limited.size() / 2), Rate);
    const Measure before = Of(clamped), after = Of(limited);
    EXPECT_GT(before.clipped, 1000);
    EXPECT_EQ(after.clipped, 0);
    EXPECT_LE(after.peak, MixLimiter::Ceiling + 1e-6f);
    // About as loud as the clipped mix (whose square-topped burst is louder than the sound itself),
    // and far louder than the same mix turned down until its peak fits.
    EXPECT_GT(Decibels(after.rms / before.rms), -4.0);
    float rawPeak = 0.0f;
    for (float v : loud) rawPeak = std::max(rawPeak, std::abs(v));
    const double headroomOnly = Of(loud).rms * double(MixLimiter::Ceiling / rawPeak);
    EXPECT_GT(Decibels(after.rms / headroomOnly), 4.0);
    // A second after the burst the bed plays at its own level again.
    const size_t late = size_t(Rate) * 3 / 2 * 2;
    for (size_t i = late; i < late + 2000; ++i) EXPECT_NEAR(limited[i], loud[i], 1e-4f) << i;
}

// The gain glides down before a peak instead of squaring its first swing off at the ceiling.
TEST(MixLimiterTest, TheGainGlidesDownAheadOfAPeak) {
    std::vector<float> stereo(2048 * 2, 0.0f);
    for (size_t f = 600; f < 2048; ++f)
        stereo[2 * f] = stereo[2 * f + 1] = 2.0f * std::sin(float(f - 600) * 2.0f * 3.14159f * 100.0f / float(Rate));
    MixLimiter limiter;
    limiter.Process(stereo.data(), 2048, Rate);
    int run = 0, longestRun = 0;
    for (size_t f = 0; f < 2048; ++f) {
        EXPECT_LE(std::abs(stereo[2 * f]), MixLimiter::Ceiling + 1e-6f) << f;
        run = std::abs(stereo[2 * f]) >= MixLimiter::Ceiling - 1e-4f ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    // The crests touch the ceiling; no flat run of samples sits on it.
    EXPECT_LE(longestRun, 4);
    // The first swing keeps its shape: each sample still rises above the one before it.
    for (size_t f = 601; f < 720; ++f) EXPECT_GT(stereo[2 * f], stereo[2 * f - 2]) << f;
}

TEST(MixLimiterTest, ABrokenSampleIsSilenceNotAStuckGain) {
    std::vector<float> stereo = {NAN, 0.2f, INFINITY, -INFINITY, 0.5f, 0.5f};
    MixLimiter limiter;
    limiter.Process(stereo.data(), 3, Rate);
    EXPECT_EQ(stereo, (std::vector<float>{0.0f, 0.2f, 0.0f, 0.0f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(limiter.Gain(), 1.0f);
}

}  // namespace
}  // namespace keelwright
