/*
 * Brings the logger's output settings from the configuration document to the logger. The loader
 * reads the document, publishes its node in a variable shared by the whole process under a mutex,
 * and subscribes to the node's external updates. An update is passed on as a change from the node
 * to itself, which makes the logger register it anew. The service merely exposes that shared node.
 * The registration code at the end puts these types in the type registry, where the logger's
 * initializer finds the loader.
 */
#include "sdk/core/FilteredLoggerConfigurator/LoggerConfigurator.h"

#include "engine/platform/AppPlatform.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/FilteredLogger/LoggerOutputInitializer.h"
#include "sdk/core/FilteredLogger/Output/EngineLogOutput.h"
#include "sdk/core/Services/RegisterServiceTypes.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane::FilteredLoggerConfigurator {

namespace {
// Must differ from the names in the initializer's ignoredAssemblies, or the scan would pass over
// the loader.
constexpr const char* kModule = "LoggerConfigurator";

// The node every loader shares; the loader reads and writes it on the thread
// that first logs and on the one that patches the document.
std::mutex gNodeMutex;
// Null until a Load succeeds; a later Load that returns null leaves the previous node in place.
std::shared_ptr<LoggerConfiguratorConfigNode> gConfigNode;
}  // namespace

BuildFilterSettings::BuildFilterSettings()
    : outputType("Quorvane.FilteredLogger.Output.EngineLogOutput") {}

// Delegates first so that the default output name is set, then replaces the severity filter alone.
BuildFilterSettings::BuildFilterSettings(Severity customFilter) : BuildFilterSettings() {
    typeFilter = customFilter;
}

const rt::TypeInfo* BuildFilterSettings::OutputProviderType() const {
    return Utility::ReflectionUtility::GetTypeIncludingFormerNames(outputType);
}

// Null clears the name to an empty string; it does not bring back the constructor's default.
void BuildFilterSettings::SetOutputProviderType(const rt::TypeInfo* type) {
    outputType = type ? type->fullName : std::string();
}

LoggerConfiguratorConfigNode::LoggerConfiguratorConfigNode() = default;

std::optional<std::vector<CategoryConfig>> LoggerConfiguratorConfigNode::Categories() const {
    // The method is const and may be called from several threads, so the joined list is built once
    // and concurrent first callers wait for it. Predefined {A}, custom {B} and groups {C} and {D,
    // E} give A, B, C, D, E; duplicates are kept.
    std::call_once(allCategoriesOnce_, [this] {
        allCategories_ = predefinedCategories.categories;
        allCategories_.insert(allCategories_.end(), customCategories.begin(),
                              customCategories.end());
        for (const auto& group : groupedCategories)
            allCategories_.insert(allCategories_.end(), group.categories.begin(),
                                  group.categories.end());
    });
    return allCategories_;
}

LoggerConfiguratorOutputLoader::~LoggerConfiguratorOutputLoader() {
    // The handler captures this and the node is shared, so it can outlive the loader; the
    // subscription must not.
    if (subscribedNode_) subscribedNode_->UpdatedExternally().Unsubscribe(nodeSubscription_);
}

bool LoggerConfiguratorOutputLoader::AutogenerateCategories() const {
    std::lock_guard lock(gNodeMutex);
    // Without a published node the answer is false, so this loader does not turn autogeneration on
    // by itself.
    return gConfigNode && gConfigNode->releaseBuildFilterSettings.autogenerateCategories;
}

std::shared_ptr<LoggerConfiguratorConfigNode> LoggerConfiguratorOutputLoader::LoggerOutputConfig() {
    std::lock_guard lock(gNodeMutex);
    return gConfigNode;
}

// Null means there is nothing to register: the initializer then skips AddConfig for this loader
// but keeps its change subscription.
LoggerConfiguratorOutputLoader::ConfigPtr LoggerConfiguratorOutputLoader::Load() {
    if (engine::AppPlatform::IsEditor()) return nullptr;
    // A repeated Load first drops the old subscription; otherwise one update of the same node
    // would raise the change twice.
    if (subscribedNode_) {
        subscribedNode_->UpdatedExternally().Unsubscribe(nodeSubscription_);
        subscribedNode_.reset();
    }
    std::shared_ptr<Config> document;
    try {
        document = ConfigTools::LoadConfig();
    } catch (...) {
        return nullptr;  // a corrupt document: the logger keeps its built-in output
    }
    // No document at all (none shipped, or nothing in it): nothing to
    // configure, so the built-in output keeps showing everything.
    if (!document || (document->Properties().empty() && document->PropertyTrees().empty()))
        return nullptr;
    auto node = document->GetConfigNode<LoggerConfiguratorConfigNode>();
    if (!node) return nullptr;
    {
        // The lock covers the assignment alone. The update handler takes the same non-recursive
        // mutex, so it must not be held while subscribing.
        std::lock_guard lock(gNodeMutex);
        gConfigNode = node;
    }
    subscribedNode_ = node;
    nodeSubscription_ = node->UpdatedExternally().Subscribe([this] { OnConfigNodeUpdatedExternally(); });
    return node;
}

void LoggerConfiguratorOutputLoader::OnConfigNodeUpdatedExternally() {
    // The lock is released again before Raise. The initializer's handler calls
    // AutogenerateCategories, which locks gNodeMutex itself and would deadlock if it were still
    // held here.
    ConfigPtr node = LoggerOutputConfig();
    // The same node is both new and old: the logger's records are immutable, so the handler has to
    // remove and add it for the severity mask and the rules to be taken again.
    changed_.Raise(node, node);
}

std::shared_ptr<FilteredLogger::Config::ILoggerOutputConfig>
LoggerConfiguratorService::LoggerOutputConfig() const {
    return LoggerConfiguratorOutputLoader::LoggerOutputConfig();
}

void LoggerConfiguratorService::InitializeService(InitializeCallback done) {
    // There is nothing to start, since the loader publishes the node on its own; success is
    // reported before the call returns, and an empty callback is skipped.
    if (done) done(true);
}

void LoggerConfiguratorService::DeinitializeService(DeinitializeCallback done) {
    if (done) done();
}

namespace {
void RegisterAll() {
    auto& r = rt::TypeRegistry::Instance();
    // GetOutputLoaders looks this entry up by type and tests the other classes against it; being
    // the interface itself, it is never created.
    r.Register<FilteredLogger::ILoggerOutputConfigLoader>(
         "Quorvane.FilteredLogger.ILoggerOutputConfigLoader", "Core")
        .AsInterface();
    r.Register<BuildFilterSettings>("Quorvane.FilteredLoggerConfigurator.BuildFilterSettings",
                                    kModule)
        .Field("outputType", &BuildFilterSettings::outputType)
        .Field("typeFilter", &BuildFilterSettings::typeFilter)
        .Field("autogenerateCategories", &BuildFilterSettings::autogenerateCategories);
    r.Register<CategoryGroup>("Quorvane.FilteredLoggerConfigurator.CategoryGroup", kModule)
        .Field("disableNameChanges", &CategoryGroup::disableNameChanges,
               rt::FieldMarks::DontSerializeToConfig)
        .Field("disableCategoriesChanges", &CategoryGroup::disableCategoriesChanges,
               rt::FieldMarks::DontSerializeToConfig)
        .Field("name", &CategoryGroup::name)
        .Field("categories", &CategoryGroup::categories);
    r.Register<LoggerConfiguratorConfigNode>(
         "Quorvane.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode", kModule)
        .Base<JsonConfigNode>()
        .Interface<FilteredLogger::Config::ILoggerOutputConfig>()
        .Field("releaseBuildFilterSettings",
               &LoggerConfiguratorConfigNode::releaseBuildFilterSettings)
        .Field("devBuildFilterSettings", &LoggerConfiguratorConfigNode::devBuildFilterSettings)
        .Field("editorFilterSettings", &LoggerConfiguratorConfigNode::editorFilterSettings)
        .Field("predefinedCategories", &LoggerConfiguratorConfigNode::predefinedCategories)
        .Field("customCategories", &LoggerConfiguratorConfigNode::customCategories)
        .Field("groupedCategories", &LoggerConfiguratorConfigNode::groupedCategories);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    r.Register<LoggerOutputConfig>("Quorvane.FilteredLoggerConfigurator.LoggerOutputConfig",
                                   kModule)
        .Flags(rt::TypeFlags::Obsolete)
        .Base<LoggerConfiguratorConfigNode>();
#pragma GCC diagnostic pop
    // Declaring the interface here is what lets the initializer's scan recognise the class as a
    // loader.
    r.Register<LoggerConfiguratorOutputLoader>(
         "Quorvane.FilteredLoggerConfigurator.LoggerConfiguratorOutputLoader", kModule)
        .Interface<FilteredLogger::ILoggerOutputConfigLoader>();
    r.Register<LoggerConfiguratorService>(
         "Quorvane.FilteredLoggerConfigurator.LoggerConfiguratorService", kModule)
        .Base<AsyncCoreService>()
        .Interface<ILoggerConfiguratorService>()
        .Attribute(RequiredServicesAttribute{})
        .Former("FilteredLoggerConfigurator.LoggerConfigurator")
        .Former("FilteredLoggerConfigurator.LoggerConfiguratorService");
}
}  // namespace

void RegisterLoggerConfiguratorTypes() {
    static std::once_flag once;
    // Repeated calls do nothing, and a concurrent caller returns only after the registration has
    // finished. If RegisterAll throws, the next call runs it again from the start.
    std::call_once(once, RegisterAll);
}

}  // namespace Quorvane::FilteredLoggerConfigurator

namespace Quorvane::FilteredLogger {

// The configurator's classes come with the core's service types.
void RegisterLoggerOutputConfigLoaders() {
    RegisterServiceTypes();
}

}  // namespace Quorvane::FilteredLogger
