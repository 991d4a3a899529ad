/*
 * Supplies the configuration a logger starts with: it has no category rules, leaves the built-in
 * output enabled, and names an output type that its constructor looks up after registering the
 * core types.
 */
#pragma once

#include "runtime/core/Reflected.h"
#include "sdk/core/FilteredLogger/Config/ILoggerOutputConfig.h"

namespace Quorvane::FilteredLogger::Config {

// The built-in configuration: every message to the engine's log.
class DefaultOutputConfig : public rt::Reflected, public ILoggerOutputConfig {
public:
    DefaultOutputConfig();

    // The logger copies this into its record on registration, so a later change does not affect a
    // configuration already registered.
    Severity typeFilter = DefaultSeverityMask;

    std::optional<std::vector<CategoryConfig>> Categories() const override { return std::nullopt; }
    Severity TypeFilter() const override { return typeFilter; }
    const rt::TypeInfo* OutputProviderType() const override { return outputProviderType_; }
    void SetOutputProviderType(const rt::TypeInfo* type) { outputProviderType_ = type; }
    bool DisableBuiltInOutput() const override { return false; }

private:
    const rt::TypeInfo* outputProviderType_;
};

}  // namespace Quorvane::FilteredLogger::Config
