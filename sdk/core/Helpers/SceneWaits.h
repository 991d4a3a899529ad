#pragma once
// Wait objects for the engine's routines that follow a background scene load
// or unload, announcing each change of its progress.

#include <memory>
#include <string_view>

#include "engine/core/Routine.h"
#include "runtime/core/Event.h"

namespace engine {
class Scene;
class SceneLoadOperation;
}  // namespace engine

namespace Quorvane {

class AsyncOperationYieldInstruction : public engine::CustomWait {
public:
    // Without an operation it logs that this is not supported.
    explicit AsyncOperationYieldInstruction(std::shared_ptr<engine::SceneLoadOperation> operation);

    // Until the operation is done; without one it logs and stops waiting.
    bool KeepWaiting() override;
    float Progress() const { return lastCheckedProgress_; }
    rt::Event<float>& ProgressChangedTo() { return progressChangedTo_; }

protected:
    AsyncOperationYieldInstruction() = default;
    void SetOperation(std::shared_ptr<engine::SceneLoadOperation> operation);

private:
    std::shared_ptr<engine::SceneLoadOperation> operation_;
    float lastCheckedProgress_ = 0.0f;
    rt::Event<float> progressChangedTo_;
};

// Starts loading the scene in the background (it replaces the loaded ones).
class WaitForSceneLoad : public AsyncOperationYieldInstruction {
public:
    explicit WaitForSceneLoad(std::string_view sceneName);
};

// Starts unloading the scene (by name, or the scene itself).
class WaitForSceneUnload : public AsyncOperationYieldInstruction {
public:
    explicit WaitForSceneUnload(std::string_view sceneName);
    explicit WaitForSceneUnload(engine::Scene& scene);
};

}  // namespace Quorvane
