#pragma once
// Frame time of the current world. Values are those of the frame being run;
// inside a physics step DeltaTime() is the physics step.

#include <cstdint>

namespace engine {

class Clock;

// Per-world time, advanced by the Player.
struct TimeState {
    double deltaTime = 0;          // scaled
    double unscaledDeltaTime = 0;  // real, capped at maximumDeltaTime
    double fixedDeltaTime = 0.02;
    double maximumDeltaTime = 1.0 / 3.0;
    double timeScale = 1;
    double time = 0;          // scaled time at the start of this frame
    double unscaledTime = 0;  // unscaled time at the start of this frame
    double fixedTime = 0;     // scaled time of the last physics step
    double smoothDeltaTime = 0;
    int64_t frameCount = 0;
    bool inFixedStep = false;
    const Clock* clock = nullptr;  // real time source
    double clockStart = 0;
};

class Time {
public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();
    // Values of 0 or less would never let the physics accumulator drain; the
    // step is kept at 0.0001 s or more.
    static void SetFixedDeltaTime(float seconds);
    static float TimeScale();
    // Negative scales are refused (clamped to 0).
    static void SetTimeScale(float scale);
    static float TimeSinceStart();  // scaled, at the start of this frame
    static double TimeSinceStartAsDouble();
    static float FixedTime();
    // Real seconds since the world started, read now from the clock.
    static float RealtimeSinceStartup();
    static double RealtimeSinceStartupAsDouble();
    static int FrameCount();
    static float SmoothDeltaTime();

    // The state read by the statics: the current world's, or a blank one.
    static TimeState& State();
};

}  // namespace engine
