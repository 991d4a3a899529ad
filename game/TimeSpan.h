#pragma once
// A length of time in 100-nanosecond ticks, as the run clock publishes it.

#include <cmath>
#include <cstdint>

struct TimeSpan {
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerMinute = 60 * TicksPerSecond;
    static constexpr int64_t TicksPerHour = 60 * TicksPerMinute;

    int64_t Ticks = 0;

    // Whole milliseconds, to the nearest (halves to even); out-of-range and
    // non-finite values saturate (NaN is zero).
    static TimeSpan FromSeconds(double seconds) {
        if (std::isnan(seconds)) return {};
        double ms = std::nearbyint(seconds * 1000.0);
        constexpr double kMaxMs = double(INT64_MAX / TicksPerMillisecond);
        if (ms > kMaxMs) ms = kMaxMs;
        if (ms < -kMaxMs) ms = -kMaxMs;
        return TimeSpan{int64_t(ms) * TicksPerMillisecond};
    }
    static TimeSpan FromMinutesSeconds(int64_t minutes, int64_t seconds) {
        return TimeSpan{minutes * TicksPerMinute + seconds * TicksPerSecond};
    }
    double TotalSeconds() const { return double(Ticks) / double(TicksPerSecond); }
    double TotalMinutes() const { return double(Ticks) / double(TicksPerMinute); }
    // Components, 0..59 (negative for a negative span); hours are not included.
    int32_t Minutes() const { return int32_t((Ticks / TicksPerMinute) % 60); }
    int32_t Seconds() const { return int32_t((Ticks / TicksPerSecond) % 60); }
    int32_t Hours() const { return int32_t((Ticks / TicksPerHour) % 24); }

    bool operator==(const TimeSpan&) const = default;
};
