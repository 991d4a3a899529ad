#pragma once

#include <cstdint>
#include <string_view>

#include "sdk/core/FilteredLogger/Severity.h"

namespace engine {
class Object;
}

namespace Quorvane::FilteredLogger::Output {

// Writes messages unchanged: no prefix, timestamp, severity or category.
class ILoggerOutput {
public:
    virtual ~ILoggerOutput() = default;
    virtual void Log(std::string_view message, uint32_t priority, Severity severity,
                     const engine::Object* context) = 0;
    virtual void Log(std::string_view message, uint32_t priority, Severity severity) = 0;
};

}  // namespace Quorvane::FilteredLogger::Output
