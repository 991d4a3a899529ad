/*
 * Answers the Time statics from the current world's TimeState, narrowing its doubles to float or
 * int where the signature asks for it. The setters write to the same state, so a change belongs to
 * one world.
 */
#include "engine/core/Time.h"

#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/Debug.h"
#include "engine/core/World.h"

namespace engine {

TimeState& Time::State() {
    if (World* w = World::Current()) return w->GetTime();
    // Shared by all calls made without a world; values set then stay here.
    static TimeState blank;
    return blank;
}
float Time::SmoothDeltaTime() {
    return float(State().smoothDeltaTime);
}

float Time::DeltaTime() {
    const TimeState& s = State();
    return float(s.inFixedStep ? s.fixedDeltaTime : s.deltaTime);
}
float Time::UnscaledDeltaTime() {
    return float(State().unscaledDeltaTime);
}
float Time::FixedDeltaTime() {
    return float(State().fixedDeltaTime);
}
void Time::SetFixedDeltaTime(float seconds) {
    if (!std::isfinite(seconds)) {
        Debug::LogError("Time.SetFixedDeltaTime: the step must be a finite number");
        return;
    }
    // Zero and negative steps also end up as 0.0001.
    State().fixedDeltaTime = seconds < 0.0001f ? 0.0001 : double(seconds);
}
float Time::TimeScale() {
    return float(State().timeScale);
}
void Time::SetTimeScale(float scale) {
    // Written as a negation so NaN, which fails every comparison, is caught too.
    if (!(scale >= 0) || !std::isfinite(scale)) {
        Debug::LogError("Time.SetTimeScale: the scale must be 0 or more");
        scale = 0;
    }
    State().timeScale = scale;
}
float Time::TimeSinceStart() {
    return float(State().time);
}
double Time::TimeSinceStartAsDouble() {
    return State().time;
}
float Time::FixedTime() {
    return float(State().fixedTime);
}
double Time::RealtimeSinceStartupAsDouble() {
    const TimeState& s = State();
    // Without a clock the elapsed time reads as 0.
    return s.clock ? s.clock->Now() - s.clockStart : 0.0;
}
float Time::RealtimeSinceStartup() {
    return float(RealtimeSinceStartupAsDouble());
}
int Time::FrameCount() {
    return int(State().frameCount);
}
}  // namespace engine
