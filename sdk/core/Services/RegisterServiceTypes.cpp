/*
 * Fills the type registry with the service contracts, configuration types and component host, so
 * that the core can find them by full name. RegisterAll runs once and in a fixed order: the core's
 * types, the configuration types, the services, then the logger configurator's types. Two
 * templates write the repeated shapes: Keyed ties a contract to a path in the configuration
 * document and a default class, and Obsolete ties a former contract name to its successor.
 * Services are discovered in registration order, so moving a line in RegisterServices can change
 * behaviour even though the set of types stays the same.
 */
#include "sdk/core/Services/RegisterServiceTypes.h"

#include <mutex>
#include <string>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Components/ComponentHostService.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/core/Configuration/CoreConfigNodes.h"
#include "sdk/core/Configuration/PluginsRemoteConfigHandler.h"
#include "sdk/core/FilteredLoggerConfigurator/LoggerConfigurator.h"
#include "sdk/core/RegisterCoreTypes.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/Contracts/IActivityService.h"
#include "sdk/core/Services/Contracts/IAssetsService.h"
#include "sdk/core/Services/Contracts/IInputService.h"
#include "sdk/core/Services/Contracts/ILoggerConfiguratorService.h"
#include "sdk/core/Services/CoreService.h"
#include "sdk/core/Services/IRemoteConfigHandler.h"
#include "sdk/core/Services/ObsoleteModules.h"
#include "sdk/core/Services/ServiceAttributes.h"

namespace Quorvane {

namespace {
constexpr const char* kModule = "Core";

// Builds the document path under which a service's class is chosen: TypeKey("audioServiceType")
// gives "servicesFacade/servicesConfig/audioServiceType". The middle part has to stay equal to the
// servicesConfig field name registered on ServicesFacadeConfigNode.
std::string TypeKey(const char* key) {
    return "servicesFacade/servicesConfig/" + std::string(key);
}

// Goes from the inner types to those that hold or extend them: GoogleSheetsCache before
// ConfigNode, ServicesConfig before ServicesFacadeConfigNode. The registry knows a field by the
// quoted text and not by the C++ member, so renaming a member means updating both.
void RegisterConfiguration(rt::TypeRegistry& r) {
    r.Register<GoogleSheetsCache>("Quorvane.GoogleSheetsCache", kModule)
        .Field("url", &GoogleSheetsCache::url)
        .Field("sheetsNames", &GoogleSheetsCache::sheetsNames)
        .Field("sheetsGuids", &GoogleSheetsCache::sheetsGuids)
        .Field("preferredSheet", &GoogleSheetsCache::preferredSheet);
    r.Register<Config>("Quorvane.Config", kModule).Base<PropertyTree>();
    // The nodes further down that name ConfigNode as Base list only their own fields and leave
    // these three to the base.
    r.Register<ConfigNode>("Quorvane.ConfigNode", kModule)
        .Field("useThisConfig", &ConfigNode::useThisConfig)
        .Field("isUpToDateWithConfig", &ConfigNode::isUpToDateWithConfig)
        .Field("googleSheetsCache", &ConfigNode::googleSheetsCache);
    r.Register<SerializedConfigNode>("Quorvane.SerializedConfigNode", kModule)
        .Base<ConfigNode>()
        .Field("serializedGenericData", &SerializedConfigNode::serializedGenericData);
    r.Register<JsonConfigNode>("Quorvane.JsonConfigNode", kModule).Abstract();
    r.Register<ConfigNodeExtension>("Quorvane.ConfigNodeExtension", kModule);

    // Each field name here is also the last part of a type key in RegisterServices, for instance
    // "storeServiceType" for IStoreService. Rename one without the other and the field and the key
    // no longer point at the same entry.
    r.Register<ServicesConfig>("Quorvane.ServicesConfig", kModule)
        .Field("assetsServiceType", &ServicesConfig::assetsServiceType)
        .Field("advertsServiceType", &ServicesConfig::advertsServiceType)
        .Field("audioServiceType", &ServicesConfig::audioServiceType)
        .Field("dataServiceType", &ServicesConfig::dataServiceType)
        .Field("localizationServiceType", &ServicesConfig::localizationServiceType)
        .Field("loggerConfiguratorServiceType", &ServicesConfig::loggerConfiguratorServiceType)
        .Field("pluginsServiceType", &ServicesConfig::pluginsServiceType)
        .Field("stateServiceType", &ServicesConfig::stateServiceType)
        .Field("storeServiceType", &ServicesConfig::storeServiceType)
        .Field("dateTimeServiceType", &ServicesConfig::dateTimeServiceType);
    r.Register<ServicesFacadeConfigNode>("Quorvane.ServicesFacadeConfigNode", kModule)
        .Base<ConfigNode>()
        .Field("initializeCoreAutomatically",
               &ServicesFacadeConfigNode::initializeCoreAutomatically)
        .Field("remoteConfigHandlerTypeName",
               &ServicesFacadeConfigNode::remoteConfigHandlerTypeName)
        .Field("waitForRemoteConfig", &ServicesFacadeConfigNode::waitForRemoteConfig)
        .Field("servicesConfig", &ServicesFacadeConfigNode::servicesConfig)
        .Field("ignoredInitializationFailureTypes",
               &ServicesFacadeConfigNode::ignoredInitializationFailureTypes);
    r.Register<DiagnosticsConfig>("Quorvane.DiagnosticsConfig", kModule)
        .Base<ConfigNode>()
        .Field("throwExceptions", &DiagnosticsConfig::throwExceptions);
    r.Register<ActivityConfig>("Quorvane.ActivityConfig", kModule)
        .Base<ConfigNode>()
        .Field("activityStateKey", &ActivityConfig::activityStateKey);
    r.Register<InputConfig>("Quorvane.InputConfig", kModule)
        .Base<ConfigNode>()
        .Field("createEventSystem", &InputConfig::createEventSystem);
    r.Register<PluginsRemoteHandlerConfig>("Quorvane.PluginsRemoteHandlerConfig", kModule)
        .Base<ConfigNode>()
        .Field("coreDiffKey", &PluginsRemoteHandlerConfig::coreDiffKey);
}

template <class I>
void Keyed(rt::TypeRegistry& r, const char* fullName, const char* key, const char* defaultType,
           bool failsCore) {
    auto b = r.Register<I>(fullName, kModule).AsInterface();
    // The parent is picked at compile time from I's C++ bases, so the registry cannot disagree
    // with the class declaration. An asynchronous contract names only IAsyncCoreService, whose own
    // registration already leads on to ICoreService.
    if constexpr (std::is_base_of_v<IAsyncCoreService, I>)
        b.template Interface<IAsyncCoreService>();
    else
        b.template Interface<ICoreService>();
    // The default is a full name in text, so its class need not be registered yet: the input and
    // activity services, for example, come from a library that runs after this one.
    b.Attribute(ServiceTypeKeyAttribute{TypeKey(key), defaultType});
    // With false the attribute is left off altogether, which means the same as attaching it with
    // false: the core start survives a failure of this service.
    if (failsCore) b.Attribute(ServiceInitializationConfigurationAttribute{true});
}

template <class I, class Of>
void Obsolete(rt::TypeRegistry& r, const char* fullName) {
    r.Register<I>(fullName, kModule)
        .AsInterface()
        .Flags(rt::TypeFlags::Obsolete)
        .template Interface<Of>();
}

// Works from the general to the particular: base contracts, contracts with a type key, contracts
// without one, the component host, then former names. A new kind belongs among the Keyed calls at
// the point where it should be discovered, not simply at the end.
void RegisterServices(rt::TypeRegistry& r) {
    // The three base contracts form a chain, ICoreServiceBase, ICoreService, IAsyncCoreService,
    // each registered before the one that names it as its parent.
    r.Register<ICoreServiceBase>("Quorvane.ICoreServiceBase", kModule).AsInterface();
    r.Register<ICoreService>("Quorvane.ICoreService", kModule)
        .AsInterface()
        .Interface<ICoreServiceBase>();
    r.Register<IAsyncCoreService>("Quorvane.IAsyncCoreService", kModule)
        .AsInterface()
        .Interface<ICoreService>();
    // Ordinary classes rather than interfaces; ComponentHostService, CoreModule and
    // AsyncCoreModule below name them as Base.
    r.Register<CoreService>("Quorvane.CoreService", kModule).Interface<ICoreService>();
    r.Register<AsyncCoreService>("Quorvane.AsyncCoreService", kModule)
        .Interface<IAsyncCoreService>();
    r.Register<IRemoteConfigHandler>("Quorvane.IRemoteConfigHandler", kModule).AsInterface();
    // Registered under its full name because the core creates its remote handler by name. Another
    // handler class needs a registration like this one before remoteConfigHandlerTypeName can
    // refer to it.
    r.Register<PluginsRemoteConfigHandler>("Quorvane.PluginsRemoteConfigHandler", kModule)
        .Interface<IRemoteConfigHandler>();

    // The kinds chosen by a type key, in the order they are discovered.
    Keyed<Assets::IAssetsService>(r, "Quorvane.Assets.IAssetsService", "assetsServiceType",
                                  "Quorvane.Assets.AssetsService", true);
    Keyed<FilteredLoggerConfigurator::ILoggerConfiguratorService>(
        r, "Quorvane.FilteredLoggerConfigurator.ILoggerConfiguratorService",
        "loggerConfiguratorServiceType",
        "Quorvane.FilteredLoggerConfigurator.LoggerConfiguratorService", true);
    // The default class named here is registered further down in this same function, so the two
    // spellings of its full name must stay equal.
    Keyed<Engine::IComponentHostService>(r, "Quorvane.Engine.IComponentHostService",
                                         "componentHostServiceType",
                                         "Quorvane.Engine.ComponentHostService", true);
    Keyed<Input::IInputService>(r, "Quorvane.Input.IInputService", "inputServiceType",
                                "Quorvane.Input.InputService", true);
    // The key ends in "ModuleType", as does the one for IUIService, while the other kinds use
    // "ServiceType". The document is read at exactly this spelling:
    // "servicesFacade/servicesConfig/activityModuleType".
    Keyed<IActivityService>(r, "Quorvane.IActivityService", "activityModuleType",
                            "Quorvane.ActivityService", true);
    Keyed<States::IStateService>(r, "Quorvane.States.IStateService", "stateServiceType",
                                 "Quorvane.States.StateService", true);
    Keyed<UI::IUIService>(r, "Quorvane.UI.IUIService", "uiModuleType", "Quorvane.UI.UIService",
                          true);
    Keyed<Audio::IAudioService>(r, "Quorvane.Audio.IAudioService", "audioServiceType",
                                "Quorvane.Audio.AudioService", true);
    Keyed<Localization::ILocalizationService>(r, "Quorvane.Localization.ILocalizationService",
                                              "localizationServiceType",
                                              "Quorvane.Localization.LocalizationService", true);
    Keyed<Data::IDataService>(r, "Quorvane.Data.IDataService", "dataServiceType",
                              "Quorvane.Data.DataService", true);
    Keyed<Advertisements::IAdvertsService>(r, "Quorvane.Advertisements.IAdvertsService",
                                           "advertsServiceType",
                                           "Quorvane.Advertisements.AdvertsService", true);
    // Passes false, as IDateTimeProviderService does below, so a failure of either service does
    // not stop the core; the other kinds here pass true.
    Keyed<Plugins::IPluginsService>(r, "Quorvane.Plugins.IPluginsService", "pluginsServiceType",
                                    "Quorvane.TestPlugins.TestPluginsService", false);
    Keyed<Store::IStoreService>(r, "Quorvane.Store.IStoreService", "storeServiceType",
                                "Quorvane.Store.StoreService", true);
    Keyed<IDateTimeProviderService>(r, "Quorvane.IDateTimeProviderService", "dateTimeServiceType",
                                    "", false);

    // This contract and the next have no type key, so configuration does not choose their class.
    // The identifying attribute instead makes a discovered class known under the contract.
    r.Register<Native::INativeStoreService>("Quorvane.Native.INativeStoreService", kModule)
        .AsInterface()
        .Interface<IAsyncCoreService>()
        .Attribute(ServiceIdentifyingTypeAttribute{});
    r.Register<IInAppPurchasesService>("Quorvane.IInAppPurchasesService", kModule)
        .AsInterface()
        .Interface<IAsyncCoreService>()
        .Attribute(ServiceIdentifyingTypeAttribute{});

    // Requires no other service, but starts after the logger configurator when there is one. That
    // dependency is plain text and has to match the full name given to ILoggerConfiguratorService
    // above; the compiler will not notice a mismatch.
    r.Register<Engine::ComponentHostService>("Quorvane.Engine.ComponentHostService", kModule)
        .Base<CoreService>()
        .Interface<Engine::IComponentHostService>()
        .Attribute(RequiredServicesAttribute{})
        .Attribute(InitializeAfterServicesAttribute{
            "Quorvane.FilteredLoggerConfigurator.ILoggerConfiguratorService"})
        .Attribute(ServiceInitializationConfigurationAttribute{true});

    // Former names of the contracts.
    Obsolete<ICoreModuleBase, ICoreServiceBase>(r, "Quorvane.ICoreModuleBase");
    Obsolete<ICoreModule, ICoreService>(r, "Quorvane.ICoreModule");
    Obsolete<IAsyncCoreModule, IAsyncCoreService>(r, "Quorvane.IAsyncCoreModule");
    // Written out by hand, like AsyncCoreModule, because Obsolete would mark it as an interface,
    // and these are classes with a Base.
    r.Register<CoreModule>("Quorvane.CoreModule", kModule)
        .Flags(rt::TypeFlags::Obsolete)
        .Base<CoreService>();
    r.Register<AsyncCoreModule>("Quorvane.AsyncCoreModule", kModule)
        .Flags(rt::TypeFlags::Obsolete)
        .Base<AsyncCoreService>();
    Obsolete<IActivityModule, IActivityService>(r, "Quorvane.IActivityModule");
    Obsolete<IComponentHostModule, Engine::IComponentHostService>(r,
                                                                  "Quorvane.IComponentHostModule");
    Obsolete<ILoggerConfiguratorModule, FilteredLoggerConfigurator::ILoggerConfiguratorService>(
        r, "Quorvane.ILoggerConfiguratorModule");
    Obsolete<IInputModule, Input::IInputService>(r, "Quorvane.IInputModule");
    Obsolete<IStateModule, States::IStateService>(r, "Quorvane.IStateModule");
    Obsolete<IUIModule, UI::IUIService>(r, "Quorvane.IUIModule");
    Obsolete<IStoreModule, Store::IStoreService>(r, "Quorvane.IStoreModule");
    Obsolete<IPluginsModule, Plugins::IPluginsService>(r, "Quorvane.IPluginsModule");
    Obsolete<INativeStoreModule, Native::INativeStoreService>(r, "Quorvane.INativeStoreModule");
    Obsolete<ILocaleModule, Localization::ILocalizationService>(r, "Quorvane.ILocaleModule");
    Obsolete<IDataModule, Data::IDataService>(r, "Quorvane.IDataModule");
    Obsolete<IAudioModule, Audio::IAudioService>(r, "Quorvane.IAudioModule");
    Obsolete<IAdvertsModule, Advertisements::IAdvertsService>(r, "Quorvane.IAdvertsModule");
    // The second former name of ILocalizationService, next to ILocaleModule; both lead to the same
    // contract.
    Obsolete<Localization::ILocaleService, Localization::ILocalizationService>(
        r, "Quorvane.Localization.ILocaleService");
}

// RegisterServices has finished before the logger configurator's types are added, so
// ILoggerConfiguratorService is already in the registry by then.
void RegisterAll() {
    RegisterCoreTypes();
    auto& r = rt::TypeRegistry::Instance();
    RegisterConfiguration(r);
    RegisterServices(r);
    FilteredLoggerConfigurator::RegisterLoggerConfiguratorTypes();
}
}  // namespace

// Threads that call at the same time wait until the first has finished, so none goes on with a
// half-filled registry. If RegisterAll throws, the flag stays unset and the next call starts again
// from the beginning. Nothing that RegisterAll calls may call this function, since it would wait
// on itself.
void RegisterServiceTypes() {
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}

}  // namespace Quorvane
