#include "core/Clock.h"

#include <chrono>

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
        return Clock::UnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    }
    int32_t TickCount() const override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        return static_cast<int32_t>(static_cast<uint32_t>(ms));
    }

    float _delta = 0.0f;

private:
    std::chrono::steady_clock::time_point _start = std::chrono::steady_clock::now();
};

SystemClock& System() {
    static SystemClock clock;
    return clock;
}

const IClock* g_override = nullptr;

}  // namespace

const IClock& Clock::Get() { return g_override ? *g_override : System(); }

void Clock::Set(const IClock* clock) { g_override = clock; }

void Clock::SetFrameDelta(float seconds) { System()._delta = seconds; }

}  // namespace keelwright
