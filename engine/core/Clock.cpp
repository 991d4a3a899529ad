/*
 * Moves time on between frames for two clocks: the manual one adds seconds to a counter without
 * waiting, the real one sleeps and counts from its own construction.
 */
#include "engine/core/Clock.h"

#include <thread>

namespace engine {

void ManualClock::WaitForNextFrame(double targetFrameTime) {
    // A pending one-shot step, 0 included, beats the fixed step and is used up here; -1 means none
    // is pending.
    if (next_ >= 0) {
        now_ += next_;
        next_ = -1;
        return;
    }
    double dt = step_ > 0 ? step_ : (targetFrameTime > 0 ? targetFrameTime : 1.0 / 40.0);
    now_ += dt;
}

RealClock::RealClock() : start_(std::chrono::steady_clock::now()), last_(start_) {}

double RealClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RealClock::WaitForNextFrame(double targetFrameTime) {
    auto now = std::chrono::steady_clock::now();
    if (targetFrameTime > 0) {
        auto due = last_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(targetFrameTime));
        if (due > now) {
            std::this_thread::sleep_until(due);
            // Counting from the due time, not the wake-up, keeps late wake-ups from adding up.
            last_ = due;
        } else {
            last_ = now;  // behind: start afresh rather than racing to catch up
        }
    } else {
        last_ = now;
    }
}

}  // namespace engine
