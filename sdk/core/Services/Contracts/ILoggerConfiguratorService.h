#pragma once
// Exposes the logger's output configuration loaded from the configuration
// document.

#include <memory>

#include "sdk/core/FilteredLogger/Config/ILoggerOutputConfig.h"
#include "sdk/core/Services/ICoreService.h"

namespace Quorvane::FilteredLoggerConfigurator {

class ILoggerConfiguratorService : public virtual ICoreService {
public:
    // The loaded logger node; null until it was loaded.
    virtual std::shared_ptr<FilteredLogger::Config::ILoggerOutputConfig> LoggerOutputConfig()
        const = 0;
};

}  // namespace Quorvane::FilteredLoggerConfigurator
