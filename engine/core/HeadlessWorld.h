#pragma once
// A world, a player and a manual clock: what tests and the headless run use.
// Each step advances the clock by the player's frame time (1/40 s unless
// set), as fast as the machine allows. Everything is destroyed with it.

#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"

namespace engine {

class HeadlessWorld {
public:
    HeadlessWorld();
    HeadlessWorld(const HeadlessWorld&) = delete;
    HeadlessWorld& operator=(const HeadlessWorld&) = delete;

    void Step(int frames = 1) { player_.RunFrames(frames); }
    // As many frames as it takes for `seconds` of real time to pass.
    void StepSeconds(double seconds);
    // One frame of exactly `seconds` of real time.
    void StepDelta(double seconds);

    World& GetWorld() { return world_; }
    Player& GetPlayer() { return player_; }
    ManualClock& GetClock() { return clock_; }
    Scene& ActiveScene() { return world_.ActiveScene(); }
    double FrameTime() const;

private:
    ManualClock clock_;
    World world_;
    Player player_;
};

}  // namespace engine
