/*
 * Holds one process-wide copy of the engine's paths and batch flag behind a mutex.
 * CacheRuntimeValues replaces the whole set at once, and the getters go through Read, which hands
 * back copies. Until the first caching call the paths are empty and the batch flag is false.
 */
#include "sdk/core/Engine/Application.h"

#include <mutex>

#include "engine/platform/AppPlatform.h"

namespace Quorvane::Engine {

namespace {
std::mutex& Mutex() {
    static std::mutex m;
    return m;
}
ApplicationValues& Values() {
    // Never deleted, so the values outlast the destructors of other static objects.
    static ApplicationValues* v = new ApplicationValues();
    return *v;
}
// The result is returned by value, so a string is copied while the lock is still held and a later
// replacement cannot change it.
template <class F>
auto Read(F f) {
    std::lock_guard lock(Mutex());
    return f(Values());
}
}  // namespace

void Application::CacheRuntimeValues() {
    ApplicationValues v;
    v.dataPath = engine::AppPlatform::DataPath();
    v.persistentDataPath = engine::AppPlatform::PersistentDataPath();
    v.temporaryCachePath = engine::AppPlatform::TemporaryCachePath();
    v.streamingAssetsPath = engine::AppPlatform::StreamingAssetsPath();
    v.isBatchMode = engine::AppPlatform::IsBatchMode();
    // The engine is asked before the lock is taken; the mutex covers only the move.
    CacheRuntimeValues(std::move(v));
}

void Application::CacheRuntimeValues(ApplicationValues values) {
    std::lock_guard lock(Mutex());
    Values() = std::move(values);
}

std::string Application::DataPath() {
    return Read([](const ApplicationValues& v) { return v.dataPath; });
}
std::string Application::PersistentDataPath() {
    return Read([](const ApplicationValues& v) { return v.persistentDataPath; });
}
std::string Application::TemporaryCachePath() {
    return Read([](const ApplicationValues& v) { return v.temporaryCachePath; });
}
std::string Application::StreamingAssetsPath() {
    return Read([](const ApplicationValues& v) { return v.streamingAssetsPath; });
}
bool Application::IsBatchMode() {
    return Read([](const ApplicationValues& v) { return v.isBatchMode; });
}

}  // namespace Quorvane::Engine
