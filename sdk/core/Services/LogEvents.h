#pragma once
// Logging for designer-bound events: each passes one message to Log.

#include <string>

#include "sdk/core/Log.h"

namespace Quorvane::FilteredLogger {

struct LogEvents {
    static void Info(const std::string& message) { Log::Info(message); }
    static void Warning(const std::string& message) { Log::Warning(message); }
    static void Error(const std::string& message) { Log::Error(message); }
};

}  // namespace Quorvane::FilteredLogger
