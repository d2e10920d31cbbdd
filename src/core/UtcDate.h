#pragma once

#include <chrono>
#include <cstdint>

#include "core/Clock.h"

namespace keelwright {

// A UTC calendar date, from a tick count (100 ns since 0001-01-01T00:00:00Z).
struct UtcDate {
    int32_t year = 1;
    int32_t month = 1;
    int32_t day = 1;

    // Days since 0001-01-01 (floor for times before it).
    static constexpr int64_t DayNumber(int64_t ticks) {
        return ticks >= 0 ? ticks / Clock::TicksPerDay : -((-ticks + Clock::TicksPerDay - 1) / Clock::TicksPerDay);
    }

    static UtcDate FromTicks(int64_t ticks) {
        // 0001-01-01 is 719162 days before 1970-01-01.
        const std::chrono::sys_days days{std::chrono::days{DayNumber(ticks) - 719'162}};
        const std::chrono::year_month_day ymd{days};
        return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                static_cast<int>(static_cast<unsigned>(ymd.day()))};
    }

    static UtcDate Today() { return FromTicks(Clock::UtcNowTicks()); }

    // year × 10000 + month × 100 + day, as daily seeds use it.
    constexpr int32_t Number() const { return year * 10000 + month * 100 + day; }

    // Ticks of a UTC moment (tests and tools).
    static int64_t Ticks(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
                         int32_t second = 0) {
        using namespace std::chrono;
        const sys_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                         std::chrono::day{static_cast<unsigned>(day)}};
        const int64_t days = d.time_since_epoch().count() + 719'162;
        return days * Clock::TicksPerDay + (hour * 3600LL + minute * 60LL + second) * Clock::TicksPerSecond;
    }
};

}  // namespace keelwright
