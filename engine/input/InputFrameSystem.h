#pragma once
// Applies the queued input at the start of each frame, before the physics
// steps and Update, so every behaviour of the frame sees the same state.

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"

namespace engine {

class InputFrameSystem : public ISystem {
public:
    explicit InputFrameSystem(World& world) : world_(world) { world_.AddSystem(this, -1000); }
    ~InputFrameSystem() override { world_.RemoveSystem(this); }
    InputFrameSystem(const InputFrameSystem&) = delete;
    InputFrameSystem& operator=(const InputFrameSystem&) = delete;

    void OnBeginFrame() override { InputSystem::Of(world_).Update(); }

private:
    World& world_;
};

}  // namespace engine
