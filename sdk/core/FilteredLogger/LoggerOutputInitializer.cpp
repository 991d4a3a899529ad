/*
 * Creates the registered loaders through the type registry, hands what they load to the logger,
 * and keeps listening so that later changes replace it. LoadOutputsConfigs fills the loader list
 * that the change handler reads afterwards. Both end by setting the logger's category
 * autogeneration, which is turned on outright when no loader is found.
 */
#include "sdk/core/FilteredLogger/LoggerOutputInitializer.h"

#include <algorithm>

#include "sdk/core/FilteredLogger/Logger.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane::FilteredLogger {

namespace {
// The modules of the layers below the SDK, which register no loader.
std::vector<std::string> PlatformModules() {
    return {"Runtime", "Engine", "Android", "Vendor"};
}
}  // namespace

LoggerOutputInitializer::LoggerOutputInitializer(Logger& logger)
    : ignoredAssemblies(PlatformModules()), logger_(logger) {}

// Members are destroyed in reverse order, so the subscriptions, whose handlers capture this, go
// before the loaders and the logger reference.
LoggerOutputInitializer::~LoggerOutputInitializer() = default;

std::vector<std::shared_ptr<ILoggerOutputConfigLoader>> LoggerOutputInitializer::GetOutputLoaders()
    const {
    // Must come before the lookup below: without an entry for the interface the result is empty.
    RegisterLoggerOutputConfigLoaders();
    std::vector<std::shared_ptr<ILoggerOutputConfigLoader>> found;
    auto& registry = rt::TypeRegistry::Instance();
    const rt::TypeInfo* loaderType = registry.Of<ILoggerOutputConfigLoader>();
    if (!loaderType) return found;
    std::vector<std::string> failedModules;
    for (const rt::TypeInfo* type : registry.All()) {
        if (!type || type->IsAbstract() || !type->factory) continue;
        if (std::find(ignoredAssemblies.begin(), ignoredAssemblies.end(), type->module) !=
                ignoredAssemblies.end() ||
            std::find(failedModules.begin(), failedModules.end(), type->module) !=
                failedModules.end())
            continue;
        if (type == loaderType || !type->IsAssignableTo(*loaderType)) continue;
        try {
            std::shared_ptr<rt::Reflected> created(type->factory());
            // The aliasing pointer shares ownership with created, so the object is still deleted
            // as rt::Reflected while callers see only the interface.
            if (auto* loader = dynamic_cast<ILoggerOutputConfigLoader*>(created.get()))
                found.push_back(std::shared_ptr<ILoggerOutputConfigLoader>(created, loader));
        } catch (...) {
            // If the second of three loaders in a module throws, the first stays in the result and
            // the third is never created.
            failedModules.push_back(type->module);  // the rest of its module is skipped
        }
    }
    return found;
}

void LoggerOutputInitializer::LoadOutputsConfigs() {
    loaders_ = GetOutputLoaders();
    if (loaders_.empty()) {
        logger_.SetAutogenerateCategories(true);
        return;
    }
    bool autogenerate = false;
    for (const auto& loader : loaders_) {
        subscriptions_.push_back(loader->LoggerOutputConfigChangedFrom().SubscribeScoped(
            [this](const ILoggerOutputConfigLoader::ConfigPtr& n,
                   const ILoggerOutputConfigLoader::ConfigPtr& o) {
                OutputLoaderOnLoggerOutputConfigChangedFrom(n, o);
            }));
        // Subscribed before this call, so a change raised while loading already reaches the
        // handler.
        auto config = loader->Load();
        if (!config) continue;
        logger_.AddConfig(std::move(config));
        autogenerate = autogenerate || loader->AutogenerateCategories();
    }
    logger_.SetAutogenerateCategories(autogenerate);
}

void LoggerOutputInitializer::OutputLoaderOnLoggerOutputConfigChangedFrom(
    const ILoggerOutputConfigLoader::ConfigPtr& newOutput,
    const ILoggerOutputConfigLoader::ConfigPtr& oldOutput) {
    // Removal comes first because a loader may raise the same configuration as old and new, and
    // RemoveConfig identifies it by address alone.
    if (oldOutput) logger_.RemoveConfig(oldOutput.get());
    if (newOutput) logger_.AddConfig(newOutput);
    bool autogenerate = std::any_of(loaders_.begin(), loaders_.end(), [](const auto& l) {
        return l->AutogenerateCategories();
    });
    logger_.SetAutogenerateCategories(autogenerate);
}

}  // namespace Quorvane::FilteredLogger
