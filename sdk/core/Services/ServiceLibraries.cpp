#include "sdk/core/Services/ServiceLibraries.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "sdk/core/Activity/RegisterPeripheryServices.h"
#include "sdk/core/Assets/RegisterAssetsTypes.h"
#include "sdk/core/RegisterPlatformServices.h"
#include "sdk/core/Services/RegisterServiceTypes.h"

namespace Quorvane {

namespace {
// One call per library inside the SDK core, in discovery order. Libraries
// above the core (cross-promotion, ads) are handed to
// Startup::AfterAssembliesLoaded by the program, after these.
const RegisterLibrary kCoreLibraries[] = {
    // The service contracts, the configuration nodes and the component host.
    &RegisterServiceTypes,

    // The input and activity services.
    &RegisterPeripheryServiceTypes,

    // Application metadata, consent and the native bridges.
    &RegisterPlatformServiceTypes,

    // Downloads, the asset cache and the assets service.
    &Assets::RegisterAssetsServiceTypes,
};
}  // namespace

std::span<const RegisterLibrary> CoreServiceLibraries() {
    return kCoreLibraries;
}

void RegisterServiceLibraries(std::span<const RegisterLibrary> libraries) {
    // Recursive: a library may register one it builds on first.
    static std::recursive_mutex mutex;
    static std::vector<RegisterLibrary> done;
    std::lock_guard lock(mutex);
    for (RegisterLibrary library : libraries) {
        if (!library || std::find(done.begin(), done.end(), library) != done.end()) continue;
        done.push_back(library);
        library();
    }
}

}  // namespace Quorvane
