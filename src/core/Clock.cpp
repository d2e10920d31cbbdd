/*
 * Reads time from the standard clocks unless another clock is installed over them. Both sit in one
 * ClockState reached through the service registry, so Get, Set and SetFrameDelta work on the same
 * state.
 */
#include "core/Clock.h"

#include <chrono>

#include "core/ServiceRegistry.h"

namespace keelwright {

namespace {

class SystemClock final : public IClock {
public:
    double RealtimeSinceStartup() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    }
    float UnscaledDeltaTime() const override { return _delta; }
    int64_t UtcNowTicks() const override {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        // Nanoseconds / 100 gives ticks: one second past the epoch adds 10,000,000.
        return Clock::UnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    }
    int32_t TickCount() const override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        // Keeps the low 32 bits, so the count turns negative after 2^31 ms (about 24.8 days) and
        // later wraps round.
        return static_cast<int32_t>(static_cast<uint32_t>(ms));
    }

    float _delta = 0.0f;

private:
    std::chrono::steady_clock::time_point _start = std::chrono::steady_clock::now();
};

}  // namespace

// The system clock and the one installed over it, owned by the installed services.
struct ClockState {
    SystemClock system;
    const IClock* override = nullptr;
};

namespace {

ClockState& State() { return ServiceRegistry::Ensure(ServiceRegistry::Current().clock); }

}  // namespace

const IClock& Clock::Get() {
    const ClockState& s = State();
    return s.override ? *s.override : s.system;
}

void Clock::Set(const IClock* clock) { State().override = clock; }

// Bypasses any override, whose own delta Get keeps returning until it is removed.
void Clock::SetFrameDelta(float seconds) { State().system._delta = seconds; }

}  // namespace keelwright
