/*
 * Fills the type registry with scripted fake services and supplies the fixture, documents and
 * start-up calls that drive them. Registration happens once per process, so the groups of fakes
 * sit in the registry together and a test narrows discovery to the modules it wants with
 * Modules(). How a scripted fake behaves comes from the shared script in S(), which also receives
 * its events. SetUp has to run first, since it registers the types and clears what the last test
 * left.
 */
#include "ServicesTestSupport.h"

#include <mutex>

#include "sdk/core/PropertyTree.h"
#include "sdk/core/Services/RegisterServiceTypes.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/core/Services/Startup.h"

namespace coretest {

using namespace Quorvane;

// Built on first use and shared by the fakes and the tests. Reset() assigns new contents to the
// same object, so references to it stay valid.
Script& S() {
    static Script s;
    return s;
}

namespace {
// Returns the builder so that the caller can chain interfaces and attributes. The registered base
// follows the C++ one: FakeStates derives from AsyncCoreService and gets that, PolicyA gets
// CoreService. The branch not chosen is never instantiated for T.
template <class T>
rt::TypeBuilder<T> Service(rt::TypeRegistry& r, const char* fullName, const char* module) {
    auto b = r.Register<T>(fullName, module);
    if constexpr (std::is_base_of_v<AsyncCoreService, T>)
        b.template Base<AsyncCoreService>();
    else
        b.template Base<CoreService>();
    return b;
}
// The dependency lists below repeat the full name given here as plain text, so the compiler does
// not notice when one of them is renamed alone.
template <class I>
void Identifying(rt::TypeRegistry& r, const char* fullName, const char* module) {
    r.Register<I>(fullName, module)
        .AsInterface()
        .template Interface<ICoreService>()
        .Attribute(ServiceIdentifyingTypeAttribute{});
}
const ServiceInitializationConfigurationAttribute kFailsCore{true};

void RegisterAll() {
    RegisterServiceTypes();
    auto& r = rt::TypeRegistry::Instance();

    const char* table = "CoreTest.Table";
    Identifying<IMetadata>(r, "CoreTest.Table.IApplicationMetadataService", table);
    Identifying<IConsent>(r, "CoreTest.Table.IConsentService", table);
    Identifying<IFirebase>(r, "CoreTest.Table.IFirebaseService", table);
    Identifying<IRemoteConfig>(r, "CoreTest.Table.IFirebaseRemoteConfigService", table);
    Identifying<ICrashReports>(r, "CoreTest.Table.IFirebaseCrashlyticsService", table);
    Identifying<IAdvertisingId>(r, "CoreTest.Table.IAdvertisingIdService", table);
    Service<TableMetadata>(r, "CoreTest.Table.ApplicationMetadataService", table)
        .Interface<IMetadata>()
        .Attribute(RequiredServicesAttribute{});
    Service<TableConsent>(r, "CoreTest.Table.ConsentService", table)
        .Interface<IConsent>()
        .Attribute(InitializeAfterServicesAttribute{"CoreTest.Table.IApplicationMetadataService",
                                                    "Quorvane.Data.IDataService",
                                                    "Quorvane.Localization.ILocalizationService"});
    Service<TableFirebase>(r, "CoreTest.Table.AndroidFirebaseService", table)
        .Interface<IFirebase>()
        .Attribute(RequiredServicesAttribute{"CoreTest.Table.IConsentService"})
        .Attribute(kFailsCore);
    Service<TableRemoteConfig>(r, "CoreTest.Table.AndroidFirebaseRemoteConfigService", table)
        .Interface<IRemoteConfig>()
        .Attribute(RequiredServicesAttribute{"CoreTest.Table.IFirebaseService"})
        .Attribute(kFailsCore);
    Service<TableCrashReports>(r, "CoreTest.Table.AndroidFirebaseCrashlyticsService", table)
        .Interface<ICrashReports>()
        .Attribute(RequiredServicesAttribute{"CoreTest.Table.IFirebaseService"})
        .Attribute(kFailsCore);
    Service<TableAdvertisingId>(r, "CoreTest.Table.AndroidAdvertisingIdService", table)
        .Interface<IAdvertisingId>();
    Service<TableCrossPromo>(r, "CoreTest.Table.CrossPromoService", table)
        .Attribute(RequiredServicesAttribute{"Quorvane.Assets.IAssetsService"})
        .Attribute(InitializeAfterServicesAttribute{"CoreTest.Table.IConsentService",
                                                    "CoreTest.Table.IAdvertisingIdService",
                                                    "CoreTest.Table.IApplicationMetadataService"});
    Service<TableAssets>(r, "CoreTest.Table.AssetsService", table)
        .Interface<Assets::IAssetsService>()
        .Attribute(RequiredServicesAttribute{})
        .Attribute(kFailsCore);
    Service<TableLogger>(r, "CoreTest.Table.LoggerConfiguratorService", table)
        .Interface<FilteredLoggerConfigurator::ILoggerConfiguratorService>()
        .Attribute(RequiredServicesAttribute{})
        .Attribute(kFailsCore);
    Service<TableInput>(r, "CoreTest.Table.InputService", table)
        .Interface<Input::IInputService>()
        .Attribute(RequiredServicesAttribute{})
        .Attribute(InitializeAfterServicesAttribute{
            "Quorvane.FilteredLoggerConfigurator.ILoggerConfiguratorService"})
        .Attribute(kFailsCore);
    // Built on Async, so Act::Later can hold its start open until the test calls the callback
    // stored in pendingInit.
    Service<TableActivity>(r, "CoreTest.Table.ActivityService", table)
        .Interface<IActivityService>()
        .Attribute(RequiredServicesAttribute{})
        .Attribute(InitializeAfterServicesAttribute{
            "Quorvane.FilteredLoggerConfigurator.ILoggerConfiguratorService",
            "Quorvane.States.IStateService", "Quorvane.UI.IUIService"})
        .Attribute(kFailsCore);

    const char* keys = "CoreTest.Keys";
    // Registered without Identifying because a configuration key picks the implementation: the
    // attribute holds the key's path and the name of DefaultKeyed. The fail-the-core mark sits on
    // the interface here, not on the two classes.
    r.Register<IKeyed>("CoreTest.Keys.IKeyedService", keys)
        .AsInterface()
        .Interface<ICoreService>()
        .Attribute(ServiceTypeKeyAttribute{"servicesFacade/servicesConfig/keyedServiceType",
                                           "CoreTest.Keys.DefaultKeyedService"})
        .Attribute(kFailsCore);
    r.Register<IKeyedModule>("CoreTest.Keys.IKeyedModule", keys)
        .AsInterface()
        .Flags(rt::TypeFlags::Obsolete)
        .Interface<IKeyed>();
    Service<DefaultKeyed>(r, "CoreTest.Keys.DefaultKeyedService", keys)
        .Interface<IKeyed>()
        .Attribute(RequiredServicesAttribute{});
    // Former records an older name for this class; no type is registered here under
    // OldKeyedService itself.
    Service<OtherKeyed>(r, "CoreTest.Keys.OtherKeyedService", keys)
        .Interface<IKeyed>()
        .Attribute(RequiredServicesAttribute{})
        .Former("CoreTest.Keys.OldKeyedService");
    Service<NeedsKeyed>(r, "CoreTest.NeedsKeyed.NeedsKeyedService", "CoreTest.NeedsKeyed")
        .Attribute(RequiredServicesAttribute{"CoreTest.Keys.IKeyedService"});
    Service<NeedsKeyedModule>(r, "CoreTest.NeedsModule.NeedsKeyedModule", "CoreTest.NeedsModule")
        .Attribute(RequiredModulesAttribute{"CoreTest.Keys.IKeyedModule"});

    // Two classes implement IDuplicate, and this function registers no IMissing, so NeedsDuplicate
    // combines a requirement with two candidates and one with none.
    const char* dup = "CoreTest.Dup";
    Identifying<IDuplicate>(r, "CoreTest.Dup.IDuplicate", dup);
    Service<DuplicateA>(r, "CoreTest.Dup.DuplicateA", dup)
        .Interface<IDuplicate>()
        .Attribute(RequiredServicesAttribute{});
    Service<DuplicateB>(r, "CoreTest.Dup.DuplicateB", dup)
        .Interface<IDuplicate>()
        .Attribute(RequiredServicesAttribute{});
    Service<NeedsDuplicate>(r, "CoreTest.Dup.NeedsDuplicate", dup)
        .Attribute(RequiredServicesAttribute{"CoreTest.Dup.IDuplicate", "CoreTest.Dup.IMissing"});

    const char* policy = "CoreTest.Policy";
    Identifying<IPolicyA>(r, "CoreTest.Policy.IPolicyA", policy);
    Service<PolicyA>(r, "CoreTest.Policy.A", policy)
        .Interface<IPolicyA>()
        .Attribute(RequiredServicesAttribute{})
        .Attribute(kFailsCore);
    Service<PolicyB>(r, "CoreTest.Policy.B", policy)
        .Attribute(RequiredServicesAttribute{"CoreTest.Policy.IPolicyA"})
        .Attribute(kFailsCore);
    Service<PolicyC>(r, "CoreTest.Policy.C", policy)
        .Attribute(RequiredServicesAttribute{"CoreTest.Policy.B"});

    const char* async = "CoreTest.Async";
    // Scripting First with Act::Later leaves its callback in pendingInit, so a test decides when
    // the requirement of the synchronous Later is met.
    Service<AsyncFirst>(r, "CoreTest.Async.First", async)
        .Attribute(RequiredServicesAttribute{})
        .Attribute(kFailsCore);
    Service<AfterAsync>(r, "CoreTest.Async.Later", async)
        .Attribute(RequiredServicesAttribute{"CoreTest.Async.First"})
        .Attribute(kFailsCore);

    const char* cycle = "CoreTest.Cycle";
    Service<CycleA>(r, "CoreTest.Cycle.A", cycle)
        .Attribute(RequiredServicesAttribute{"CoreTest.Cycle.B"});
    Service<CycleB>(r, "CoreTest.Cycle.B", cycle)
        .Attribute(RequiredServicesAttribute{"CoreTest.Cycle.A"});

    const char* empty = "CoreTest.Empty";
    Service<EmptyRequired>(r, "CoreTest.Empty.EmptyRequired", empty)
        .Attribute(RequiredServicesAttribute{});
    Service<NoAttributes>(r, "CoreTest.Empty.NoAttributes", empty);

    Service<FakeStates>(r, "CoreTest.State.StateService", "CoreTest.State")
        .Interface<States::IStateService>()
        .Attribute(RequiredServicesAttribute{});

    // Not a core service, so it bypasses Service(), which would record CoreService as its base.
    r.Register<RemoteHandler>("CoreTest.Remote.Handler", "CoreTest.Remote")
        .Interface<IRemoteConfigHandler>();
}
}  // namespace

// SetUp calls this before each test, but the registry must be filled once. If RegisterAll throws,
// the flag stays unset and the next call runs it again from the top.
void RegisterTestServices() {
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}

// The loader ignores the name it is asked for and returns its own copy of the text. Resetting the
// cache afterwards keeps an earlier document from being reused. TearDown does not remove the
// loader.
void ServeDocument(std::optional<std::string> text) {
    ConfigTools::SetResourceTextLoader([text](std::string_view) { return text; });
    ConfigTools::ResetConfigCache();
}

void StartUpCore() {
    Startup::AfterAssembliesLoaded();
    Startup::BeforeFirstSceneLoad();
    Startup::AfterFirstSceneLoad();
}

// Names must match exactly: "CoreTest" does not cover "CoreTest.Keys", and an empty set rejects
// every type. The predicate owns the set, so it can outlive the caller's.
std::function<bool(const rt::TypeInfo&)> Modules(std::set<std::string> modules) {
    return [modules = std::move(modules)](const rt::TypeInfo& t) {
        return modules.count(t.module) > 0;
    };
}

// The text "{}" comes back with throwExceptions set to "false". A diagnostics block in the text is
// left as it is, even without a throwExceptions entry. The loaded pointer is used unchecked, so
// the text must be one that loads.
std::shared_ptr<Config> Document(const std::string& json) {
    auto doc = ConfigTools::LoadConfigFromText(json);
    if (!doc->ContainsPropertyTreeKey("diagnostics")) {
        auto diagnostics = std::make_shared<PropertyTree>();
        diagnostics->AddProperty("throwExceptions", "false");
        doc->AddPropertyTree("diagnostics", diagnostics);
    }
    return doc;
}

// The accessors capture this, so the object must outlive any use of info and should not be copied:
// a copy shares info, whose accessors still work on the first object.
TestCore::TestCore(std::vector<const rt::TypeInfo*> slotTypes, bool withConfig) {
    info->fullName = "CoreTest.TestCore";
    info->name = "TestCore";
    if (withConfig) {
        CoreProperty p;
        p.name = "Config";
        p.type = rt::TypeRegistry::Instance().Of<Config>();
        p.get = [this] { return config; };
        p.set = [this](const std::shared_ptr<rt::Reflected>& v) { config = v; };
        info->properties.push_back(p);
    }
    for (const rt::TypeInfo* t : slotTypes) {
        CoreProperty p;
        p.name = t->name;
        p.type = t;
        // Reading an unset slot gives null and also adds its key to slots. A type listed twice
        // gets two properties over one slot.
        p.get = [this, t] { return slots[t]; };
        p.set = [this, t](const std::shared_ptr<rt::Reflected>& v) { slots[t] = v; };
        info->properties.push_back(p);
    }
}

void ServicesTest::SetUp() {
    RegisterTestServices();
    S().Reset();
    // These are class statics outside the script, so Reset() does not touch them.
    RemoteHandler::ready = nullptr;
    RemoteHandler::initializeCalls = RemoteHandler::deinitializeCalls = 0;
    auto diagnostics = std::make_shared<PropertyTree>();
    diagnostics->AddProperty("throwExceptions", "false");
    Exceptions::Initialize(diagnostics);
}

// A test may have switched the gate to throwing, so it goes back to logging for whatever runs
// next. Clearing ready releases what the callback captured; the script keeps its contents until
// the next SetUp.
void ServicesTest::TearDown() {
    auto diagnostics = std::make_shared<PropertyTree>();
    diagnostics->AddProperty("throwExceptions", "false");
    Exceptions::Initialize(diagnostics);
    RemoteHandler::ready = nullptr;
}

}  // namespace coretest
