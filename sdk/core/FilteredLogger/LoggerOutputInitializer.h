#pragma once
// Run once by the logger's constructor: finds every output-configuration
// loader the program registered, registers what each one loads and follows
// their later changes.

#include <memory>
#include <string>
#include <vector>

#include "sdk/core/FilteredLogger/ILoggerOutputConfigLoader.h"

namespace Quorvane::FilteredLogger {

class Logger;

// Registers the loader classes of the libraries the program links, before
// they are looked for. The SDK core defines it; a program that links only
// the logger defines it empty.
void RegisterLoggerOutputConfigLoaders();

class LoggerOutputInitializer {
public:
    explicit LoggerOutputInitializer(Logger& logger);
    ~LoggerOutputInitializer();
    LoggerOutputInitializer(const LoggerOutputInitializer&) = delete;
    LoggerOutputInitializer& operator=(const LoggerOutputInitializer&) = delete;

    // Modules that cannot hold loaders: the runtime's, the engine's and the
    // platform stand-ins'.
    const std::vector<std::string> ignoredAssemblies;

    void LoadOutputsConfigs();
    const std::vector<std::shared_ptr<ILoggerOutputConfigLoader>>& Loaders() const {
        return loaders_;
    }

    // Every registered class outside the ignored modules that is neither
    // abstract nor an interface and implements the loader interface, created
    // with its parameterless constructor, in registration order. A failure
    // while creating one ends the scan of its module.
    std::vector<std::shared_ptr<ILoggerOutputConfigLoader>> GetOutputLoaders() const;

private:
    void OutputLoaderOnLoggerOutputConfigChangedFrom(
        const ILoggerOutputConfigLoader::ConfigPtr& newOutput,
        const ILoggerOutputConfigLoader::ConfigPtr& oldOutput);

    Logger& logger_;
    std::vector<std::shared_ptr<ILoggerOutputConfigLoader>> loaders_;
    std::vector<rt::ScopedSubscription> subscriptions_;
};

}  // namespace Quorvane::FilteredLogger
