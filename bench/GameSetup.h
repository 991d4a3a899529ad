#pragma once

#include <filesystem>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/platform/AppPlatform.h"
#include "game/ObjectPool.h"
#include "game/RegisterTypes.h"

namespace bench {

// Once per process: the game's data and types, a user folder of the
// benchmark's own, and no per-entry debug lines in the timings.
inline void SetUpGame(const char* userFolder) {
    static bool done = false;
    if (done) return;
    done = true;
    engine::ApplicationSettings s;
    s.dataFolder = WK_DATA_DIR;
    s.userDataFolder = std::filesystem::temp_directory_path() / userFolder;
    s.batchMode = true;
    engine::AppPlatform::Setup(s);
    RegisterGameAndEngineTypes();
    engine::Debug::SetEnabled(false);
}

// Steps the loaded stage until its enemy pool has built; a pool that never
// does fails the benchmark instead of hanging it.
inline ObjectPool* BuiltPool(engine::HeadlessWorld& hw) {
    auto* pool = hw.GetWorld().FindObjectOfType<ObjectPool>(true);
    if (!pool) throw std::runtime_error("the stage has no enemy pool");
    for (int frames = 0;; frames += 6) {
        hw.Step(6);
        if (pool->IsCreated()) return pool;
        if (frames > 60 * 120) throw std::runtime_error("the enemy pool never finished building");
    }
}

}  // namespace bench
