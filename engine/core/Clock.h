#pragma once
// Where the Player gets real time from. Tests and headless runs use the
// manual clock, which moves only when a frame is stepped.

#include <chrono>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on this clock's own scale.
    virtual double Now() const = 0;
    // Called once before each frame with the target frame time (0: as fast
    // as possible); a real clock waits, a manual one advances.
    virtual void WaitForNextFrame(double targetFrameTime) = 0;
};

class ManualClock : public Clock {
public:
    double Now() const override { return now_; }
    // Advances by the fixed step if set, else by the target frame time, else
    // by 1/40 s.
    void WaitForNextFrame(double targetFrameTime) override;
    void Advance(double seconds) {
        if (seconds > 0) now_ += seconds;
    }
    // 0 returns to the target frame time.
    void SetStep(double seconds) { step_ = seconds > 0 ? seconds : 0; }
    double Step() const { return step_; }
    // The next frame advances by this much instead (once).
    void SetNextStep(double seconds) { next_ = seconds >= 0 ? seconds : -1; }

private:
    double now_ = 0;
    double step_ = 0;
    double next_ = -1;
};

class RealClock : public Clock {
public:
    RealClock();
    double Now() const override;
    // Sleeps until one target frame time after the previous frame began.
    void WaitForNextFrame(double targetFrameTime) override;

private:
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace engine
