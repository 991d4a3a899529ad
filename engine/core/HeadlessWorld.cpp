/*
 * Turns spans of seconds into player frames on the manual clock.
 */
#include "engine/core/HeadlessWorld.h"

#include <cmath>

namespace engine {

HeadlessWorld::HeadlessWorld() : player_(world_, clock_) {}

double HeadlessWorld::FrameTime() const {
    if (clock_.Step() > 0) return clock_.Step();
    double t = player_.TargetFrameTime();
    return t > 0 ? t : 1.0 / 40.0;
}

void HeadlessWorld::StepSeconds(double seconds) {
    if (!(seconds > 0)) return;
    // Rounds up: 0.06 s at 1/40 s is 2.4, so 3 frames. The 1e-9 stops rounding noise from adding
    // one.
    int64_t frames = int64_t(std::ceil(seconds / FrameTime() - 1e-9));
    player_.RunFrames(frames);
}

void HeadlessWorld::StepDelta(double seconds) {
    clock_.SetNextStep(seconds);
    player_.Step();
}

}  // namespace engine
