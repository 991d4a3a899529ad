#pragma once
// The application's folders and flags, copied once from the engine before the
// first scene loads so that any thread may read them.

#include <string>

namespace Quorvane::Engine {

struct ApplicationValues {
    std::string dataPath;  // on a device: the package file
    std::string persistentDataPath;
    std::string temporaryCachePath;
    std::string streamingAssetsPath;
    bool isBatchMode = false;
};

struct Application {
    static constexpr bool ApplicationIsPlaying = true;
    static constexpr bool IsDevelopmentBuild = false;

    // The load-time hook: copies the engine's values.
    static void CacheRuntimeValues();
    // The same with given values (hosts and tests).
    static void CacheRuntimeValues(ApplicationValues values);

    static std::string DataPath();
    static std::string PersistentDataPath();
    static std::string TemporaryCachePath();
    static std::string StreamingAssetsPath();
    static bool IsBatchMode();
};

}  // namespace Quorvane::Engine
