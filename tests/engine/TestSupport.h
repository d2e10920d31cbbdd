#pragma once

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/ServiceRegistry.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Node.h"

namespace keelwright::test {

// A headless engine (software renderer) on a hand-driven clock, over fresh services: whatever an
// earlier test left in the profile, preferences, language, menus or start-up is not seen here.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineOptions o;
        o.headless = true;
        o.width = width;
        o.height = height;
        ASSERT_TRUE(Engine::Init(o));
        Screen::SetSafeArea(std::nullopt);
    }
    void TearDown() override { Engine::Shutdown(); }

    // Advances the clock by one 60 fps frame and runs a frame, `n` times.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock.clock.delta = 1.0f / 60.0f;
            clock.clock.Advance(1.0 / 60.0);
            Engine::Frame();
        }
    }
    void Click(Vec2 p) {
        EventSystem::Current().PointerDown(-1, 0, p);
        EventSystem::Current().PointerUp(-1, 0, p);
    }
    // A touch drag from `a` to `b` in `steps` moves.
    void Drag(Vec2 a, Vec2 b, int steps = 8, int finger = 0, bool lift = true) {
        auto& es = EventSystem::Current();
        es.PointerDown(finger, 0, a);
        for (int i = 1; i <= steps; ++i) es.PointerMove(finger, a + (b - a) * (static_cast<float>(i) / steps));
        if (lift) es.PointerUp(finger, 0, b);
    }
    std::array<uint8_t, 4> Pixel(int x, int y) {
        std::array<uint8_t, 4> px{};
        EXPECT_TRUE(Engine::ReadPixel(x, y, px.data()));
        return px;
    }

    // First, so the clock and everything a test installs go into this test's own services.
    ScopedServices freshServices;
    int width = 960;
    int height = 1440;
    ScopedManualClock clock;
};

}  // namespace keelwright::test
