/*
 * Writes messages to their two destinations, the engine's log and standard output. In both classes
 * the form without a context forwards to the full one with a null context, and a severity that is
 * not exactly Info, Warning or Error writes nothing.
 */
#include <cstdio>
#include <mutex>

#include "engine/core/Debug.h"
#include "sdk/core/FilteredLogger/Output/ConsoleOutput.h"
#include "sdk/core/FilteredLogger/Output/EngineLogOutput.h"

namespace Quorvane::FilteredLogger::Output {

void EngineLogOutput::Log(std::string_view message, uint32_t, Severity severity,
                          const engine::Object* context) {
    switch (severity) {
        case Severity::Error:
            engine::Debug::LogError(message, context);
            break;
        case Severity::Warning:
            engine::Debug::LogWarning(message, context);
            break;
        case Severity::Info:
            engine::Debug::Log(message, context);
            break;
        // A combined mask such as Info | Warning, value 3, also ends here.
        default:
            break;
    }
}

void EngineLogOutput::Log(std::string_view message, uint32_t priority, Severity severity) {
    Log(message, priority, severity, nullptr);
}

void ConsoleOutput::Log(std::string_view message, uint32_t, Severity severity,
                        const engine::Object*) {
    if (severity != Severity::Info && severity != Severity::Warning && severity != Severity::Error)
        return;
    // Static, so all instances share it and a message stays together with its line break.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Written by length because a string_view need not end in a null character.
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ConsoleOutput::Log(std::string_view message, uint32_t priority, Severity severity) {
    Log(message, priority, severity, nullptr);
}

}  // namespace Quorvane::FilteredLogger::Output
