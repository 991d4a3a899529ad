/*
 * Fills the shared type registry with descriptions of the core's property tree, JSON kinds, target
 * directories and logger types: enum value names, named fields and implemented interfaces.
 * RegisterCoreTypes is the way in and runs the whole list once per process. Logger interfaces go
 * in ahead of the classes that name them.
 */
#include "sdk/core/RegisterCoreTypes.h"

#include <mutex>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/EditorAttributes.h"
#include "sdk/core/FilteredLogger/Config/CategoryConfig.h"
#include "sdk/core/FilteredLogger/Config/DefaultOutputConfig.h"
#include "sdk/core/FilteredLogger/Output/ConsoleOutput.h"
#include "sdk/core/FilteredLogger/Output/EngineLogOutput.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/Serialization/Json/JsonProperty.h"
#include "sdk/core/Utility/TargetDirectory.h"

namespace Quorvane {

namespace {
constexpr const char* kModule = "Core";

void RegisterAll() {
    using namespace FilteredLogger;
    using rt::FieldMarks;
    auto& r = rt::TypeRegistry::Instance();

    r.Register<PropertyTree>("Quorvane.PropertyTree", kModule);
    r.Register<IListModificationHandler>("Quorvane.IListModificationHandler", kModule)
        .AsInterface();
    // Names are paired with literal numbers, not with the enumerators, so a renumbered enum
    // compiles and leaves this table stale.
    r.Register<Serialization::Json::JsonObjectType>("Quorvane.Serialization.Json.JsonObjectType",
                                                    kModule)
        .Values({{"String", 0},
                 {"Object", 1},
                 {"Number", 2},
                 {"Boolean", 3},
                 {"Array", 4},
                 {"Null", 5}});
    r.Register<Utility::TargetDirectory>("Quorvane.Utility.TargetDirectory", kModule)
        .Values({{"Global", 0},
                 {"DataPath", 1},
                 {"PersistentDataPath", 2},
                 {"Cache", 3},
                 {"StreamingAssets", 4}});

    // Values are separate bits and All is their union, 1 + 2 + 4 = 7. Warning with Error is 2 | 4
    // = 6, which has no name of its own. A new bit also changes All.
    r.Register<Severity>("Quorvane.FilteredLogger.Severity", kModule)
        .Flags(rt::TypeFlags::FlagsEnum)
        .Values({{"None", 0}, {"Info", 1}, {"Warning", 2}, {"Error", 4}, {"All", 7}});
    // The string is the registered name and the member pointer finds the storage, so renaming the
    // C++ member alone leaves the registered name as it was.
    r.Register<Config::CategoryConfig>("Quorvane.FilteredLogger.Config.CategoryConfig", kModule)
        .Field("category", &Config::CategoryConfig::category)
        .Field("logTypeFilter", &Config::CategoryConfig::logTypeFilter)
        .Field("minimumPriority", &Config::CategoryConfig::minimumPriority)
        .Field("readOnlyCategory", &Config::CategoryConfig::readOnlyCategory);
    r.Register<Config::ILoggerOutputConfig>("Quorvane.FilteredLogger.Config.ILoggerOutputConfig",
                                            kModule)
        .AsInterface();
    r.Register<Config::DefaultOutputConfig>("Quorvane.FilteredLogger.Config.DefaultOutputConfig",
                                            kModule)
        .Interface<Config::ILoggerOutputConfig>()
        .Field("typeFilter", &Config::DefaultOutputConfig::typeFilter);
    r.Register<Output::ILoggerOutput>("Quorvane.FilteredLogger.Output.ILoggerOutput", kModule)
        .AsInterface();
    r.Register<Output::EngineLogOutput>("Quorvane.FilteredLogger.Output.EngineLogOutput", kModule)
        .Interface<Output::ILoggerOutput>();
    r.Register<Output::ConsoleOutput>("Quorvane.FilteredLogger.Output.ConsoleOutput", kModule)
        .Interface<Output::ILoggerOutput>();
}
}  // namespace

void RegisterCoreTypes() {
    static std::once_flag once;
    // Concurrent callers wait until the first run ends. If RegisterAll throws, the flag stays
    // unset and the next call starts the list again.
    std::call_once(once, RegisterAll);
}

}  // namespace Quorvane
