/*
 * Takes the core through the host's load phases: types are registered, engine paths are cached,
 * then the first use of Core triggers its set-up. The outcome is kept in a flag that both events
 * and the exception handler write, and CoreSummaryField turns it into text.
 */
#include "sdk/core/Services/Startup.h"

#include <atomic>

#include "engine/platform/Application.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/Engine/Application.h"
#include "sdk/core/Log.h"
#include "sdk/core/Metadata/SystemLocaleProvider.h"
#include "sdk/core/Native/NativeDevice.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Quorvane::Startup {

namespace {
// Tells a failed start from one never asked for. Each AfterFirstSceneLoad clears it.
std::atomic<bool> failed{false};
// Kept at namespace scope so that the handlers outlive the function that subscribes them.
rt::ScopedSubscription failedSubscription, succeededSubscription;
}  // namespace

void AfterAssembliesLoaded(std::initializer_list<RegisterLibrary> libraries) {
    RegisterServiceLibraries(CoreServiceLibraries());
    // A library already run as one of the core's own is skipped here.
    RegisterServiceLibraries(libraries);
    Native::NativeDevice::Connect();
    Metadata::SystemLocaleProvider::Initialize();
}

void BeforeFirstSceneLoad() {
    Engine::ApplicationValues values;
    values.dataPath = engine::Application::DataPath();
    values.persistentDataPath = engine::Application::PersistentDataPath();
    values.temporaryCachePath = engine::Application::TemporaryCachePath();
    values.streamingAssetsPath = engine::Application::StreamingAssetsPath();
    values.isBatchMode = engine::Application::IsBatchMode();
    Engine::Application::CacheRuntimeValues(std::move(values));
}

void AfterFirstSceneLoad() {
    Threading::ThreadUtility::SetMainThreadId();
    // Still registers the core's libraries when the first hook was not called.
    RegisterServiceLibraries(CoreServiceLibraries());  // no-op after AfterAssembliesLoaded
    failed = false;
    // Subscribed before the first use, so the automatic start is heard.
    failedSubscription = Core::InitializationFailed().SubscribeScoped([] { failed = true; });
    succeededSubscription = Core::InitializationSucceeded().SubscribeScoped([] { failed = false; });
    try {
        (void)Core::IsInitialized();
    } catch (...) {
        // Set here too, as an exception may arrive without the failure event.
        failed = true;
        Log::ErrorFormat("The SDK core could not start:\n{0}",
                         rt::DescribeException(std::current_exception()));
    }
}

// The current state is asked first, so a running core is never reported as failed because of an
// earlier attempt.
std::string CoreSummaryField() {
    if (Core::IsInitialized()) return "core=initialized";
    if (Core::IsInitializing()) return "core=initializing";
    if (failed || Core::SetUpFailed()) return "core=failed";
    return "core=off";
}

}  // namespace Quorvane::Startup
