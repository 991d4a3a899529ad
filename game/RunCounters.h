#pragma once
// Counts of one run for the headless summary and tests: pickups collected,
// companions joined, car wrecks and repairs, stages won and lost. Kept by the run's world.

#include <cstdint>

#include "engine/core/World.h"

struct RunCounters {
    int64_t pickups = 0;
    int64_t companions = 0;
    int64_t wrecks = 0;
    int64_t repairs = 0;
    int64_t stagesWon = 0;
    int64_t stagesLost = 0;

    static RunCounters& Current() { return engine::World::CurrentContextOrWorldless<RunCounters>(); }
    static void Reset() { Current() = RunCounters{}; }
};
