#pragma once

#include "core/Clock.h"
#include "engine/Engine.h"

namespace keelwright::bench {

// The benchmarks' clock: each frame is one 60 fps step, so what moves on screen moves as it does on
// a device, whatever a frame costs here.
inline ManualClock& TheClock() {
    static ManualClock clock;
    return clock;
}

inline void Step() {
    TheClock().delta = 1.0f / 60.0f;
    TheClock().Advance(1.0 / 60.0);
    Engine::Frame();
}

}  // namespace keelwright::bench
