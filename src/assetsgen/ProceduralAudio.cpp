/*
 * Synthesises sound effects and music from formulas and keeps the finished clips. Generate and
 * GenerateMusic look in their cache first; on a miss they compute the samples, wrap them with
 * Create and store the clip, so later calls share it. An effect combines the base values from
 * Shape, the factors from StyleFactors and seeded noise, which makes the result repeatable. The
 * caches are static and take no lock, so calls must not overlap between threads.
 */
#include "assetsgen/ProceduralAudio.h"

#include <cmath>

#include "core/Rng.h"

namespace keelwright {

namespace {

// Created on first use and kept until the program ends. Nothing here removes an entry, so memory
// grows with each new combination of effect, style and arena.
std::map<std::tuple<Sfx, FxStyle, ArenaTheme>, ClipPtr>& Effects() {
    static std::map<std::tuple<Sfx, FxStyle, ArenaTheme>, ClipPtr> effects;
    return effects;
}
std::map<MusicTrack, ClipPtr>& Tracks() {
    static std::map<MusicTrack, ClipPtr> tracks;
    return tracks;
}

constexpr float Pi = 3.14159265f;

// These effects play a run of four notes instead of a pitch sweep; SynthesizeEffect then ignores
// both f1 and the style's pitch factor.
bool Melodic(Sfx s) { return s == Sfx::Victory || s == Sfx::LevelUp || s == Sfx::Unlock || s == Sfx::Defeat; }

}  // namespace

// Gives duration in seconds, start and end frequency in hertz, and the share of noise from 0 to 1.
ProceduralAudio::EffectShape ProceduralAudio::Shape(Sfx sfx) {
    switch (sfx) {
        case Sfx::Launch: return {0.29f, 125, 680, 0.38f};
        case Sfx::Splash: return {0.66f, 160, 85, 0.80f};
        case Sfx::ArmorHit: return {0.32f, 360, 92, 0.45f};
        case Sfx::Explosion: case Sfx::MineBlast: return {0.93f, 81, 28, 0.64f};
        case Sfx::Sunk: return {1.16f, 114, 38, 0.51f};
        case Sfx::CardPlay: case Sfx::Whoosh: return {0.31f, 210, 880, 0.27f};
        case Sfx::CardDeny: case Sfx::Error: return {0.18f, 184, 138, 0.08f};
        case Sfx::TurnStart: return {0.32f, 392, 588, 0.03f};
        case Sfx::Ping: return {0.48f, 680, 610, 0.03f};
        case Sfx::Jam: return {0.48f, 260, 80, 0.30f};
        case Sfx::Coin: case Sfx::Chest: return {0.42f, 630, 1060, 0.08f};
        case Sfx::Victory: case Sfx::LevelUp: case Sfx::Unlock: return {1.40f, 262, 524, 0.03f};
        case Sfx::Defeat: return {1.22f, 247, 123, 0.10f};
        case Sfx::StrikeFlyby: return {1.38f, 115, 190, 0.57f};
        case Sfx::OceanIgnition: return {1.09f, 68, 42, 0.87f};
        case Sfx::Typhoon: return {0.85f, 155, 49, 0.81f};
        // Effects without their own case start at a pitch that depends on their enum value, so
        // they differ from each other: value 3 gives 475 + 33 = 508 Hz. Reordering the enum
        // changes these sounds.
        default: return {0.12f, 475.0f + 11.0f * float(int(sfx)), 300, 0.11f};
    }
}

// Both outputs are set on every path. Lava, for example, stretches an explosion of 0.93 s to about
// 1.05 s and lowers its pitch to 73 percent.
void ProceduralAudio::StyleFactors(FxStyle style, float& pitch, float& duration) {
    switch (style) {
        case FxStyle::Gold: pitch = 0.84f; duration = 1.0f; break;
        case FxStyle::Glitch: pitch = 1.25f; duration = 1.0f; break;
        case FxStyle::Lava: pitch = 0.73f; duration = 1.13f; break;
        case FxStyle::Wisp: pitch = 1.0f; duration = 1.34f; break;
        default: pitch = 1.0f; duration = 1.0f; break;
    }
}

// Computes the effect sample by sample as noise plus tone plus a layer K of its own, all
// multiplied by the envelope L.
std::vector<float> ProceduralAudio::SynthesizeEffect(Sfx sfx, FxStyle style, ArenaTheme arena) {
    const EffectShape shape = Shape(sfx);
    float p = 1.0f, q = 1.0f;
    StyleFactors(style, p, q);
    const float D = shape.duration * q;
    const int N = std::max(0, static_cast<int>(D * float(Rate)));
    const float W = arena == ArenaTheme::Storm ? 0.93f : arena == ArenaTheme::Frozen ? 0.66f : 0.46f;
    const float n = shape.noise;
    const bool melodic = Melodic(sfx);
    const float step = sfx == Sfx::Defeat ? -4.0f : 4.0f;

    // The seed depends on nothing but the key, so the same effect, style and arena give the same
    // noise on each run.
    Rng rng(int32_t(sfx) + 313 * int32_t(style) + 109 * int32_t(arena) + 25121);
    std::vector<float> out(static_cast<size_t>(N));
    float phi = 0.0f, w = 0.0f, v = 0.0f;
    for (int i = 0; i < N; ++i) {
        const float t = float(i) / float(Rate);
        const float x = t / D;
        const float r = static_cast<float>(rng.Sample());
        const float J = 2.0f * r - 1.0f;

        float freq;
        if (melodic) {
            // Time is cut into fifths and the index stops at 3, so the last note lasts two fifths.
            // With f0 at 262 and steps of four semitones the notes are about 262, 330, 416 and 524
            // Hz.
            const float k = std::min(std::floor(5.0f * x), 3.0f);
            freq = shape.f0 * std::pow(2.0f, step * k / 12.0f);
        } else {
            // The exponent below 1 makes the pitch move fastest at the start. A standard Launch is
            // halfway through its time at about 486 Hz, already 65 percent of the way from 125 to
            // 680.
            freq = p * (shape.f0 + (shape.f1 - shape.f0) * std::clamp(std::pow(x, 0.62f), 0.0f, 1.0f));
        }
        // The phase is summed up instead of computed from t, so a change of frequency bends the
        // wave without a jump that would click.
        phi = phi + Tau * freq / float(Rate);

        const float fade = 1.0f - x;
        // Rises over the first 8 ms to avoid a click at the start, then falls with the square of
        // the remaining time to nearly zero.
        const float E = std::min(t / 0.008f, 1.0f) * fade * fade;
        const float s1 = std::sin(phi), s2 = std::sin(1.99f * phi), s3 = std::sin(3.02f * phi);
        // Two low-pass filters in a row: w follows the raw noise and v follows w far more slowly,
        // leaving a rumble. What w leaves out is the hiss in bright. All three carry over from
        // sample to sample, so the order of these lines matters.
        w = w + (J - w) * 0.15f;
        v = v + (w - v) * 0.032f;
        const float bright = J - w;

        float K = 0.0f;
        float L = E;
        switch (sfx) {
            case Sfx::Splash:
            case Sfx::ArmorHit:
            case Sfx::Explosion:
            case Sfx::Sunk:
                // A low thump, a short burst of hiss and some rumble. The thump's own frequency is
                // 63 + 43.2 * exp(-16t), so it drops from about 106 Hz towards 63 Hz.
                K = 0.4f * std::exp(-12.0f * t) * std::sin(Tau * (63.0f * t + 2.7f * (1.0f - std::exp(-16.0f * t)))) +
                    0.29f * std::exp(-31.0f * t) * bright + 0.4f * v;
                if (sfx == Sfx::Splash) {
                    // The water noise swells and dies as half a sine, with its strength W set by
                    // the arena. The style adds no layer to a splash.
                    K += std::sin(Pi * x) * W * (0.72f * w + 0.22f * bright);
                    if (arena == ArenaTheme::Frozen) K += 0.4f * std::exp(-31.0f * t) * bright * std::sin(4.0f * phi);
                } else {
                    switch (style) {
                        case FxStyle::Gold:
                            K += fade * (0.1f * std::sin(41.0f * t) + 0.09f) * std::sin(4.8f * phi);
                            break;
                        case FxStyle::Glitch:
                            K += 0.22f * std::sin(2.4f * std::sin(127.0f * t) + 2.87f * phi);
                            break;
                        case FxStyle::Lava:
                            K += 0.64f * v + 0.3f * fade * std::sin(0.55f * phi);
                            break;
                        case FxStyle::Wisp:
                            K += 0.42f * std::sin(Pi * x) * std::sin(std::sin(8.0f * t) + 1.497f * phi);
                            break;
                        default:
                            K += 0.17f * std::exp(-13.0f * t) * std::sin(2.53f * phi);
                            break;
                    }
                }
                break;
            case Sfx::Launch:
                K = 0.13f * std::sin(1.17f * phi) + 0.34f * x * bright +
                    std::exp(-24.0f * t) * (0.46f * v + 0.46f * std::sin(0.48f * phi));
                break;
            case Sfx::StrikeFlyby: {
                K = std::sin(Pi * x) * (0.83f * w + 0.35f * std::sin(0.57f * phi) + 0.14f * std::sin(2.2f * phi));
                const float a = std::clamp(3.0f * x, 0.0f, 1.0f);
                // Replaces the usual envelope with a smooth rise over the first third, reaching
                // half at x = 1/6 before the fade, so the sound approaches instead of striking at
                // once.
                L = std::pow(std::max(fade, 0.0f), 1.1f) * (a * a * (3.0f - 2.0f * a));
                break;
            }
            case Sfx::OceanIgnition:
                // Lets through just the noise peaks above 0.78 in size, which gives scattered
                // crackles instead of a steady hiss.
                K = 1.8f * fade * std::max(0.0f, std::abs(J) - 0.78f) +
                    std::sin(Pi * x) * (2.5f * v + 0.16f * std::sin(0.64f * phi));
                break;
            case Sfx::Typhoon:
                K = 1.8f * v + 0.31f * std::sin(1.57f * phi + 1.7f * std::sin(0.23f * phi));
                break;
            // The other effects, MineBlast among them, have no extra layer and consist of the
            // shared noise and tone.
            default:
                break;
        }
        const float tone = (1.0f - n) * 0.39f * (s1 + 0.24f * s2 + 0.13f * s3);
        // The layers can add up to more than full scale, so the sum is limited here.
        out[size_t(i)] = std::clamp((n * (0.34f * J + w) + tone + K) * L, -1.0f, 1.0f);
    }
    return out;
}

// Sixteen steps of b seconds in four groups, one bass note per group and one arpeggio note per
// step. Battle lasts 16 * 0.46 = 7.36 s, the other tracks 9.92 s.
std::vector<float> ProceduralAudio::SynthesizeMusic(MusicTrack track) {
    if (track == MusicTrack::None) return {};
    static constexpr int Bass[4] = {0, -3, 2, -5};
    static constexpr int ArpA[4] = {0, 7, 12, 15};
    static constexpr int ArpB[4] = {0, 7, 12, 19};
    const float b = track == MusicTrack::Battle ? 0.46f : 0.62f;
    const int count = static_cast<int>(std::nearbyint(16.0f * b * float(Rate)));
    std::vector<float> out(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const float e = (float(i) / float(Rate)) / b;
        // The cap keeps rounding near the end from giving step 16, which would read past the bass
        // table.
        const int j = std::min(static_cast<int>(std::floor(e)), 15);
        const float u = e - float(j);
        const float tau = b * u;
        const int group = j / 4;
        const int arp = (group % 2 == 0 ? ArpA : ArpB)[j % 4];
        // The bass starts from 55 Hz and moves in semitones: -5 gives about 41.2 Hz. The arpeggio
        // is built two octaves above it.
        const float fb = 55.0f * std::pow(2.0f, float(Bass[group]) / 12.0f);
        const float fa = 4.0f * fb * std::pow(2.0f, float(arp) / 12.0f);
        // Zero at both ends of a step, so the notes can restart their phase there, and the track
        // can repeat, without a click.
        const float h = std::sin(Pi * u);
        out[size_t(i)] = 0.15f * h * (std::sin(Tau * fb * tau) + 0.26f * std::sin(2.0f * Tau * fb * tau)) +
                         0.1f * (1.0f - u) * h * (std::sin(Tau * fa * tau) + 0.28f * std::sin(2.004f * Tau * fa * tau));
    }
    return out;
}

ClipPtr ProceduralAudio::Create(std::string name, std::vector<float> samples) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->frequency = Rate;
    clip->channels = 1;
    clip->samples = std::move(samples);
    return clip;
}

ClipPtr ProceduralAudio::Generate(Sfx sfx, FxStyle style, ArenaTheme arena) {
    auto& cache = Effects();
    const auto key = std::make_tuple(sfx, style, arena);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    // The name joins the three key parts, so different keys get different names; the gallery uses
    // it for its file names.
    ClipPtr clip = Create(EnumText(sfx) + " " + EnumText(style) + " " + EnumText(arena),
                          SynthesizeEffect(sfx, style, arena));
    cache.emplace(key, clip);
    return clip;
}

ClipPtr ProceduralAudio::GenerateMusic(MusicTrack track) {
    if (track == MusicTrack::None) return nullptr;
    auto& cache = Tracks();
    if (const auto it = cache.find(track); it != cache.end()) return it->second;
    ClipPtr clip = Create("KeelWright " + EnumText(track), SynthesizeMusic(track));
    cache.emplace(track, clip);
    return clip;
}

// Counts the sample data of both caches, without the names, map nodes or clip objects.
size_t ProceduralAudio::CachedBytes() {
    size_t bytes = 0;
    for (const auto& [k, c] : Effects()) bytes += c->samples.size() * sizeof(float);
    for (const auto& [k, c] : Tracks()) bytes += c->samples.size() * sizeof(float);
    return bytes;
}

}  // namespace keelwright
