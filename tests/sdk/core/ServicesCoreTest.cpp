/*
 * Checks how services start and stop: first single services with their state and events, then the
 * dependency sort, then whole runs of CoreInitializer. A run discovers classes, picks some by type
 * keys in a config document, orders them by dependency and starts them one after another. Registry
 * ties one initializer to chosen test modules and a JSON document and records the answer. The test
 * services share the state behind S(): acts sets how a service behaves at start, events lists the
 * calls, and pendingInit and pendingDeinit hold callbacks that a test answers by hand.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ServicesTestSupport.h"
#include "engine/core/Debug.h"
#include "engine/core/HeadlessWorld.h"
#include "sdk/core/Components/ComponentHostService.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/TopologicalSort.h"

namespace coretest {
namespace {

using namespace Quorvane;

// The registry's pointer for T, which also serves as the key into the core's slots.
template <class T>
const rt::TypeInfo* Of() {
    return rt::TypeRegistry::Instance().Of<T>();
}

// One initializer over some test modules and a document.
struct Registry {
    // The initializer is built from this object's info. Declared first, the core is destroyed
    // after it.
    TestCore core;
    std::unique_ptr<CoreInitializer> initializer;
    // Empty until the callback runs, which tells "not answered yet" apart from "answered false".
    std::optional<bool> result;
    int callbacks = 0;

    // Every type in slots gets a place in the core where a service of that type can be bound.
    Registry(std::set<std::string> modules, const std::string& json,
             std::vector<const rt::TypeInfo*> slots = {})
        : core(std::move(slots)) {
        auto doc = Document(json);
        CoreInitializerOptions options;
        options.discoveryFilter = Modules(std::move(modules));
        // Captured by value because the function outlives this constructor.
        options.loadConfig = [doc] { return doc; };
        initializer = std::make_unique<CoreInitializer>(core.info, options);
    }
    void Start() {
        // The callback captures this, so a Registry must stay where it is while a start is
        // pending. The count is kept beside the result because a second answer would simply
        // overwrite the first.
        initializer->Initialize([this](bool r) {
            result = r;
            ++callbacks;
        });
    }
    // Reads the order from the initializers, not from the services, so it also lists services that
    // have not started yet.
    std::vector<std::string> Order() const {
        std::vector<std::string> out;
        for (const auto& i : initializer->ServiceInitializers())
            out.push_back(i->ServiceType() ? i->ServiceType()->fullName : "null");
        return out;
    }
    // Lets a test prove that a start failed before any service object was made.
    bool AnyInstance() const {
        for (const auto& i : initializer->ServiceInitializers())
            if (i->ServiceInstance) return true;
        return false;
    }
};

// facadeExtra lands inside servicesFacade, after servicesConfig, so a non-empty one must begin
// with a comma. With "X" and no extra the result is
// {"servicesFacade":{"servicesConfig":{"keyedServiceType":"X"}}}.
std::string KeyedDocument(const std::string& keyedType, const std::string& facadeExtra = "") {
    return R"({"servicesFacade":{"servicesConfig":{"keyedServiceType":")" + keyedType + R"("})" +
           facadeExtra + "}}";
}

std::vector<std::string> Events(std::initializer_list<const char*> e) {
    return {e.begin(), e.end()};
}

// ---- the bases ------------------------------------------------------------------------

using ServiceBasesTest = ServicesTest;

TEST_F(ServiceBasesTest, SynchronousServiceInitializesOnceAndWarnsOnMisuse) {
    PolicyA service;
    engine::LogCapture log;
    service.Deinitialize();
    EXPECT_TRUE(log.Contains(
        engine::LogType::Warning,
        "Cannot deinitialize service of type 'CoreTest.Policy.A'. It is not initialized."));
    service.Initialize();
    service.Initialize();
    EXPECT_TRUE(service.IsInitialized());
    EXPECT_EQ(S().events, Events({"init CoreTest.Policy.A"}));
    // One warning comes from the early Deinitialize and one from the second Initialize.
    EXPECT_EQ(log.Count(engine::LogType::Warning), 2u);
    EXPECT_TRUE(log.Contains(
        "Cannot initialize service of type 'CoreTest.Policy.A'. It's already initialized."));
    service.Deinitialize();
    EXPECT_FALSE(service.IsInitialized());

    // A failing start after a clean stop: the call returns normally and only the state tells that
    // it failed.
    S().acts["CoreTest.Policy.A"] = Act::Fail;
    service.Initialize();
    EXPECT_FALSE(service.IsInitialized());
}

TEST_F(ServiceBasesTest, AsynchronousServiceTurnsItsCallbackIntoEvents) {
    AsyncFirst service;
    std::vector<std::string> seen;
    // Declared after the service and the list, so the subscriptions end before the things they
    // refer to are destroyed.
    auto bag = rt::SubscriptionBag();
    bag += service.WillInitialize().SubscribeScoped([&] { seen.push_back("will"); });
    bag += service.InitializationSucceeded().SubscribeScoped([&] { seen.push_back("succeeded"); });
    bag += service.InitializationFailed().SubscribeScoped([&] { seen.push_back("failed"); });
    bag += service.WillDeinitialize().SubscribeScoped([&] { seen.push_back("will deinit"); });
    bag += service.Deinitialized().SubscribeScoped([&] { seen.push_back("deinitialized"); });

    engine::LogCapture log;
    service.Deinitialize();  // never initialised: warns and still tells waiters
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "It is not initialized."));
    EXPECT_EQ(seen, Events({"deinitialized"}));

    seen.clear();
    // With Later the service does not answer by itself; it leaves its callback in pendingInit for
    // the test to call.
    S().acts["CoreTest.Async.First"] = Act::Later;
    service.Initialize();
    // Copied out so that the same callback can be called twice.
    auto done = S().pendingInit["CoreTest.Async.First"];
    done(false);
    done(true);  // a second answer is ignored
    EXPECT_FALSE(service.IsInitialized());
    EXPECT_EQ(seen, Events({"will", "failed"}));

    seen.clear();
    service.Initialize();
    // Looked up again, because the second start stored a callback of its own; the earlier failure
    // does not block it.
    S().pendingInit["CoreTest.Async.First"](true);
    EXPECT_TRUE(service.IsInitialized());
    service.Initialize();  // refused: no events
    service.Deinitialize();
    EXPECT_FALSE(service.IsInitialized());
    EXPECT_EQ(seen, Events({"will", "succeeded", "will deinit", "deinitialized"}));
}

TEST(TopologicalSortTest, DependenciesFirstInputOrderOtherwiseAndCyclesThrow) {
    // 1 needs 3 and 3 needs 2, so the walk from 1 goes down to 2 and emits 2, 3, 1. By the time 2
    // and 3 come up in the input they are done, and 4 follows.
    std::map<int, std::vector<int>> deps{{1, {3}}, {2, {}}, {3, {2}}, {4, {}}};
    std::function<std::vector<int>(const int&)> of = [&](const int& i) { return deps[i]; };
    std::function<std::string(const int&)> text = [](const int& i) { return std::to_string(i); };
    EXPECT_EQ(ExtensionMethods::TopologicalSort<int>({1, 2, 3, 4}, of, true, text),
              (std::vector<int>{2, 3, 1, 4}));
    // Closes the circle 1, 3, 2, 1. It is reported on 1, where the walk began and which it meets
    // again.
    deps[2] = {1};
    try {
        ExtensionMethods::TopologicalSort<int>({1, 2, 3, 4}, of, true, text);
        FAIL() << "no cycle reported";
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.Message(), "Cyclic dependency found on item '1'");
    }
    // With false the cycle is passed over: 2 finds 1 already under way and skips it, which gives
    // the same order as without the extra edge.
    EXPECT_EQ(ExtensionMethods::TopologicalSort<int>({1, 2, 3, 4}, of, false, text),
              (std::vector<int>{2, 3, 1, 4}));
}

// ---- discovery, type keys and order -------------------------------------------------------

using RegistryTest = ServicesTest;

TEST_F(RegistryTest, TheProgramsServiceTableGivesItsDependencyOrder) {
    // The component host creates its "ComponentHost" object in this world, as the last check
    // shows, so the world must exist before the start.
    engine::HeadlessWorld world;
    // Stops the walk at this service, so the state halfway through a start can be looked at.
    S().acts["CoreTest.Table.ActivityService"] = Act::Later;
    Registry run({"Core", "CoreTest.Table"},
                 R"({"servicesFacade":{"servicesConfig":{
                "assetsServiceType":"CoreTest.Table.AssetsService",
                "loggerConfiguratorServiceType":"CoreTest.Table.LoggerConfiguratorService",
                "inputServiceType":"CoreTest.Table.InputService",
                "activityModuleType":"CoreTest.Table.ActivityService"}}})",
                 {Of<Engine::IComponentHostService>(), Of<States::IStateService>()});
    run.Start();
    EXPECT_FALSE(run.result.has_value());  // the activity service answers later
    EXPECT_TRUE(run.initializer->IsInitializing());

    const std::vector<std::string> order{
        "CoreTest.Table.ApplicationMetadataService",
        "CoreTest.Table.ConsentService",
        "CoreTest.Table.AndroidFirebaseService",
        "CoreTest.Table.AndroidFirebaseRemoteConfigService",
        "CoreTest.Table.AndroidFirebaseCrashlyticsService",
        "CoreTest.Table.AssetsService",
        "CoreTest.Table.LoggerConfiguratorService",
        "Quorvane.Engine.ComponentHostService",
        "CoreTest.Table.InputService",
        "CoreTest.Table.ActivityService",
        "CoreTest.Table.AndroidAdvertisingIdService",
        "CoreTest.Table.CrossPromoService",
    };
    // The whole order is settled while the walk still waits; the two services after the activity
    // service have not started yet.
    EXPECT_EQ(run.Order(), order);
    // Indexing a missing entry would create an empty function, and calling that throws; the
    // assertion ends the test with a clear message instead.
    ASSERT_TRUE(S().pendingInit.count("CoreTest.Table.ActivityService"));
    // The answer resumes the walk, and the remaining services start inside this call.
    S().pendingInit["CoreTest.Table.ActivityService"](true);
    EXPECT_EQ(run.result, true);
    EXPECT_EQ(S().events.back(), "init CoreTest.Table.CrossPromoService");

    // The nine kinds without a class in this program are absent.
    EXPECT_EQ(run.initializer->GetService<States::IStateService>(), nullptr);
    EXPECT_EQ(run.initializer->GetService<Data::IDataService>(), nullptr);
    // The slot was declared, but with no class to fill it, it stays null.
    EXPECT_EQ(run.core.slots[Of<States::IStateService>()], nullptr);
    // The host is bound to its slot and found by interface and by class.
    auto host = run.initializer->GetService<Engine::IComponentHostService>();
    ASSERT_NE(host, nullptr);
    // Both lookups must give one object; a second instance would split the host's state.
    EXPECT_EQ(run.initializer->GetService<Engine::ComponentHostService>(), host);
    EXPECT_EQ(run.core.slots[Of<Engine::IComponentHostService>()], host);
    EXPECT_NE(world.GetWorld().Find("ComponentHost"), nullptr);
}

TEST_F(RegistryTest, TypeKeysChooseTheClass) {
    struct Case {
        const char* key;
        const char* expected;  // null: the kind is absent
        const char* message;
    };
    // An empty key falls back to the default class. The third key, OldKeyedService, also leads to
    // OtherKeyedService, and an unknown name leaves the kind absent with an error in the log.
    const Case cases[] = {
        {"", "CoreTest.Keys.DefaultKeyedService", nullptr},
        {"CoreTest.Keys.OtherKeyedService", "CoreTest.Keys.OtherKeyedService", nullptr},
        {"CoreTest.Keys.OldKeyedService", "CoreTest.Keys.OtherKeyedService", nullptr},
        {"CoreTest.Keys.Missing", nullptr,
         "The reflected type CoreTest.Keys.Missing was not found in Assembly. This might have "
         "happened because of namespace change. Please verify your 'Services Facade Config'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        engine::LogCapture log;
        Registry run({"CoreTest.Keys"}, KeyedDocument(c.key));
        run.Start();
        // Holds for the unknown name too: nothing in this module requires the service, so its
        // absence does not fail the start.
        EXPECT_EQ(run.result, true);
        if (c.expected) {
            EXPECT_EQ(run.Order(), std::vector<std::string>{c.expected});
            // Asks for the actual class of the object behind the interface, so a wrong class under
            // the right name in the order would show.
            EXPECT_EQ(rt::TypeRegistry::Instance()
                          .TypeOf(*run.initializer->GetService<IKeyed>())
                          ->fullName,
                      c.expected);
        } else {
            EXPECT_TRUE(run.Order().empty());
            EXPECT_TRUE(log.Contains(engine::LogType::Error, c.message));
        }
    }
}

TEST_F(RegistryTest, RequiredServicesMustEachBeProvidedOnce) {
    struct Case {
        std::set<std::string> modules;
        std::string document;
        std::string message;
    };
    // In the first case the key names a class that does not exist, which now matters because
    // another service requires it. The second has a missing and a doubly provided requirement at
    // once, and one message must report both.
    const Case cases[] = {
        {{"CoreTest.Keys", "CoreTest.NeedsKeyed"},
         KeyedDocument("CoreTest.Keys.Missing"),
         "Cannot Initialize Core. Services required by 'CoreTest.NeedsKeyed.NeedsKeyedService' are "
         "not set up correctly.\nMissing required services: 'CoreTest.Keys.IKeyedService'.\nCheck "
         "Service Facade Config Node, install missing services or remove redundant implementations "
         "of services."},
        {{"CoreTest.Dup"},
         "{}",
         "Cannot Initialize Core. Services required by 'CoreTest.Dup.NeedsDuplicate' are not set "
         "up "
         "correctly.\nMissing required services: 'CoreTest.Dup.IMissing'.\nRedundant "
         "implementations found of required service types:\n'CoreTest.Dup.IDuplicate': "
         "'CoreTest.Dup.DuplicateA', 'CoreTest.Dup.DuplicateB', \nCheck Service Facade Config "
         "Node, install missing services or remove redundant implementations of services."},
    };
    for (const Case& c : cases) {
        engine::LogCapture log;
        Registry run(c.modules, c.document);
        run.Start();
        EXPECT_EQ(run.result, false);
        EXPECT_FALSE(run.initializer->IsInitializing());
        // Requirements are checked before anything is created, so a bad setup leaves no instance
        // and no started service.
        EXPECT_FALSE(run.AnyInstance());
        EXPECT_TRUE(S().events.empty());
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.message)) << c.message;
    }
}

TEST_F(RegistryTest, DeclaredDependenciesShapeTheOrder) {
    // An empty RequiredServices list depends on nothing; no attribute at all
    // depends on every service chosen by a type key.
    Registry empty({"CoreTest.Keys", "CoreTest.Empty"}, KeyedDocument(""));
    empty.Start();
    // NoAttributes comes last because it waits for DefaultKeyedService, the one service picked by
    // a type key here.
    EXPECT_EQ(empty.Order(), (std::vector<std::string>{"CoreTest.Empty.EmptyRequired",
                                                       "CoreTest.Keys.DefaultKeyedService",
                                                       "CoreTest.Empty.NoAttributes"}));
    // A dependency on an obsolete contract matches by assignability.
    Registry module({"CoreTest.Keys", "CoreTest.NeedsModule"}, KeyedDocument(""));
    module.Start();
    EXPECT_EQ(module.result, true);
    EXPECT_EQ(module.Order(), (std::vector<std::string>{"CoreTest.Keys.DefaultKeyedService",
                                                        "CoreTest.NeedsModule.NeedsKeyedModule"}));
}

TEST_F(RegistryTest, ConfigurationNeverCreatesAClassThatIsNoSuchService) {
    engine::LogCapture log;
    // This class is known to the registry but does not implement the keyed interface. An unknown
    // name merely leaves the service out; a class of the wrong kind fails the start.
    Registry run({"CoreTest.Keys"}, KeyedDocument("Quorvane.PropertyTree"));
    run.Start();
    EXPECT_EQ(run.result, false);
    EXPECT_FALSE(run.AnyInstance());
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "'Quorvane.PropertyTree' is not an implementation of "
                             "'CoreTest.Keys.IKeyedService'. Invalid 'Services Facade Config'."));
    EXPECT_TRUE(
        log.Contains("Core initialization failed. Service that failed to initialize is "
                     "'Quorvane.PropertyTree'"));
}

TEST_F(RegistryTest, ACycleFailsTheStartAndCanBeRetried) {
    engine::LogCapture log;
    Registry run({"CoreTest.Cycle"}, "{}");
    run.Start();
    EXPECT_EQ(run.result, false);
    EXPECT_FALSE(run.initializer->IsInitializing());
    EXPECT_FALSE(run.AnyInstance());
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error,
                     "Core initialization failed. Cyclic dependency between services found. "
                     "Details can be found in inner exception:\n'Cyclic dependency found on "
                     "item 'CoreTest.Cycle.A - TypeCoreServiceInitializer''"));
    // Emptied so that the last check sees only what the second start writes.
    log.Clear();
    run.Start();
    // A start refused as already in progress does not call back, so a second callback shows that
    // the first failure cleared that state.
    EXPECT_EQ(run.callbacks, 2);
    EXPECT_FALSE(log.Contains("in process of initialization"));
}

TEST_F(RegistryTest, ARetryThatFailsBeforeStartingKeepsTheRunningServices) {
    // The second start discovers more services than the first: a cycle, or a
    // service whose requirement is missing.
    const std::set<std::string> laterModules[] = {{"CoreTest.Cycle"}, {"CoreTest.NeedsKeyed"}};
    for (const auto& later : laterModules) {
        SCOPED_TRACE(*later.begin());
        // The service state is shared, so the events and acts of the previous round must go.
        S().Reset();
        // A starts, then B throws: the core has failed, yet A is left running. This is the state
        // the retry must preserve.
        S().acts["CoreTest.Policy.B"] = Act::Throw;
        // The filter holds the same set through the shared pointer, so inserting modules later
        // widens what the next start discovers. Registry takes a fixed set, so the initializer is
        // wired by hand here.
        auto modules =
            std::make_shared<std::set<std::string>>(std::set<std::string>{"CoreTest.Policy"});
        TestCore core({});
        auto doc = Document("{}");
        CoreInitializerOptions options;
        options.discoveryFilter = [modules](const rt::TypeInfo& t) {
            return modules->count(t.module) > 0;
        };
        options.loadConfig = [doc] { return doc; };
        CoreInitializer initializer(core.info, options);
        std::optional<bool> result;
        initializer.Initialize([&](bool r) { result = r; });
        EXPECT_EQ(result, false);
        auto a = initializer.GetService<IPolicyA>();
        ASSERT_NE(a, nullptr);

        modules->insert(later.begin(), later.end());
        // Cleared so that the false below must come from the second start and not be left over
        // from the first.
        result.reset();
        initializer.Initialize([&](bool r) { result = r; });
        EXPECT_EQ(result, false);
        // The same object, still initialized: the failed retry neither replaced A nor stopped it.
        EXPECT_EQ(initializer.GetService<IPolicyA>(), a);
        EXPECT_TRUE(a->IsInitialized());
    }
}

// ---- failures, async services and the life cycle ----------------------------------------

TEST_F(RegistryTest, FailurePolicyDecidesWhetherTheCoreFails) {
    struct Case {
        const char* name;
        std::map<std::string, Act> acts;
        std::string facadeExtra;
        bool result;
        std::vector<std::string> events;
    };
    // A thrown failure stops the walk, so C is absent from the events of "B throws". Listing B as
    // ignored lets the walk go on. C's failure is tolerated without any such entry in the
    // document.
    const Case cases[] = {
        {"all succeed",
         {},
         "",
         true,
         {"init CoreTest.Policy.A", "init CoreTest.Policy.B", "init CoreTest.Policy.C"}},
        {"B throws",
         {{"CoreTest.Policy.B", Act::Throw}},
         "",
         false,
         {"init CoreTest.Policy.A", "init CoreTest.Policy.B"}},
        {"B fails but is ignored",
         {{"CoreTest.Policy.B", Act::Fail}},
         R"(,"ignoredInitializationFailureTypes":["CoreTest.Policy.B"])",
         true,
         {"init CoreTest.Policy.A", "init CoreTest.Policy.B", "init CoreTest.Policy.C"}},
        {"C may fail",
         {{"CoreTest.Policy.C", Act::Fail}},
         "",
         true,
         {"init CoreTest.Policy.A", "init CoreTest.Policy.B", "init CoreTest.Policy.C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset comes before the acts are set, or it would wipe them.
        S().Reset();
        S().acts = c.acts;
        engine::LogCapture log;
        Registry run(
            {"CoreTest.Policy"},
            R"({"servicesFacade":{"initializeCoreAutomatically":true)" + c.facadeExtra + "}}");
        run.Start();
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.initializer->IsInitialized(), c.result);
        // A service that throws or fails still appears, because its event is recorded before the
        // outcome.
        EXPECT_EQ(S().events, c.events);
        // Services started before a failure keep running.
        auto a = run.initializer->GetService<PolicyA>();
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->IsInitialized());
        if (!c.result) {
            // The only failing case is the one that throws, so an exception message can be
            // expected whenever the result is false.
            EXPECT_TRUE(log.Contains("Exception while initializing service"));
            EXPECT_TRUE(
                log.Contains("Core initialization failed. Service that failed to initialize is "
                             "'CoreTest.Policy.B'"));
        }
    }
}

TEST_F(RegistryTest, ARetryAfterAFailureKeepsTheServicesThatRun) {
    S().acts["CoreTest.Policy.B"] = Act::Throw;
    Registry run({"CoreTest.Policy"}, "{}");
    run.Start();
    ASSERT_EQ(run.result, false);
    auto a = run.initializer->GetService<PolicyA>();
    // With no acts left, B succeeds on the second start.
    S().acts.clear();
    run.Start();
    EXPECT_EQ(run.result, true);
    EXPECT_EQ(run.initializer->GetService<PolicyA>(), a);
    // B appears twice, once for the throw and once for the retry. A appears once, because a
    // running service is not started again.
    EXPECT_EQ(S().events, Events({"init CoreTest.Policy.A", "init CoreTest.Policy.B",
                                  "init CoreTest.Policy.B", "init CoreTest.Policy.C"}));
}

TEST_F(RegistryTest, LookupByInterfaceBaseOrClassAndReverseDeinitialization) {
    Registry run({"CoreTest.Policy"}, "{}");
    // Before the first start there is nothing to find, and the lookup gives null.
    EXPECT_EQ(run.initializer->GetService<PolicyA>(), nullptr);
    engine::LogCapture log;
    int called = 0;
    run.initializer->Deinitialize([&] { ++called; });
    // The refused call still runs its callback, so a caller waiting for the shutdown is not left
    // hanging.
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "Cannot start deinitialization process until Core is initialized."));

    run.Start();
    auto a = run.initializer->GetService<PolicyA>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(run.initializer->GetService<IPolicyA>(), a);
    // The common base matches more than one service here; A comes back, which is also the first to
    // start.
    EXPECT_EQ(std::dynamic_pointer_cast<PolicyA>(run.initializer->GetService<CoreService>()), a);
    EXPECT_EQ(run.initializer->GetService<IKeyed>(), nullptr);

    S().events.clear();
    run.initializer->Deinitialize([&] { ++called; });
    EXPECT_EQ(called, 2);
    // The reverse of the start order A, B, C, so a service stops before those it may depend on.
    EXPECT_EQ(S().events, Events({"deinit CoreTest.Policy.C", "deinit CoreTest.Policy.B",
                                  "deinit CoreTest.Policy.A"}));
    EXPECT_FALSE(run.initializer->IsInitialized());
    EXPECT_EQ(run.initializer->GetService<PolicyA>(), nullptr);
    // The config in the core is dropped together with the services.
    EXPECT_EQ(run.core.config, nullptr);

    // A new start begins from scratch with new instances.
    run.Start();
    EXPECT_EQ(run.result, true);
    auto again = run.initializer->GetService<PolicyA>();
    ASSERT_NE(again, nullptr);
    // The variable a still owns the old object, so the new one cannot have the same address and
    // the comparison means something.
    EXPECT_NE(again, a);
}

TEST_F(RegistryTest, AsynchronousServicesHoldTheWalkUntilTheyAnswer) {
    S().acts["CoreTest.Async.First"] = Act::Later;
    // Makes the service hold back its shutdown answer as well, until the test calls it from
    // pendingDeinit.
    S().deinitLater.insert("CoreTest.Async.First");
    engine::LogCapture log;
    Registry run({"CoreTest.Async"}, "{}");
    run.Start();
    EXPECT_EQ(S().events, Events({"init CoreTest.Async.First"}));
    EXPECT_TRUE(log.Contains("Will initialize service asynchronously: First"));

    int secondCallback = 0;
    // Refused while the first start is waiting. This callback is dropped, not queued, as the count
    // of 0 after completion shows.
    run.initializer->Initialize([&](bool) { ++secondCallback; });
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "Core is in process of initialization. Cannot Initialize it again"));

    S().pendingInit["CoreTest.Async.First"](true);
    EXPECT_EQ(run.result, true);
    EXPECT_EQ(S().events.back(), "init CoreTest.Async.Later");
    EXPECT_EQ(secondCallback, 0);
    // The callback is optional.
    run.initializer->Initialize();
    EXPECT_TRUE(log.Contains(
        engine::LogType::Warning,
        "Core is already initialized. Cannot initialize it again until it's deinitialized."));

    bool down = false;
    run.initializer->Deinitialize([&] { down = true; });
    EXPECT_FALSE(down);  // waits for the asynchronous service
    EXPECT_TRUE(run.initializer->IsDeinitializing());
    // Later has already stopped, being the first in reverse order, and only First is outstanding;
    // its answer completes the shutdown.
    S().pendingDeinit["CoreTest.Async.First"]();
    EXPECT_TRUE(down);
    EXPECT_EQ(S().events, Events({"init CoreTest.Async.First", "init CoreTest.Async.Later",
                                  "deinit CoreTest.Async.Later", "deinit CoreTest.Async.First"}));

    // An asynchronous failure fails the core before the next service.
    S().Reset();
    S().acts["CoreTest.Async.First"] = Act::Fail;
    // The same initializer starts again after a full shutdown, and its answer replaces the earlier
    // true.
    run.Start();
    EXPECT_EQ(run.result, false);
    EXPECT_EQ(S().events, Events({"init CoreTest.Async.First"}));
}

TEST_F(RegistryTest, RemoteConfigHandlerGatesTheStartWhenAsked) {
    const rt::TypeInfo* handlerType = Of<IRemoteConfigHandler>();
    // Left open on purpose: each use adds the type name and the closing quote and braces.
    const std::string wait =
        R"({"servicesFacade":{"waitForRemoteConfig":true,"remoteConfigHandlerTypeName":")";
    {
        // A handler that cannot be made would never call back: start at once.
        engine::LogCapture log;
        Registry run({"CoreTest.Policy"}, wait + R"(CoreTest.Remote.Missing"}})", {handlerType});
        run.Start();
        EXPECT_EQ(run.result, true);
        EXPECT_TRUE(
            log.Contains(engine::LogType::Warning,
                         "Remote config handler 'CoreTest.Remote.Missing' is not available"));
    }
    {
        S().events.clear();
        Registry run({"CoreTest.Policy"}, wait + R"(CoreTest.Remote.Handler"}})", {handlerType});
        run.Start();
        // Only the handler has run. No service starts, and no result comes, until it reports
        // ready.
        EXPECT_EQ(S().events, Events({"handler initialize"}));
        EXPECT_FALSE(run.result.has_value());
        ASSERT_TRUE(RemoteHandler::ready);
        // The handler is bound to its slot before the services start, so it can already be reached
        // through the core.
        EXPECT_NE(run.core.slots[handlerType], nullptr);
        // Copied so that it can be called twice, whatever happens to the static one during the
        // first call.
        auto ready = RemoteHandler::ready;
        ready();
        ready();  // a second call starts nothing
        EXPECT_EQ(run.result, true);
        EXPECT_EQ(run.callbacks, 1);
        S().events.clear();
        run.initializer->Deinitialize();
        // The handler was started before the services and is stopped after them, and its slot is
        // emptied.
        EXPECT_EQ(S().events.back(), "handler deinitialize");
        EXPECT_EQ(run.core.slots[handlerType], nullptr);
    }
    {
        S().events.clear();
        Registry run(
            {"CoreTest.Policy"},
            R"({"servicesFacade":{"remoteConfigHandlerTypeName":"CoreTest.Remote.Handler"}})",
            {handlerType});
        run.Start();
        EXPECT_EQ(run.result, true);
        // Without waitForRemoteConfig the handler still goes first, but the services follow at
        // once.
        EXPECT_EQ(S().events.front(), "handler initialize");
        EXPECT_FALSE(RemoteHandler::ready);  // not waited for
    }
}

TEST_F(RegistryTest, TheCoreClassMustHoldAConfigProperty) {
    // A null type is refused in the constructor by an exception, with no ExceptionsMode needed.
    EXPECT_THROW(CoreInitializer(nullptr), rt::ArgumentNullException);
    // The false builds a core class without the Config property.
    TestCore core({}, false);
    // The constructor accepts such a class; the lack is found only by Initialize, which logs it
    // and answers false.
    CoreInitializer initializer(core.info);
    engine::LogCapture log;
    std::optional<bool> result;
    initializer.Initialize([&](bool r) { result = r; });
    EXPECT_EQ(result, false);
    // The failed start must not leave the initializer marked as busy, or a later one would be
    // refused.
    EXPECT_FALSE(initializer.IsInitializing());
    EXPECT_TRUE(
        log.Contains("Type 'CoreTest.TestCore' does not contain public static Config property "
                     "and as such is not fit to be treated as 'Core' class."));
}

}  // namespace
}  // namespace coretest
