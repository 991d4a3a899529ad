/*
 * Drives a World one frame at a time. Step waits on the clock, turns the measured time into
 * scaled, unscaled and smoothed deltas in the world's TimeState, runs the fixed steps that are
 * due, then calls updates, routines, timers and late updates in a set order, with hooks for the
 * systems in between. Destroys are processed near the end of the frame, and FlushFreed runs only
 * once stepping is over.
 */
#include "engine/core/Player.h"

#include "runtime/core/Threads.h"

#include <algorithm>
#include <vector>

#include "engine/core/Debug.h"

namespace engine {

namespace {
// Tolerance for rounding in the accumulator: 0.3 less 0.1 twice leaves 0.09999999999999998, which
// would otherwise miss the third 0.1 step.
constexpr double kStepEpsilon = 1e-9;
std::vector<Player*>& LivePlayers() {
    static std::vector<Player*> players;
    return players;
}
}  // namespace

Player::Player(World& world, Clock& clock) : world_(world), clock_(clock) {
    TimeState& t = world_.GetTime();
    t.clock = &clock_;
    t.clockStart = clock_.Now();
    lastNow_ = t.clockStart;
    LivePlayers().push_back(this);
}

Player::~Player() {
    auto& live = LivePlayers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    TimeState& t = world_.GetTime();
    // Another Player may have put its own clock in this TimeState since, and that one must stay.
    if (t.clock == &clock_) t.clock = nullptr;
}

Player* Player::Current() {
    auto& live = LivePlayers();
    return live.empty() ? nullptr : live.back();
}

void Player::Step() {
    if (stepping_) {
        Debug::LogError("Player.Step: a frame cannot be stepped from inside a frame");
        return;
    }
    stepping_ = true;
    world_.SetStepping(true);
    TimeState& t = world_.GetTime();

    clock_.WaitForNextFrame(vsync_ && !dynamic_cast<ManualClock*>(&clock_) ? 0.0
                                                                           : TargetFrameTime());
    double now = clock_.Now();
    double raw = std::max(0.0, now - lastNow_);
    lastNow_ = now;
    // The cap limits how many fixed steps a stall can cause: a 2 s gap with a maximum of 0.1 and
    // fixed steps of 0.02 adds about 5 at a time scale of 1. The rest is dropped, as lastNow_ has
    // already moved on.
    double unscaled = std::min(raw, t.maximumDeltaTime);
    ++t.frameCount;
    t.unscaledDeltaTime = unscaled;
    t.deltaTime = unscaled * t.timeScale;
    t.time += t.deltaTime;
    t.unscaledTime += unscaled;
    t.smoothDeltaTime = t.frameCount == 1
                            ? t.deltaTime
                            : t.smoothDeltaTime + (t.deltaTime - t.smoothDeltaTime) * 0.2;

    world_.ForEachSystem([](ISystem& s) { s.OnBeginFrame(); });

    accumulator_ += t.deltaTime;
    // A fixedDeltaTime of 0 would never drain the accumulator, so no steps run then.
    while (t.fixedDeltaTime > 0 && accumulator_ + kStepEpsilon >= t.fixedDeltaTime) {
        accumulator_ -= t.fixedDeltaTime;
        t.inFixedStep = true;
        t.fixedTime += t.fixedDeltaTime;
        world_.RunPendingStarts();
        world_.RunFixedUpdate();
        float dt = float(t.fixedDeltaTime);
        world_.ForEachSystem([dt](ISystem& s) { s.OnFixedStep(dt); });
        world_.Routines().ResumeFixedStep();
        t.inFixedStep = false;
    }
    if (accumulator_ < 0) accumulator_ = 0;

    world_.ForEachSystem([](ISystem& s) { s.OnPreUpdate(); });
    // Work handed over from other threads (rt::MainThreadQueue::Main()) is run
    // by whoever owns that queue's pump, once per frame: the SDK's component
    // host, right after its frame tick.
    world_.RunPendingStarts();
    world_.RunUpdate();
    world_.Routines().ResumeFrame();
    world_.TimerList().Tick();
    world_.ForEachSystem([](ISystem& s) { s.OnPostUpdate(); });
    world_.RunLateUpdate();
    world_.ForEachSystem([](ISystem& s) { s.OnRender(); });
    world_.Routines().ResumeEndOfFrame();
    world_.ProcessDestroys();
    world_.ForEachSystem([](ISystem& s) { s.OnEndFrame(); });

    world_.SetStepping(false);
    stepping_ = false;
    world_.FlushFreed();
}

void Player::RunFrames(int64_t frames) {
    for (int64_t i = 0; i < frames; ++i) Step();
}

void Player::Run(int64_t maxFrames) {
    for (int64_t n = 0; !quitRequested_ && (maxFrames <= 0 || n < maxFrames); ++n) Step();
}

void Player::SetPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    world_.BroadcastApplicationPause(paused);
}

void Player::SetFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    world_.BroadcastApplicationFocus(focused);
}

void Player::Quit() {
    if (quitRequested_) return;
    // Set before the broadcast, so a handler that calls Quit again returns at once.
    quitRequested_ = true;
    world_.BroadcastApplicationQuit();
}

}  // namespace engine
