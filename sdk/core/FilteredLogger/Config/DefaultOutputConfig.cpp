#include "sdk/core/FilteredLogger/Config/DefaultOutputConfig.h"

#include "sdk/core/FilteredLogger/Output/EngineLogOutput.h"
#include "sdk/core/RegisterCoreTypes.h"

namespace Quorvane::FilteredLogger::Config {

DefaultOutputConfig::DefaultOutputConfig() {
    // The output type must be known before the first log call can use it.
    RegisterCoreTypes();
    outputProviderType_ = rt::TypeRegistry::Instance().Of<Output::EngineLogOutput>();
}

}  // namespace Quorvane::FilteredLogger::Config
