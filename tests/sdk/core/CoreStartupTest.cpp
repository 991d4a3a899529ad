/*
 * Starts and stops the core in a headless world and checks what a game would see of it: the
 * summary field, the events, the services handed out and the log. Each case chooses which modules
 * discovery may find and which configuration document is served, then runs start-up, through the
 * fixture or by calling the Startup steps directly. Core and ConfigTools keep static state, so the
 * fixture resets both around each test, and tests that loop over cases reset them again for each
 * one. The usual order is modules first, document second, start-up last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "ServicesTestSupport.h"
#include "engine/core/Debug.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/platform/AppPlatform.h"
#include "sdk/core/Components/ComponentHostService.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Engine/Application.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/core/Services/Startup.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace coretest {
namespace {

using namespace Quorvane;

// Two libraries above the core, each registering its service in its one call.
using FirstLibraryService = Sync<80>;
using SecondLibraryService = Sync<81>;
// Each library's call appends one entry, so the length shows how often a library ran and the order
// shows which came first. Nothing empties it between tests.
std::vector<std::string> registrations;
// The attribute names no required services, so the dependency order leaves the two library
// services free and discovery order alone decides which comes first.
template <class T>
void RegisterLibraryService(const char* fullName) {
    rt::TypeRegistry::Instance()
        .Register<T>(fullName, "CoreTest.Libraries")
        .template Base<CoreService>()
        .Attribute(RequiredServicesAttribute{});
}
void RegisterFirstLibrary() {
    registrations.push_back("first");
    RegisterLibraryService<FirstLibraryService>("CoreTest.Libraries.FirstService");
}
void RegisterSecondLibrary() {
    registrations.push_back("second");
    RegisterLibraryService<SecondLibraryService>("CoreTest.Libraries.SecondService");
}

class CoreStartupTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        engine::ApplicationSettings settings;
        settings.dataFolder = WK_DATA_DIR;
        // User data goes under the test's temporary folder, so that a run does not write into the
        // data folder it reads from.
        settings.userDataFolder = std::filesystem::path(::testing::TempDir()) / "sdkservices-user";
        engine::AppPlatform::Setup(settings);
        UseModules({"Core"});
    }
    void TearDown() override {
        // The core goes first, while the world it lives in still exists. The loader and the cache
        // are both cleared, since a document already read could otherwise stay for the next test.
        Core::ResetStaticState();
        ConfigTools::SetResourceTextLoader({});
        ConfigTools::ResetConfigCache();
        ServicesTest::TearDown();
    }
    // Throws away the present core and sets a filter that lets discovery see just the named
    // modules. The cached configuration goes too, so the next start reads its document afresh.
    static void UseModules(std::set<std::string> modules) {
        CoreInitializerOptions options;
        options.discoveryFilter = Modules(std::move(modules));
        Core::ResetStaticState(options);
        ConfigTools::ResetConfigCache();
    }
    // An empty optional means that there is no document at all, which is a different case from a
    // document that cannot be parsed.
    static void Serve(std::optional<std::string> text) { ServeDocument(std::move(text)); }
    static void StartUp() { StartUpCore(); }

    // As a member it is built before SetUp and destroyed after TearDown, so the core never
    // outlives the world it puts its objects in.
    engine::HeadlessWorld world;
};

// Follows one core through a whole life: start, use, deinitialize and a second start. No text is
// served here, so the document shipped with the data is the one read.
TEST_F(CoreStartupTest, TheShippedDocumentStartsTheCoreAtStartUp) {
    std::vector<std::string> events;
    // Declared after the list its handlers write to, so the subscriptions end before that list is
    // destroyed.
    rt::SubscriptionBag bag;
    bag += Core::WillInitialize().SubscribeScoped([&] { events.push_back("will initialize"); });
    bag += Core::InitializationSucceeded().SubscribeScoped([&] { events.push_back("succeeded"); });
    bag += Core::WillDeinitialize().SubscribeScoped([&] { events.push_back("will deinitialize"); });
    bag += Core::Deinitialized().SubscribeScoped([&] { events.push_back("deinitialized"); });

    StartUp();
    EXPECT_EQ(Startup::CoreSummaryField(), "core=initialized");
    EXPECT_EQ(events, (std::vector<std::string>{"will initialize", "succeeded"}));
    EXPECT_TRUE(ConfigTools::IsConfigFileUnchanged());
    EXPECT_EQ(Engine::Application::DataPath(), engine::AppPlatform::DataPath());
    EXPECT_TRUE(Threading::ThreadUtility::IsMainThread());

    auto host = Core::HostService();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(Core::GetService<Engine::IComponentHostService>(), host);
    // Asking by the interface and asking by the concrete class must give the same instance, not
    // one host for each.
    EXPECT_EQ(Core::GetService<Engine::ComponentHostService>(), host);
    ASSERT_NE(Core::Config(), nullptr);
    EXPECT_NE(world.GetWorld().Find("ComponentHost"), nullptr);

    // The host's tick runs work handed over from other threads.
    bool ran = false;
    // The join makes sure that the work has been handed over before this handler returns, so the
    // single Step below has to be enough to run it.
    host->AddFrameTick([&] {
        std::thread([&] {
            Threading::ThreadUtility::ExecuteOnMainThread([&] { ran = true; });
        }).join();
    });
    world.Step();
    EXPECT_TRUE(ran);

    // Objects kept in the core's scene go with the core.
    engine::Scene* scene = Core::Scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->Name(), "Core");
    // Asking a second time must return the same scene, not create another.
    EXPECT_EQ(Core::Scene(), scene);
    world.GetWorld().CreateObject("kept", scene);

    events.clear();
    bool done = false;
    Core::Deinitialize([&] { done = true; });
    // No Step comes in between, so the callback must have run before Deinitialize returned.
    EXPECT_TRUE(done);
    EXPECT_EQ(events, (std::vector<std::string>{"will deinitialize", "deinitialized"}));
    EXPECT_FALSE(Core::IsInitialized());
    EXPECT_EQ(Core::GetService<Engine::IComponentHostService>(), nullptr);
    EXPECT_EQ(Core::HostService(), nullptr);
    EXPECT_EQ(Core::Config(), nullptr);
    // One frame passes before the lookups, so that objects whose destruction is put off to the end
    // of a frame count as gone as well.
    world.Step();
    EXPECT_EQ(world.GetWorld().Find("ComponentHost"), nullptr);
    EXPECT_EQ(world.GetWorld().Find("kept"), nullptr);

    // And it can be started again.
    std::optional<bool> again;
    Core::Initialize([&](bool r) { again = r; });
    // The optional tells a callback that never ran from one that reported false.
    EXPECT_EQ(again, true);
    EXPECT_NE(Core::HostService(), nullptr);
}

TEST_F(CoreStartupTest, EachLibraryRegistersOnceInOrderBeforeTheCoreDiscoversServices) {
    UseModules({"Core", "CoreTest.Libraries"});
    Serve(std::string(R"({"diagnostics":{"throwExceptions":false}})"));
    // The second library first: the order given is the discovery order.
    Startup::AfterAssembliesLoaded({&RegisterSecondLibrary, &RegisterFirstLibrary});
    // The first library has already run, so this call must add nothing: the list stays at two
    // entries instead of growing to three.
    Startup::AfterAssembliesLoaded({&RegisterFirstLibrary});  // start-up run again
    EXPECT_EQ(registrations, (std::vector<std::string>{"second", "first"}));
    // The start-up steps are called one by one in this test so that it can pass its own library
    // calls to the first of them.
    Startup::BeforeFirstSceneLoad();
    Startup::AfterFirstSceneLoad();

    ASSERT_EQ(Startup::CoreSummaryField(), "core=initialized");
    EXPECT_NE(Core::GetService<FirstLibraryService>(), nullptr);
    EXPECT_NE(Core::GetService<SecondLibraryService>(), nullptr);
    EXPECT_NE(Core::HostService(), nullptr);
    std::vector<std::string> order;
    // The core's own services are left out, as just the relative order of the two library services
    // matters. Sorting by name would put FirstService ahead, so the expected list can come only
    // from the order of registration.
    for (const auto& i : Core::Initializer()->ServiceInitializers())
        if (i->ServiceType()->module == "CoreTest.Libraries")
            order.push_back(i->ServiceType()->fullName);
    EXPECT_EQ(order, (std::vector<std::string>{"CoreTest.Libraries.SecondService",
                                               "CoreTest.Libraries.FirstService"}));
}

TEST_F(CoreStartupTest, TheStateServiceIsStartedStoppedAndTakesBackRequests) {
    UseModules({"Core", "CoreTest.State"});
    Serve(
        std::string(R"({"diagnostics":{"throwExceptions":false},"servicesFacade":{"servicesConfig":
        {"stateServiceType":"CoreTest.State.StateService"}}})"));
    // This handler writes into the same list as the service, so one comparison fixes the order of
    // all three: the service is initialized, its state start-up runs, and only then is success
    // announced.
    auto heard =
        Core::InitializationSucceeded().SubscribeScoped([] { S().events.push_back("succeeded"); });
    StartUp();
    ASSERT_NE(Core::States(), nullptr);
    EXPECT_EQ(S().events, (std::vector<std::string>{"init CoreTest.State.StateService",
                                                    "state start up", "succeeded"}));
    Core::RequestBack();
    EXPECT_EQ(S().events.back(), "state back");
    S().events.clear();
    Core::Deinitialize();
    // Stopping mirrors starting: the state is shut down before the service that holds it is
    // deinitialized.
    EXPECT_EQ(S().events,
              (std::vector<std::string>{"state shut down", "deinit CoreTest.State.StateService"}));
    EXPECT_EQ(Core::States(), nullptr);
}

TEST_F(CoreStartupTest, DocumentsDecideHowTheCoreStarts) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        const char* summary;
        // Kept apart from the summary because the two can differ: with an unknown host class the
        // core still counts as initialized but has no host.
        bool host;
        // Null skips the log check; it does not demand an empty log.
        const char* message;
    };
    // The case that is not asked to start has to stay last, because the lines after the loop go on
    // with the core it leaves switched off.
    const Case cases[] = {
        {"not valid JSON", std::string(R"({"servicesFacade": {"initializeCore)"), "core=failed",
         false, "Corrupted config file. Check config.json."},
        {"no document", std::nullopt, "core=initialized", true, "Local config not found"},
        {"changed after the build", std::string(R"({"diagnostics":{"throwExceptions":false}})"),
         "core=initialized", true, "does not match the hash it was built with"},
        {"unknown host class",
         std::string(R"({"diagnostics":{"throwExceptions":false},"servicesFacade":{"servicesConfig":
            {"componentHostServiceType":"Quorvane.Engine.NoSuchHost"}}})"),
         "core=initialized", false,
         "The reflected type Quorvane.Engine.NoSuchHost was not found in Assembly."},
        {"not asked to start",
         std::string(R"({"servicesFacade":{"initializeCoreAutomatically":false}})"), "core=off",
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseModules({"Core"});
        Serve(c.text);
        // A new capture for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        engine::LogCapture log;
        StartUp();
        EXPECT_EQ(Startup::CoreSummaryField(), c.summary);
        EXPECT_EQ(Core::HostService() != nullptr, c.host);
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
        // The game goes on either way.
        world.Step(2);
    }
    // A core not asked to start hands out nothing until it is started.
    EXPECT_EQ(Core::GetService<Engine::IComponentHostService>(), nullptr);
    // The document still says not to start automatically, but that setting holds back start-up
    // only, not an explicit call.
    Core::Initialize();
    EXPECT_EQ(Startup::CoreSummaryField(), "core=initialized");
}

TEST_F(CoreStartupTest, ACorruptDocumentLeavesTheCoreFailedButUsable) {
    Serve(std::string("{ nope"));
    int failures = 0, starts = 0;
    auto token = Core::InitializationFailed().SubscribeScoped([&] { ++failures; });
    auto willStart = Core::WillInitialize().SubscribeScoped([&] { ++starts; });
    StartUp();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(starts, 1);  // a failure is always of a start that was announced
    EXPECT_TRUE(Core::SetUpFailed());
    EXPECT_EQ(Core::GetService<Engine::IComponentHostService>(), nullptr);
    EXPECT_FALSE(Core::IsInitializing());

    std::optional<bool> result;
    Core::Initialize([&](bool r) { result = r; });
    EXPECT_EQ(result, false);
    // The same broken text fails again, and each attempt reports its own failure: one from
    // start-up, one from this call.
    EXPECT_EQ(failures, 2);

    // Once the document is sound, a new start succeeds.
    Serve(std::string(R"({"diagnostics":{"throwExceptions":false}})"));
    // The core is not reset by the test first, so a failed start must neither block a later one
    // nor hold on to the text that failed.
    Core::Initialize([&](bool r) { result = r; });
    EXPECT_EQ(result, true);
    EXPECT_EQ(Startup::CoreSummaryField(), "core=initialized");
}

TEST_F(CoreStartupTest, AFailingServiceOrACycleFailsTheCoreStart) {
    struct Case {
        std::set<std::string> modules;
        // Maps a service's full name to how it should misbehave; the cycle case leaves it empty
        // because the dependencies alone make it fail.
        std::map<std::string, Act> acts;
        const char* message;
    };
    const Case cases[] = {
        {{"CoreTest.Policy"},
         {{"CoreTest.Policy.B", Act::Throw}},
         "Core initialization failed. Service that failed to initialize is 'CoreTest.Policy.B'"},
        {{"CoreTest.Cycle"}, {}, "Cyclic dependency between services found."},
    };
    for (const Case& c : cases) {
        UseModules(c.modules);
        Serve(std::string(R"({"diagnostics":{"throwExceptions":false}})"));
        S().Reset();
        S().acts = c.acts;
        engine::LogCapture log;
        StartUp();
        EXPECT_EQ(Startup::CoreSummaryField(), "core=failed");
        // The type is checked along with the text: the message has to arrive as an error.
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.message));
        world.Step();
    }
    // The services started before the failure keep running.
    UseModules({"CoreTest.Policy"});
    S().Reset();
    S().acts["CoreTest.Policy.B"] = Act::Throw;
    StartUp();
    auto a = Core::GetService<IPolicyA>();
    ASSERT_NE(a, nullptr);
    // A was already up when B threw, so it stays reachable and initialized although the start as a
    // whole failed.
    EXPECT_TRUE(a->IsInitialized());

    engine::LogCapture log;
    bool called = false;
    Core::Deinitialize([&] { called = true; });
    // The request is refused because the core never became initialized, yet the callback still
    // runs, so a caller waiting on it is not left hanging.
    EXPECT_TRUE(called);
    EXPECT_TRUE(log.Contains("Cannot start deinitialization process until Core is initialized."));
}

}  // namespace
}  // namespace coretest
