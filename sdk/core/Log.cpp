/*
 * Creates the single logger under a lock and forwards configuration calls and display queries to
 * it. While the creating thread gets null from Instance(), setters do nothing,
 * AutogenerateCategories gives false and display queries give true.
 */
#include "sdk/core/Log.h"

#include <mutex>

#include "engine/core/Debug.h"

namespace Quorvane {

namespace {
// Per thread, because only the creating thread must be turned away; other threads wait on the
// mutex and then get the finished logger.
thread_local bool creatingHere = false;
}

FilteredLogger::Logger* Log::Create() {
    // Code run by the logger's own creation (configuration loading) must not
    // wait for itself; it gets no logger and writes to the engine's log.
    if (creatingHere) return nullptr;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Checked again under the lock: a thread that waited here may find that another one has
    // already made the logger.
    if (auto* l = instance_.load(std::memory_order_acquire)) return l;
    creatingHere = true;
    constructing_.store(true, std::memory_order_release);
    FilteredLogger::Logger* created = nullptr;
    try {
        created = new FilteredLogger::Logger();  // lives for the process
    } catch (...) {
        // Both flags are put back before rethrowing, so a later call can try the creation again.
        creatingHere = false;
        constructing_.store(false, std::memory_order_release);
        throw;
    }
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // a fully built logger. It comes before constructing_ is cleared.
    instance_.store(created, std::memory_order_release);
    constructing_.store(false, std::memory_order_release);
    creatingHere = false;
    return created;
}

void Log::ToEngineLog(Severity level, std::string_view message, const engine::Object* context) {
    switch (level) {
        case Severity::Error:
            engine::Debug::LogError(message, context);
            break;
        case Severity::Warning:
            engine::Debug::LogWarning(message, context);
            break;
        default:
            engine::Debug::Log(message, context);
            break;
    }
}

bool Log::AutogenerateCategories() {
    auto* l = Instance();
    return l && l->AutogenerateCategories();
}

void Log::SetAutogenerateCategories(bool value) {
    if (auto* l = Instance()) l->SetAutogenerateCategories(value);
}

void Log::AddConfig(std::shared_ptr<ILoggerOutputConfig> config, std::source_location caller) {
    if (auto* l = Instance()) l->AddConfig(std::move(config), caller);
}

void Log::RemoveConfig(const ILoggerOutputConfig* config) {
    if (auto* l = Instance()) l->RemoveConfig(config);
}

bool Log::CanDisplayLog(Severity severity, std::source_location caller) {
    return CanDisplay(nullptr, false, 0, severity, caller);
}

bool Log::CanDisplayLog(const ILoggerOutputConfig* outputConfig, Severity severity,
                        std::source_location caller) {
    return CanDisplay(outputConfig, true, 0, severity, caller);
}

bool Log::CanDisplay(const ILoggerOutputConfig* config, bool byConfig, uint32_t priority,
                     Severity severity, const std::source_location& caller) {
    auto* l = Instance();
    // Without a logger messages go to the engine's log unfiltered, so they would be shown.
    if (!l) return true;
    return byConfig ? l->CanDisplayLog(config, priority, severity, caller)
                    : l->CanDisplayLog(priority, severity, caller);
}

}  // namespace Quorvane
