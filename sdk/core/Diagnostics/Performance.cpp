/*
 * Measures named stretches of time and logs each in seconds and 60 FPS frames. StartExecution
 * stores a start time under the key, and EndExecution takes it out again, so a key can be reused;
 * a mutex guards the shared map, and logging happens outside it.
 */
#include "sdk/core/Diagnostics/Performance.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "sdk/core/Log.h"

namespace Quorvane::Diagnostics {

namespace {
// Start times in ticks of 100 ns.
struct Registered {
    std::mutex mutex;
    std::map<std::string, int64_t, std::less<>> executions;
};
// Allocated once and not freed, so measurements still work while other statics are being destroyed
// at exit.
Registered& R() {
    static Registered* r = new Registered();
    return *r;
}
int64_t NowTicks() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void Performance::StartExecution(std::string_view key) {
    bool measured;
    {
        std::lock_guard lock(R().mutex);
        // emplace leaves an existing entry alone, so a repeated start keeps the first time.
        measured = !R().executions.emplace(std::string(key), NowTicks()).second;
    }
    if (measured) Log::InfoFormat("The key {0} already is measured. ignoring", key);
}

void Performance::EndExecution(std::string_view key) {
    int64_t start = 0;
    bool found = false;
    {
        std::lock_guard lock(R().mutex);
        if (auto it = R().executions.find(key); it != R().executions.end()) {
            start = it->second;
            R().executions.erase(it);
            found = true;
        }
    }
    if (!found) {
        Log::InfoFormat("The key {0} already not being currently measured. ignoring", key);
        return;
    }
    // For example, 500,000 ticks are 0.05 seconds, or about 3 frames.
    double seconds = double(NowTicks() - start) / 1e7;
    double frames = seconds / double(1.0f / 60.0f);
    Log::InfoFormat("Execution of {0} ended. Measured time: {1}. Approx: {2} 60FPS frames", key,
                    seconds, frames);
}

}  // namespace Quorvane::Diagnostics
