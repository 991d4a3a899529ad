/*
 * Turns a background scene operation into a wait that the engine polls through KeepWaiting. The
 * load and unload classes use the protected default constructor, start their operation in the body
 * and hand it over with SetOperation. A null operation is logged there and makes the first poll
 * end the wait.
 */
#include "sdk/core/Helpers/SceneWaits.h"

#include <string>

#include "engine/assets/AssetError.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Math.h"
#include "sdk/core/Log.h"

namespace Quorvane {

namespace {
constexpr const char* kNoOperation =
    "AsyncOperation that is assigned in the constructor is null. This is not supported.";
}

AsyncOperationYieldInstruction::AsyncOperationYieldInstruction(
    std::shared_ptr<engine::SceneLoadOperation> operation) {
    SetOperation(std::move(operation));
}

void AsyncOperationYieldInstruction::SetOperation(
    std::shared_ptr<engine::SceneLoadOperation> operation) {
    operation_ = std::move(operation);
    if (!operation_) Log::Error(kNoOperation);
}

bool AsyncOperationYieldInstruction::KeepWaiting() {
    if (!operation_) {
        Log::Error("AsyncOperation has to be set in the constructor of the "
                   "AsyncOperationYieldInstruction.");
        return false;
    }
    float progress = operation_->Progress();
    // Compared with the last announced value, which starts at 0: polls of 0, 0.4, 0.4 and 1 raise
    // 0.4 and 1 only. Raising before IsDone is read lets the final change go out on the poll that
    // ends the wait.
    if (!engine::Mathf::Approximately(progress, lastCheckedProgress_)) {
        lastCheckedProgress_ = progress;
        progressChangedTo_.Raise(progress);
    }
    return !operation_->IsDone();
}

WaitForSceneLoad::WaitForSceneLoad(std::string_view sceneName) {
    std::shared_ptr<engine::SceneLoadOperation> operation;
    try {
        operation = engine::SceneManager::LoadSceneAsync(sceneName);
    } catch (const engine::AssetError& e) {
        // The operation stays null here, so SetOperation logs a second, general error.
        Log::Error(std::string("Scene '") + std::string(sceneName) + "' cannot be loaded: " +
                   e.what());
    }
    SetOperation(std::move(operation));
}

WaitForSceneUnload::WaitForSceneUnload(std::string_view sceneName) {
    engine::Scene* scene = engine::SceneManager::GetSceneByName(sceneName);
    SetOperation(scene ? engine::SceneManager::UnloadSceneAsync(*scene) : nullptr);
}

WaitForSceneUnload::WaitForSceneUnload(engine::Scene& scene) {
    SetOperation(engine::SceneManager::UnloadSceneAsync(scene));
}

}  // namespace Quorvane
