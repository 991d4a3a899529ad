#pragma once
// The logger's output configuration read from the configuration document's
// logger node, and the core service that exposes it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/core/FilteredLogger/Config/CategoryConfig.h"
#include "sdk/core/FilteredLogger/Config/ILoggerOutputConfig.h"
#include "sdk/core/FilteredLogger/ILoggerOutputConfigLoader.h"
#include "sdk/core/Services/Contracts/ILoggerConfiguratorService.h"
#include "sdk/core/Services/CoreService.h"

namespace Quorvane::FilteredLoggerConfigurator {

using FilteredLogger::Severity;
using FilteredLogger::Config::CategoryConfig;

// The output settings of one kind of build.
class BuildFilterSettings {
public:
    BuildFilterSettings();
    explicit BuildFilterSettings(Severity customFilter);

    std::string outputType;  // full type name of the output class
    Severity typeFilter = FilteredLogger::DefaultSeverityMask;
    bool autogenerateCategories = true;

    // The class outputType names (current or former name), or null.
    const rt::TypeInfo* OutputProviderType() const;
    void SetOutputProviderType(const rt::TypeInfo* type);
};

// A named list of category rules. The two flags are for editing tools and
// stay out of the document.
class CategoryGroup {
public:
    CategoryGroup() = default;
    explicit CategoryGroup(std::string name) : disableNameChanges(true), name(std::move(name)) {}
    CategoryGroup(std::string name, bool disableCategoriesChanges)
        : disableNameChanges(true),
          disableCategoriesChanges(disableCategoriesChanges),
          name(std::move(name)) {}

    bool disableNameChanges = false;
    bool disableCategoriesChanges = false;
    std::string name = "New Group";
    std::vector<CategoryConfig> categories;

    bool DisableNameChanges() const { return disableNameChanges; }
    bool DisableCategoriesChanges() const { return disableCategoriesChanges; }
};

// The logger node of the configuration document, under
// "Quorvane.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode, LoggerConfigurator".
class LoggerConfiguratorConfigNode : public JsonConfigNode,
                                     public FilteredLogger::Config::ILoggerOutputConfig {
public:
    static constexpr std::string_view DefaultNodeFileName = "Logger Config Node";

    LoggerConfiguratorConfigNode();

    BuildFilterSettings releaseBuildFilterSettings{Severity::Warning | Severity::Error};
    BuildFilterSettings devBuildFilterSettings;
    BuildFilterSettings editorFilterSettings;
    CategoryGroup predefinedCategories{"Predefined Categories", true};
    std::vector<CategoryConfig> customCategories;
    std::vector<CategoryGroup> groupedCategories;

    // Every kind of build runs with the release settings; the other two are
    // carried in the document only.
    const BuildFilterSettings& CurrentBuildFilterSettings() const {
        return releaseBuildFilterSettings;
    }
    Severity TypeFilter() const override { return releaseBuildFilterSettings.typeFilter; }
    const rt::TypeInfo* OutputProviderType() const override {
        return releaseBuildFilterSettings.OutputProviderType();
    }
    bool DisableBuiltInOutput() const override { return true; }
    // Predefined, then custom, then each group's rules in order; made on the
    // first request and kept.
    std::optional<std::vector<CategoryConfig>> Categories() const override;

private:
    mutable std::once_flag allCategoriesOnce_;
    mutable std::vector<CategoryConfig> allCategories_;
};

// Kept for documents and code that name the old class.
class [[deprecated]] LoggerOutputConfig : public LoggerConfiguratorConfigNode {};

// Loads the logger node at the logger's first use and tells the logger again
// whenever the document reports the node updated from outside.
class LoggerConfiguratorOutputLoader : public rt::Reflected,
                                       public FilteredLogger::ILoggerOutputConfigLoader {
public:
    LoggerConfiguratorOutputLoader() = default;
    ~LoggerConfiguratorOutputLoader() override;

    rt::Event<const ConfigPtr&, const ConfigPtr&>& LoggerOutputConfigChangedFrom() override {
        return changed_;
    }
    bool AutogenerateCategories() const override;
    ConfigPtr Load() override;

    // The node loaded by any loader, shared by all of them; null until then.
    static std::shared_ptr<LoggerConfiguratorConfigNode> LoggerOutputConfig();

private:
    void OnConfigNodeUpdatedExternally();

    rt::Event<const ConfigPtr&, const ConfigPtr&> changed_;
    rt::Subscription nodeSubscription_;
    std::shared_ptr<LoggerConfiguratorConfigNode> subscribedNode_;
};

class LoggerConfiguratorService : public AsyncCoreService, public ILoggerConfiguratorService {
public:
    std::shared_ptr<FilteredLogger::Config::ILoggerOutputConfig> LoggerOutputConfig()
        const override;

protected:
    void InitializeService(InitializeCallback done) override;
    void DeinitializeService(DeinitializeCallback done) override;
};

// Registers this module's classes (module "LoggerConfigurator").
void RegisterLoggerConfiguratorTypes();

}  // namespace Quorvane::FilteredLoggerConfigurator
