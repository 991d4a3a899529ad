#pragma once

#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/platform/AppPlatform.h"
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

}  // namespace bench
