/*
 * Checks the synthesised sounds and the service that plays them. The first tests call
 * ProceduralAudio directly for lengths, names, pinned samples and caching. The others run
 * AudioService on a silent output whose voices record clip, volume, pitch and number of plays, so
 * nothing is heard and no time has to pass: fades move only when a test calls Update with a time
 * step. Effects rotate over a ring of voices, while music alternates between two sources that
 * cross-fade.
 */
#include <gtest/gtest.h>

#include "assetsgen/AudioService.h"
#include "assetsgen/ProceduralAudio.h"
#include "core/ServiceRegistry.h"

namespace keelwright {
namespace {

TEST(ProceduralAudio, SampleCountsAndNames) {
    struct Case {
        Sfx sfx;
        FxStyle style;
        size_t samples;
    };
    // At 24,000 samples per second, the rate that the battle music's length below implies, 2880
    // samples are 0.12 s and 45024 are 1.876 s. The style is part of each case because a clip is
    // made for the effect and style together.
    const Case cases[] = {{Sfx::Click, FxStyle::Standard, 2880},
                          {Sfx::Victory, FxStyle::Wisp, 45024},
                          {Sfx::Explosion, FxStyle::Lava, 25221},
                          {Sfx::Rotate, FxStyle::Glitch, 2880}};
    for (const Case& c : cases)
        EXPECT_EQ(ProceduralAudio::Generate(c.sfx, c.style, ArenaTheme::Lagoon)->samples.size(), c.samples)
            << EnumText(c.sfx);
    EXPECT_EQ(ProceduralAudio::Generate(Sfx::Click, FxStyle::Gold, ArenaTheme::Neon)->name, "Click Gold Neon");
    EXPECT_EQ(ProceduralAudio::GenerateMusic(MusicTrack::Battle)->samples.size(), 176640u);
    // 176640 samples / 7.36 s = 24,000 per second.
    EXPECT_FLOAT_EQ(ProceduralAudio::GenerateMusic(MusicTrack::Battle)->Length(), 7.36f);
    EXPECT_EQ(ProceduralAudio::GenerateMusic(MusicTrack::Menu)->samples.size(), 238080u);
    EXPECT_EQ(ProceduralAudio::GenerateMusic(MusicTrack::Campaign)->name, "KeelWright Campaign");
    // No track means no clip, so a caller has to expect null here.
    EXPECT_EQ(ProceduralAudio::GenerateMusic(MusicTrack::None), nullptr);
}

// Values from an independent computation of the same formulas.
TEST(ProceduralAudio, PinnedSamples) {
    const auto& click = ProceduralAudio::Generate(Sfx::Click, FxStyle::Standard, ArenaTheme::Lagoon)->samples;
    // The clip starts at exactly zero, so playback begins without a jump.
    EXPECT_EQ(click[0], 0.0f);
    EXPECT_NEAR(click[1], 0.000981f, 2e-5f);
    EXPECT_NEAR(click[100], -0.098083f, 1e-4f);
    EXPECT_NEAR(click[1000], -0.027395f, 1e-4f);
    EXPECT_NEAR(click[2000], 0.009162f, 1e-4f);

    const auto& battle = ProceduralAudio::GenerateMusic(MusicTrack::Battle)->samples;
    EXPECT_NEAR(battle[0], 0.0f, 1e-6f);
    EXPECT_NEAR(battle[1000], 0.062523f, 1e-4f);
    EXPECT_NEAR(battle[5520], -0.105593f, 1e-4f);
    EXPECT_NEAR(battle[60000], 0.177115f, 1e-4f);
    // This is the last of the 176640 samples. It is close to zero like the first, so the looping
    // track has no audible step at its seam.
    EXPECT_NEAR(battle[176639], -0.000019f, 1e-4f);
}

TEST(ProceduralAudio, EverySampleInRangeAndCached) {
    for (Sfx sfx : EnumValues<Sfx>())
        for (FxStyle style : {FxStyle::Standard, FxStyle::Lava}) {
            const ClipPtr clip = ProceduralAudio::Generate(sfx, style, ArenaTheme::Frozen);
            ASSERT_FALSE(clip->samples.empty());
            EXPECT_LT(std::abs(clip->samples.front()), 1e-3f) << clip->name;
            // Both comparisons are false for NaN, so a broken formula fails here as well as one
            // that is too loud. ASSERT stops at the first bad sample instead of reporting
            // thousands.
            for (float s : clip->samples) ASSERT_TRUE(s >= -1.0f && s <= 1.0f) << clip->name;
            // Compares pointers: the second call must return the same clip, not an equal copy.
            EXPECT_EQ(ProceduralAudio::Generate(sfx, style, ArenaTheme::Frozen), clip);
        }
    // Another arena draws another noise pattern; the same three values always give the same samples.
    const auto a = ProceduralAudio::SynthesizeEffect(Sfx::Sunk, FxStyle::Standard, ArenaTheme::Lagoon);
    EXPECT_NE(a, ProceduralAudio::SynthesizeEffect(Sfx::Sunk, FxStyle::Standard, ArenaTheme::Storm));
    EXPECT_EQ(a, ProceduralAudio::SynthesizeEffect(Sfx::Sunk, FxStyle::Standard, ArenaTheme::Lagoon));
}

struct AudioServiceTest : ::testing::Test {
    ScopedServices fresh;  // first: the audio service, its pack and loaders are this test's own
    SilentAudioOutput output;
    AudioVolumes volumes;
    void SetUp() override {
        AudioService::SetOutput(&output);
        // The service gets a function instead of a copy, so a test can change `volumes` at any
        // time. The function captures the fixture, which therefore has to outlive the service.
        AudioService::SetVolumeSource([this] { return volumes; });
    }
    // The service plays on `output`, which goes before the services do.
    void TearDown() override { AudioService::Destroy(); }
    // The cast is unchecked. It holds because SetUp makes the service play on `output`, whose
    // voices are SilentVoice.
    static SilentVoice& V(IAudioVoice& v) { return static_cast<SilentVoice&>(v); }
};

TEST_F(AudioServiceTest, EffectsRotateOverTwelveVoices) {
    Audio::Play(Sfx::Click);  // no service yet: nothing happens
    AudioService& s = AudioService::EnsureExists();
    EXPECT_EQ(&AudioService::EnsureExists(), &s);
    // Plays 0 to 11 fill the twelve voices and play 12 wraps round to voice 0.
    for (int i = 0; i < 13; ++i) s.Play(Sfx::Click);
    EXPECT_EQ(V(s.Voice(0)).plays, 2);  // the 13th cut the first
    EXPECT_EQ(V(s.Voice(1)).plays, 1);
    EXPECT_EQ(V(s.Voice(11)).plays, 1);
    EXPECT_FALSE(V(s.Voice(0)).loop);
    EXPECT_EQ(V(s.Voice(0)).clip->name, "Click Standard Lagoon");
}

TEST_F(AudioServiceTest, EffectVolumeIsClampedAndPitchApplied) {
    AudioService& s = AudioService::EnsureExists();
    struct Case {
        float setting, volume, expected;
    };
    // The setting is clamped before the multiplication and the product after it. 3.0 counts as
    // 1.0, so 1.0 * 0.5 gives 0.5, where clamping only the product of 1.5 would give 1.0. The
    // requested volume is not clamped by itself: 0.5 * 1.5 gives 0.75.
    const Case cases[] = {{0.5f, 1.5f, 0.75f}, {1.0f, 1.5f, 1.0f}, {0.5f, -1.0f, 0.0f}, {3.0f, 0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        volumes.sfx = cases[i].setting;
        s.Play(Sfx::Coin, cases[i].volume, 1.1f);
        // A new service starts at voice 0, so case i plays on voice i and the combat sound below
        // on voice 4.
        EXPECT_FLOAT_EQ(V(s.Voice(i)).volume, cases[i].expected) << i;
        EXPECT_FLOAT_EQ(V(s.Voice(i)).pitch, 1.1f);
    }
    Audio::Combat(Sfx::Explosion, FxStyle::Glitch, ArenaTheme::Neon);
    EXPECT_EQ(V(s.Voice(4)).clip->name, "Explosion Glitch Neon");
    // Combat takes no pitch from the caller; it has to stay within 4 % of normal.
    EXPECT_GE(V(s.Voice(4)).pitch, 0.96f);
    EXPECT_LE(V(s.Voice(4)).pitch, 1.04f);
}

TEST_F(AudioServiceTest, PackClipsReplaceSynthesis) {
    const ClipPtr own = ProceduralAudio::Create("recorded click", std::vector<float>(100, 0.1f));
    const ClipPtr song = ProceduralAudio::Create("recorded menu", std::vector<float>(100, 0.1f));
    AudioPack::SetLoader([&] {
        auto pack = std::make_unique<AudioPack>();
        // An entry without a clip must be passed over, so that the later entry for the same effect
        // is found.
        pack->sfx.push_back({Sfx::Click, nullptr});
        pack->sfx.push_back({Sfx::Click, own});
        pack->music.push_back({MusicTrack::Menu, song});
        return pack;
    });
    std::string asked;
    AudioService::SetMusicLoader([&](const std::string& name) {
        asked = name;
        // An empty result stands for a track that could not be loaded, which sends the service on
        // to synthesis.
        return ClipPtr{};
    });
    AudioService& s = AudioService::EnsureExists();
    s.Play(Sfx::Click);
    EXPECT_EQ(V(s.Voice(0)).clip, own);
    s.PlayMusic(MusicTrack::Menu);
    EXPECT_EQ(V(s.MusicSource(0)).clip, song);
    // The pack has no battle music, so the music loader is asked next, by a name made from the
    // arena. It returns nothing, and the synthesised track plays on the second source.
    s.PlayMusic(MusicTrack::Battle, ArenaTheme::Frozen);
    EXPECT_EQ(asked, "KeelWright/Music/Frozen");
    EXPECT_EQ(V(s.MusicSource(1)).clip->name, "KeelWright Battle");
}

TEST_F(AudioServiceTest, TheMenuMusicGoesOnWhicheverScreenAsksForIt) {
    AudioService& s = AudioService::EnsureExists();
    s.PlayMusic(MusicTrack::Menu, ArenaTheme::Lagoon);  // an arena says nothing about the menu's music
    for (int i = 0; i < 30; ++i) s.Update(1.0f / 60.0f);
    s.PlayMusic(MusicTrack::Menu);
    s.PlayMusic(MusicTrack::Menu, ArenaTheme::Neon);
    s.PlayMusic(MusicTrack::Menu);
    EXPECT_EQ(s.ActiveMusic(), 0);
    EXPECT_EQ(V(s.MusicSource(0)).plays, 1);
    EXPECT_EQ(V(s.MusicSource(1)).plays, 0);
    // The battle's music does follow the arena.
    s.PlayMusic(MusicTrack::Battle, ArenaTheme::Lagoon);
    s.PlayMusic(MusicTrack::Battle, ArenaTheme::Neon);
    // The menu took source 0, the Lagoon battle source 1, and the Neon battle source 0 again,
    // which makes two plays there and one on the other.
    EXPECT_EQ(V(s.MusicSource(0)).plays, 2);
    EXPECT_EQ(V(s.MusicSource(1)).plays, 1);
}

TEST_F(AudioServiceTest, MusicCrossFadesAndStops) {
    volumes.music = 0.6f;
    AudioService& s = AudioService::EnsureExists();
    s.PlayMusic(MusicTrack::Menu);
    EXPECT_EQ(s.ActiveMusic(), 0);
    EXPECT_TRUE(V(s.MusicSource(0)).loop);
    EXPECT_FLOAT_EQ(V(s.MusicSource(0)).volume, 0.0f);
    for (int i = 0; i < 60; ++i) s.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(s.Mix(0), 1.0f);
    // The mix has reached 1, so the volume is the setting times the music's own level: 0.6 * 0.72
    // = 0.432.
    EXPECT_FLOAT_EQ(V(s.MusicSource(0)).volume, 0.432f);

    s.PlayMusic(MusicTrack::Menu);  // already playing: nothing changes
    EXPECT_EQ(V(s.MusicSource(0)).plays, 1);
    EXPECT_EQ(V(s.MusicSource(1)).plays, 0);

    s.PlayMusic(MusicTrack::Battle, ArenaTheme::Lagoon);
    EXPECT_EQ(s.ActiveMusic(), 1);
    // With two sources, a third track takes over the one that is fading out. Source 0 was still at
    // full mix with the menu music and starts again from 0.
    s.PlayMusic(MusicTrack::Battle, ArenaTheme::Frozen);  // another theme: a new source fades in
    EXPECT_EQ(s.ActiveMusic(), 0);
    EXPECT_FLOAT_EQ(s.Mix(0), 0.0f);
    // 1.8 per second: 0.5 s short of full, 0.6 s there.
    for (int i = 0; i < 5; ++i) s.Update(0.1f);
    EXPECT_NEAR(s.Mix(0), 0.9f, 1e-5f);
    s.Update(0.1f);
    EXPECT_FLOAT_EQ(s.Mix(0), 1.0f);
    EXPECT_FALSE(V(s.MusicSource(1)).playing);  // faded out and stopped

    s.StopMusic(0.0f);
    // A fade of zero seconds still gets a finite rate. At 1000 per second, one frame of 1/60 s
    // covers more than the whole mix, so the next Update silences the music.
    EXPECT_FLOAT_EQ(s.FadeRate(), 1000.0f);
    EXPECT_EQ(s.ActiveMusic(), -1);
    s.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(s.Mix(0), 0.0f);
    EXPECT_FALSE(V(s.MusicSource(0)).playing);

    // After stopping, the same track starts again.
    s.PlayMusic(MusicTrack::Battle, ArenaTheme::Frozen);
    // Either source may be chosen; what matters is that stopping cleared the current track, or
    // this request would count as already playing.
    EXPECT_GE(s.ActiveMusic(), 0);
    s.PlayMusic(MusicTrack::None);
    EXPECT_EQ(s.ActiveMusic(), -1);
    // Asking for no track stops the music with a fade of half a second.
    EXPECT_FLOAT_EQ(s.FadeRate(), 2.0f);
}

TEST_F(AudioServiceTest, MusicFollowsTheVolumeSourceAtTheNextUpdate) {
    volumes.music = 0.6f;
    AudioService& s = AudioService::EnsureExists();
    s.PlayMusic(MusicTrack::Menu);
    for (int i = 0; i < 60; ++i) s.Update(1.0f / 60.0f);
    const int active = s.ActiveMusic();
    EXPECT_NEAR(V(s.MusicSource(active)).volume, 0.432f, 1e-6f);
    volumes.music = 0.0f;  // written by the settings screen without ApplyVolumes
    s.Update(1.0f / 60.0f);
    EXPECT_EQ(V(s.MusicSource(active)).volume, 0.0f);
    volumes.music = 1.0f;
    // No time passes, so the mix stays as it is, yet the volume is read again: 1.0 * 0.72.
    s.Update(0.0f);
    EXPECT_NEAR(V(s.MusicSource(active)).volume, 0.72f, 1e-6f);
}

TEST_F(AudioServiceTest, BadVolumeSettingsStayInRange) {
    // NaN passes through a plain clamp because its comparisons are all false, so it needs a case
    // of its own. The music then plays as if the setting were 1, at 0.72, while the negative
    // effect setting becomes silence.
    volumes.music = std::numeric_limits<float>::quiet_NaN();
    volumes.sfx = -4.0f;
    AudioService& s = AudioService::EnsureExists();
    s.Play(Sfx::Ping);
    EXPECT_FLOAT_EQ(V(s.Voice(0)).volume, 0.0f);
    s.PlayMusic(MusicTrack::Menu);
    for (int i = 0; i < 60; ++i) s.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(V(s.MusicSource(0)).volume, 0.72f);
}

}  // namespace
}  // namespace keelwright
