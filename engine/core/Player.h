#pragma once
// Drives one world's frame loop:
//   time advances -> systems' BeginFrame
//   physics steps from an accumulator (none while the time scale is 0), each:
//       pending Starts, FixedUpdate, systems' FixedStep, routines waiting for it
//   systems' PreUpdate -> pending Starts -> Update -> routine resumption -> timers
//   -> systems' PostUpdate -> LateUpdate -> systems' Render -> end-of-frame waits
//   -> pending destroys -> systems' EndFrame -> destroyed objects freed

#include <cstdint>

#include "engine/core/Clock.h"
#include "engine/core/World.h"

namespace engine {

class Player {
public:
    Player(World& world, Clock& clock);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // One frame.
    void Step();
    void RunFrames(int64_t frames);
    // Until Quit() (or maxFrames frames when above 0).
    void Run(int64_t maxFrames = 0);

    // Frames per second to pace to; 0 or less runs as fast as possible (a
    // manual clock then steps 1/40 s).
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    int TargetFrameRate() const { return targetFrameRate_; }
    double TargetFrameTime() const { return targetFrameRate_ > 0 ? 1.0 / targetFrameRate_ : 0.0; }
    // With vsync the real clock does not pace; presenting does.
    void SetVSync(bool on) { vsync_ = on; }
    bool VSync() const { return vsync_; }

    void AddSystem(ISystem* system, int order = 0) { world_.AddSystem(system, order); }
    void RemoveSystem(ISystem* system) { world_.RemoveSystem(system); }

    // OnApplicationPause / OnApplicationFocus to every active behaviour and system.
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_; }
    void SetFocused(bool focused);
    bool IsFocused() const { return focused_; }
    // OnApplicationQuit once, then Run stops.
    void Quit();
    bool QuitRequested() const { return quitRequested_; }

    World& GetWorld() { return world_; }
    Clock& GetClock() { return clock_; }
    // The most recently made player still alive (for application settings).
    static Player* Current();
    bool IsStepping() const { return stepping_; }

private:
    World& world_;
    Clock& clock_;
    int targetFrameRate_ = 40;
    bool vsync_ = false;
    bool paused_ = false;
    bool focused_ = true;
    bool quitRequested_ = false;
    bool stepping_ = false;
    double lastNow_ = 0;
    double accumulator_ = 0;
};

}  // namespace engine
