#pragma once

#include "runtime/core/Reflected.h"
#include "sdk/core/FilteredLogger/Output/ILoggerOutput.h"

namespace Quorvane::FilteredLogger::Output {

// Error, warning and ordinary entries of the engine's log.
class EngineLogOutput : public rt::Reflected, public ILoggerOutput {
public:
    void Log(std::string_view message, uint32_t priority, Severity severity,
             const engine::Object* context) override;
    void Log(std::string_view message, uint32_t priority, Severity severity) override;
};

}  // namespace Quorvane::FilteredLogger::Output
