#pragma once

#include <memory>

#include "runtime/core/Event.h"
#include "sdk/core/FilteredLogger/Config/ILoggerOutputConfig.h"

namespace Quorvane::FilteredLogger {

// A source of one output configuration, found and created by the logger's
// initializer. It tells of a replaced or changed configuration through
// LoggerOutputConfigChangedFrom (new, old), either of which may be null.
class ILoggerOutputConfigLoader {
public:
    using ConfigPtr = std::shared_ptr<Config::ILoggerOutputConfig>;
    virtual ~ILoggerOutputConfigLoader() = default;
    virtual rt::Event<const ConfigPtr&, const ConfigPtr&>& LoggerOutputConfigChangedFrom() = 0;
    // Whether this loader wants categories generated from the callers.
    virtual bool AutogenerateCategories() const = 0;
    // The configuration, or null when it has none.
    virtual ConfigPtr Load() = 0;
};

}  // namespace Quorvane::FilteredLogger
