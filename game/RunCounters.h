#pragma once
// Counts of one run for the headless summary and tests: pickups collected,
// companions joined, car wrecks and repairs.

#include <cstdint>

struct RunCounters {
    int64_t pickups = 0;
    int64_t companions = 0;
    int64_t wrecks = 0;
    int64_t repairs = 0;

    static RunCounters& Current() {
        static RunCounters counters;
        return counters;
    }
    static void Reset() { Current() = RunCounters{}; }
};
