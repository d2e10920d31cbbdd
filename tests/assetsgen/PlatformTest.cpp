/*
 * Exercises the parts that join the generated art and sound to the engine: audio output, scene
 * nodes for effects, pack parsing and a rendered frame. Audio is pulled by hand from a silent
 * device, and the views are stepped by hand, so the tests choose each buffer and frame. Several
 * tests change process-wide state such as the audio device, the log sink, the engine or the sprite
 * cache, and undo it at their end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "assetsgen/ArtViews.h"
#include "assetsgen/AssetResources.h"
#include "assetsgen/DeviceAudioOutput.h"
#include "assetsgen/MixLimiter.h"
#include "assetsgen/SpriteFactory.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "engine/AudioDevice.h"

namespace keelwright {
namespace {

TEST(DeviceAudioOutput, MixesResamplesAndEnds) {
    AudioDevice::UseSilentBackend();  // 48000 frames a second, pulled by hand
    {
        // The inner block ends the voice and then the output before the device is closed below.
        DeviceAudioOutput output;
        auto voice = output.CreateVoice();
        // 24000 Hz clip of 240 samples: 480 device frames.
        voice->SetVolume(0.5f);
        // The clip lasts 240 / 24000 = 10 ms, which is 480 frames at the device rate, so it
        // outlives one buffer of 256 but not two.
        voice->Play(ProceduralAudio::Create("flat", std::vector<float>(240, 0.8f)));
        EXPECT_TRUE(voice->IsPlaying());
        std::vector<float> buffer(2 * 256);
        AudioDevice::Pull(buffer.data(), 256);
        // 0.8 at volume 0.5 gives 0.4. The mono clip appears equally in both channels, which
        // alternate in the buffer.
        EXPECT_FLOAT_EQ(buffer[0], 0.4f);
        EXPECT_FLOAT_EQ(buffer[1], 0.4f);
        EXPECT_FLOAT_EQ(buffer[2 * 100], 0.4f);
        EXPECT_TRUE(voice->IsPlaying());
        // The clip has 480 − 256 = 224 frames left, so it ends inside this buffer and frame 255 is
        // silence.
        AudioDevice::Pull(buffer.data(), 256);
        EXPECT_FALSE(voice->IsPlaying());
        EXPECT_FLOAT_EQ(buffer[2 * 255], 0.0f);

        // A looping voice keeps going; a stop is taken at the next buffer.
        voice->SetLoop(true);
        // Ten samples fill just 20 device frames, so frame 200 can sound only if the clip has
        // looped.
        voice->Play(ProceduralAudio::Create("flat", std::vector<float>(10, 2.0f)));
        AudioDevice::Pull(buffer.data(), 256);
        EXPECT_FLOAT_EQ(buffer[2 * 200], MixLimiter::Ceiling);  // 2 · 0.5, held under the limiter's ceiling
        EXPECT_TRUE(voice->IsPlaying());
        voice->Stop();
        // IsPlaying turns false at once, although the mixer drops the voice when the next buffer
        // is pulled.
        EXPECT_FALSE(voice->IsPlaying());
        AudioDevice::Pull(buffer.data(), 256);
        EXPECT_FLOAT_EQ(buffer[10], 0.0f);
    }
    AudioDevice::Close();
}

TEST(ArtViews, NodesOfTheEffectsShipsAndFire) {
    ScopedManualClock clock;
    Node::Ptr root = Node::Create("Canvas");
    root->SetRootSize({960, 1440});
    FxLayerView& fx = FxLayerView::Create(*root);
    EXPECT_EQ(fx.GetNode().Name(), "Particles");
    // Priming makes the image nodes ahead of time. The splash below needs 24 of them, so the child
    // count stays at 80.
    fx.Prime(80);
    EXPECT_EQ(fx.GetNode().Children().size(), 80u);
    fx.layer.Splash({480, 720}, 1.0f);
    // A zero step shows the new particles on their nodes without ageing them.
    fx.Step(0.0f);
    const size_t count = fx.layer.Active().size();
    EXPECT_EQ(count, 15u + 7u + 1u + 1u);
    EXPECT_EQ(fx.GetNode().Children().size(), 80u);  // drawn with the primed images
    // Five seconds outlast the whole splash. The nodes are switched off and kept for the next
    // effect.
    fx.Step(5.0f);  // all retired: hidden, kept
    EXPECT_EQ(fx.GetNode().Children().size(), 80u);
    for (const auto& child : fx.GetNode().Children()) EXPECT_FALSE(child->ActiveSelf());

    VesselView& ship = VesselView::Create(*root, "Ship 1");
    ASSERT_EQ(ship.GetNode().Children().size(), 3u);
    EXPECT_EQ(ship.GetNode().Children()[0]->Name(), "Water wake");
    EXPECT_EQ(ship.GetNode().Children()[2]->Name(), "Hull");
    // A null skin gives the default look. The cast gives the null pointer a definite type.
    const SpritePtr hull = SpriteFactory::Ship(static_cast<const ShipSkinDef*>(nullptr), ShipKind::Patrol, 2);
    ship.Pose(hull, ShipStyle::Navy, 1, false, false, {100, -50}, {152, 86}, 0.0f, {0, 1, 1, 1});
    EXPECT_EQ(ship.GetNode().Children()[2]->GetComponent<Image>()->sprite, hull);
    EXPECT_EQ(ship.GetNode().anchoredPosition, (Vec2{100, -50}));

    CellFireView& fire = CellFireView::Create(*root, {40, -40}, 50.0f, 3);
    EXPECT_EQ(fire.GetNode().Name(), "Damage fire");
    // A fire starts inactive, and SetBurning switches the node as well as the flame.
    EXPECT_FALSE(fire.GetNode().ActiveSelf());
    fire.SetBurning(true);
    EXPECT_TRUE(fire.GetNode().ActiveSelf());
    EXPECT_GT(fire.GetNode().Children()[2]->sizeDelta.y, 0.0f);
    FxLayer& layer = FxLayer::Create(*root);
    layer.Sparkle({10, 10}, {1, 1, 0, 1}, 6);
    EXPECT_EQ(layer.Active().size(), 6u);
    root->Destroy();
    SpriteFactory::ClearCache();
}

// A rocking vessel stands on whole screen pixels and tilts in tenths of a degree, and a fire
// flickers in steps, so their poses recur, within half a step of their motion.
TEST(ArtViews, VesselsAndFiresPoseOnWholePixelsInSteps) {
    ScopedManualClock clock;
    Node::Ptr root = Node::Create("Canvas");
    root->SetRootSize({960, 1440});
    VesselView& ship = VesselView::Create(*root, "Ship 1");
    const SpritePtr hull = SpriteFactory::Ship(static_cast<const ShipSkinDef*>(nullptr), ShipKind::Cruiser, 4);
    // Position and tilt are deliberately off the grid, so an unrounded pose would fail: 8.04
    // degrees has to land on a tenth.
    ship.Pose(hull, ShipStyle::Navy, 3, false, false, {100.3f, -50.6f}, {300, 86}, 8.04f, {0, 1, 1, 1});
    for (int i = 0; i < 40; ++i) {
        clock.clock.delta = 1.0f / 60.0f;
        clock.clock.Advance(1.0 / 60.0);
        // The strike comes in mid-run, so the frames cover both plain rocking and the reaction to
        // a hit.
        if (i == 10) ship.Strike(false);
        ship.Update(clock.clock.delta);
        const Node& n = ship.GetNode();
        const Vec2 centre = n.LocalToScreenPoint({0, 0});
        EXPECT_NEAR(centre.x, std::round(centre.x), 1e-3f) << "frame " << i;
        EXPECT_NEAR(centre.y, std::round(centre.y), 1e-3f) << "frame " << i;
        // Rounding to whole pixels moves the node by at most 0.5 from the smooth motion, and
        // rounding to tenths turns it by at most 0.05 degrees. The motion itself stays unrounded,
        // so errors don't build up.
        EXPECT_LE(std::abs(n.anchoredPosition.x - ship.motion.HullPosition().x), 0.5f + 1e-3f);
        EXPECT_LE(std::abs(n.anchoredPosition.y - ship.motion.HullPosition().y), 0.5f + 1e-3f);
        EXPECT_NEAR(n.rotation * 10.0f, std::round(n.rotation * 10.0f), 1e-3f) << "frame " << i;
        EXPECT_LE(std::abs(n.rotation - ship.motion.Rotation()), 0.05f + 1e-4f);
    }
    for (const auto& child : ship.GetNode().Children()) EXPECT_TRUE(child->GetComponent<Image>()->cachePoses);

    // A fire flickers in hundredths, its puff rises in 32 steps, and its layers stand on whole pixels.
    CellFireView& fire = CellFireView::Create(*root, {40.3f, -40.7f}, 51.7f, 3);
    fire.SetBurning(true);
    for (int i = 0; i < 20; ++i) {
        clock.clock.Advance(1.0 / 60.0);
        fire.Update(clock.clock.delta);
        // The clock hasn't moved since Update, so Flicker and Puff are evaluated at the moment the
        // view drew.
        const double t = Clock::RealtimeSinceStartup();
        // One rounded value feeds both flame and embers: w = 0.05 tilts the flame by 27 · 0.05 =
        // 1.35 degrees and gives the embers an alpha of 0.51.
        const float w = std::round(fire.fire->Flicker(t) * 100.0f) / 100.0f;
        const Node* flame = fire.GetNode().Children()[2].get();
        EXPECT_NEAR(flame->rotation, 27.0f * w, 1e-4f) << "frame " << i;
        EXPECT_NEAR(fire.GetNode().Children()[0]->GetComponent<Image>()->color.a, 0.46f + w, 1e-5f);
        // The puff goes by 32nds: at 16 / 32 its alpha is 0.5 · 0.67 = 0.335.
        const float a = std::round(fire.fire->Puff(t) * 32.0f) / 32.0f;
        EXPECT_NEAR(fire.GetNode().Children()[1]->GetComponent<Image>()->color.a, (1.0f - a) * 0.67f, 1e-5f);
        for (const auto& layer : fire.GetNode().Children()) {
            EXPECT_TRUE(layer->GetComponent<Image>()->cacheColors);
            const Vec2 p = layer->LocalToScreenPoint({0, 0});
            EXPECT_NEAR(p.x, std::round(p.x), 1e-3f);
            EXPECT_NEAR(p.y, std::round(p.y), 1e-3f);
        }
    }
    root->Destroy();
    SpriteFactory::ClearCache();
}

TEST(AssetResources, BadPacksAreLoggedAndIgnored) {
    std::vector<std::string> lines;
    // The sink writes into the local lines, so the previous sink is put back before lines goes out
    // of scope.
    auto previous = Log::SetSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    EXPECT_EQ(ParseArtPack("{not json"), nullptr);
    EXPECT_EQ(ParseAudioPack("[1, 2"), nullptr);
    // Text that doesn't parse gives no pack at all, while a readable pack merely loses its bad
    // entries: here a key that is a number and a key without a sprite.
    const auto empty = ParseArtPack(R"({"entries": [{"key": 3}, {"key": "ui.circle"}]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries.empty());
    // An unknown name, a number out of range and a music value of the wrong type each leave the
    // pack usable but empty of effects.
    const auto audio = ParseAudioPack(R"({"sfx": [{"sfx": "Nope", "clip": "x"}, {"sfx": 99, "clip": "x"}], "music": 4})");
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->sfx.empty());
    Log::SetSink(previous);
    // At least two lines, since the entries dropped above may log as well. The first two come from
    // the two unreadable packs, in the order they were parsed.
    ASSERT_GE(lines.size(), 2u);
    // rfind with start 0 can match nowhere but at the beginning, so this tests for a prefix.
    EXPECT_EQ(lines[0].rfind("[Art] bad art pack", 0), 0u);
    EXPECT_EQ(lines[1].rfind("[Audio] bad audio pack", 0), 0u);
}

}  // namespace
}  // namespace keelwright

#include "engine/Engine.h"

namespace keelwright {
namespace {

// A particle spawned in the upper half of the canvas shows in the upper half of the frame.
TEST(ArtViews, ParticlesDrawWhereTheyWereSpawned) {
    EngineOptions options;
    options.headless = true;
    options.width = 200;
    options.height = 200;
    ASSERT_TRUE(Engine::Init(options));
    Node::Ptr canvas = Engine::CreateObject("Canvas");
    FxLayerView& fx = FxLayerView::Create(*canvas);
    // Spawn counts y from the bottom and ReadPixel from the top, so y 150 in a frame 200 high is
    // read at row 200 − 150 = 50. The long life keeps the red from fading.
    fx.layer.Spawn(SpriteFactory::White(), {100.0f, 150.0f}, {1, 0, 0, 1}, 10.0f, 20.0f, 20.0f, {}, 0.0f);
    fx.Step(0.0f);
    // ReadPixel needs a drawn frame, so Step has to place the particle before Frame renders it.
    Engine::Frame();
    uint8_t top[4], bottom[4];
    ASSERT_TRUE(Engine::ReadPixel(100, 50, top));
    ASSERT_TRUE(Engine::ReadPixel(100, 150, bottom));
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[1], 60);
    // Row 150 is where the particle would appear if y were flipped.
    EXPECT_LT(bottom[0], 100);
    Engine::Shutdown();
    SpriteFactory::ClearCache();
}

}  // namespace
}  // namespace keelwright
