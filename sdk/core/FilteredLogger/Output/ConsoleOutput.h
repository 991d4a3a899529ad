#pragma once

#include "runtime/core/Reflected.h"
#include "sdk/core/FilteredLogger/Output/ILoggerOutput.h"

namespace Quorvane::FilteredLogger::Output {

// One line per message on standard output; the context is ignored.
class ConsoleOutput : public rt::Reflected, public ILoggerOutput {
public:
    void Log(std::string_view message, uint32_t priority, Severity severity,
             const engine::Object* context) override;
    void Log(std::string_view message, uint32_t priority, Severity severity) override;
};

}  // namespace Quorvane::FilteredLogger::Output
