#pragma once

#include <optional>
#include <vector>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/FilteredLogger/Config/CategoryConfig.h"
#include "sdk/core/FilteredLogger/Severity.h"

namespace Quorvane::FilteredLogger::Config {

class ILoggerOutputConfig {
public:
    virtual ~ILoggerOutputConfig() = default;
    // The per-category rules, or none.
    virtual std::optional<std::vector<CategoryConfig>> Categories() const = 0;
    // What this output shows at all.
    virtual Severity TypeFilter() const = 0;
    // The registered output class to create (it must implement ILoggerOutput).
    virtual const rt::TypeInfo* OutputProviderType() const = 0;
    // While a configuration answering true is registered, the built-in
    // configuration is not in the logger's list.
    virtual bool DisableBuiltInOutput() const = 0;
};

}  // namespace Quorvane::FilteredLogger::Config
