#pragma once

#include <cstdint>

namespace keelwright {

// Every time the game reads comes through here: real time since start-up and the unscaled frame
// time (animation, local time-outs), UTC wall-clock time as 100-nanosecond ticks from 1 January of
// the year 1 (real-time profile rules), Unix milliseconds (times exchanged with other devices) and the
// system's millisecond tick count (seeds). Tests install a ManualClock.
class IClock {
public:
    virtual ~IClock() = default;
    virtual double RealtimeSinceStartup() const = 0;
    virtual float UnscaledDeltaTime() const = 0;
    virtual int64_t UtcNowTicks() const = 0;
    virtual int32_t TickCount() const = 0;
};

class Clock {
public:
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerDay = TicksPerSecond * 86'400;
    // Ticks at 1970-01-01T00:00:00Z.
    static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;

    static const IClock& Get();
    // Installs a clock (tests); nullptr restores the system clock. The caller keeps it alive.
    static void Set(const IClock* clock);

    static double RealtimeSinceStartup() { return Get().RealtimeSinceStartup(); }
    static float UnscaledDeltaTime() { return Get().UnscaledDeltaTime(); }
    static int64_t UtcNowTicks() { return Get().UtcNowTicks(); }
    static int64_t UnixMillis() { return (UtcNowTicks() - UnixEpochTicks) / 10'000; }
    static int32_t TickCount() { return Get().TickCount(); }

    // The engine reports each frame's unscaled duration to the system clock.
    static void SetFrameDelta(float seconds);
};

// A clock whose every reading is set by hand.
class ManualClock final : public IClock {
public:
    double realtime = 0.0;
    float delta = 1.0f / 60.0f;
    int64_t utcTicks = Clock::UnixEpochTicks + 1'767'225'600LL * Clock::TicksPerSecond;  // 2026-01-01
    int32_t tickCount = 0;

    double RealtimeSinceStartup() const override { return realtime; }
    float UnscaledDeltaTime() const override { return delta; }
    int64_t UtcNowTicks() const override { return utcTicks; }
    int32_t TickCount() const override { return tickCount; }

    void Advance(double seconds) {
        realtime += seconds;
        utcTicks += static_cast<int64_t>(seconds * Clock::TicksPerSecond);
        tickCount += static_cast<int32_t>(seconds * 1000.0);
    }
};

// Installs a ManualClock for the lifetime of the guard.
class ScopedManualClock {
public:
    ScopedManualClock() { Clock::Set(&clock); }
    ~ScopedManualClock() { Clock::Set(nullptr); }
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;
    ManualClock clock;
};

}  // namespace keelwright
