#pragma once
// Configures the logger's outputs from the configuration document. Its
// operations come with the configurator service.

#include "sdk/core/Services/ICoreService.h"

namespace Quorvane::FilteredLoggerConfigurator {

class ILoggerConfiguratorService : public virtual ICoreService {};

}  // namespace Quorvane::FilteredLoggerConfigurator
