/*
 * Runs the input and activity services in a headless world, first through the whole start-up
 * sequence and then with the activity service alone beside scripted neighbours. The fakes do not
 * answer by themselves: the machine only records requests until a test calls Activate, and the
 * window keeps its callbacks until Complete or Cancel. A test can therefore stop between two steps
 * and check what has happened so far. The neighbours are placed in the static Core before the
 * activity service is initialised, and TearDown takes them out again so that the next test starts
 * without them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ServicesTestSupport.h"
#include "TestSupport.h"
#include "engine/core/Debug.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/platform/AppPlatform.h"
#include "engine/ui/EventSystem.h"
#include "sdk/core/Activity/ActivityService.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Input/InputService.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Services/Startup.h"

namespace coretest {
namespace {

using namespace Quorvane;

class InputActivityTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        engine::ApplicationSettings settings;
        settings.dataFolder = WK_DATA_DIR;
        settings.userDataFolder = std::filesystem::path(::testing::TempDir()) / "activity-user";
        engine::AppPlatform::Setup(settings);
        // Core keeps static state, so it is reset here before each test; the filter limits
        // discovery to the module named Core.
        CoreInitializerOptions options;
        options.discoveryFilter = Modules({"Core"});
        Core::ResetStaticState(options);
        ConfigTools::ResetConfigCache();
    }
    // Neighbours are cleared before the reset, because they live in static slots that would
    // otherwise carry a fake over into the next test.
    void TearDown() override {
        Core::SetStates(nullptr);
        Core::SetUI(nullptr);
        Core::SetPlugins(nullptr);
        Core::ResetStaticState();
        // The loader goes before the cache: a cache emptied while the loader was still set could
        // be filled again from this test's document.
        ConfigTools::SetResourceTextLoader({});
        ConfigTools::ResetConfigCache();
        ServicesTest::TearDown();
    }
    // Runs the three start-up phases by hand, in this order. A given document answers every
    // resource request, since the loader ignores the name it is asked for.
    static void StartUp(std::optional<std::string> document = std::nullopt) {
        if (document) {
            ConfigTools::SetResourceTextLoader([document](std::string_view) { return document; });
            // Without this, settings cached earlier would hide the new loader's text.
            ConfigTools::ResetConfigCache();
        }
        Startup::AfterAssembliesLoaded();
        Startup::BeforeFirstSceneLoad();
        Startup::AfterFirstSceneLoad();
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so it outlives
    // the Core reset.
    engine::HeadlessWorld world;
};

TEST_F(InputActivityTest, TheCoreStartsBothServicesAndTheInputServiceKeepsAnEventSystem) {
    StartUp();
    ASSERT_TRUE(Core::IsInitialized());
    // The cast is needed to reach EventSystem(), and it also proves that this concrete service was
    // started.
    auto input = std::dynamic_pointer_cast<Input::InputService>(Core::Input());
    ASSERT_NE(input, nullptr);
    engine::EventSystem* system = input->EventSystem();
    ASSERT_NE(system, nullptr);
    engine::Object& object = system->GetObject();
    EXPECT_EQ(object.Name(), "Event System");
    EXPECT_TRUE(object.GetScene()->IsDontDestroyOnLoad());
    EXPECT_NE(object.GetComponent<engine::StandaloneInputModule>(), nullptr);
    EXPECT_EQ(engine::EventSystem::Current(), system);

    auto activity = Core::Activity();
    ASSERT_NE(activity, nullptr);
    // Lookup by concrete type and the accessor must lead to the same instance.
    EXPECT_EQ(Core::GetService<ActivityService>(), activity);
    // With neither a state machine nor a window: both complete at once.
    engine::LogCapture log;
    std::vector<std::string> results;
    activity->Enter([&](bool ok) { results.push_back(ok ? "enter ok" : "enter failed"); });
    EXPECT_TRUE(activity->IsEntered());
    activity->Exit([&](bool ok) { results.push_back(ok ? "exit ok" : "exit failed"); });
    EXPECT_FALSE(activity->IsEntered());
    EXPECT_EQ(results, (std::vector<std::string>{"enter ok", "exit ok"}));
    EXPECT_TRUE(log.Contains("Activity cannot show ActivityWindow. Reporting successful show anyways."));
    EXPECT_TRUE(log.Contains("Activity cannot hide ActivityWindow. Reporting successful hide anyways."));

    Core::Deinitialize();
    // The lookup follows one world step, so the test allows the object's removal to wait for that
    // step.
    world.Step();
    EXPECT_EQ(world.GetWorld().Find("Event System"), nullptr);
    EXPECT_EQ(Core::Input(), nullptr);
}

TEST_F(InputActivityTest, WithoutCreateEventSystemTheInputServiceMakesNothing) {
    // This text stands in for the configuration, so it carries start-up settings beside the one
    // flag under test.
    StartUp(std::string(R"({
        "servicesFacade": {"initializeCoreAutomatically": true,
            "servicesConfig": {"componentHostServiceType": "Quorvane.Engine.ComponentHostService"}},
        "diagnostics": {"throwExceptions": false},
        "inputConfig": {"createEventSystem": false}})"));
    ASSERT_TRUE(Core::IsInitialized());
    auto input = std::dynamic_pointer_cast<Input::InputService>(Core::Input());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->EventSystem(), nullptr);
    EXPECT_EQ(world.GetWorld().Find("Event System"), nullptr);
}

// ---- the activity on its own, with scripted neighbours ----------------------------

struct FakeState : States::IState {
    // Never raises its exit event itself; FakeMachine::Activate does that for the state being
    // left.
    explicit FakeState(std::string n) : name(std::move(n)) {}
    std::string Name() const override { return name; }
    rt::Event<>& Exited() override { return exited; }
    std::string name;
    rt::Event<> exited;
};

// Records requests to enter or leave a state without carrying them out, so a test decides when the
// change follows, or whether it does.
class FakeMachine : public AsyncCoreService,
                    public virtual States::IStateService,
                    public States::IActivityStateMachine {
public:
    // Raises neither start event. A test that needs a late start sets started and raises
    // startSucceeded itself.
    void StartUp() override {}
    void ShutDown(std::function<void()> done) override { done(); }
    void RequestBack() override {}
    rt::Event<>& StartSucceeded() override { return startSucceeded; }
    rt::Event<>& StartFailed() override { return startFailed; }
    rt::Event<StatePtr, StatePtr>& ActiveStateChanged() override { return changed; }
    bool IsStarted() const override { return started; }
    bool IsShuttingDown() const override { return shuttingDown; }
    bool IsSwitchingState() const override { return switching; }
    void EnterState(const std::string& name) override { calls.push_back("enter " + name); }
    void ExitState(const StatePtr& state) override { calls.push_back("exit " + state->Name()); }

    // The machine makes a state active.
    void Activate(const StatePtr& next) {
        // The exit event is raised while the old state is still active, and listeners of the
        // change event already find the new one. On the first activation there is no old state, so
        // they get a null first argument.
        StatePtr previous = active;
        if (previous) previous->Exited().Raise();
        active = next;
        changed.Raise(previous, next);
    }

    // Started by default, so that only tests about the start-up wait have to deal with it.
    bool started = true, shuttingDown = false, switching = false;
    StatePtr active;
    std::vector<std::string> calls;
    rt::Event<> startSucceeded, startFailed;
    rt::Event<StatePtr, StatePtr> changed;

protected:
    void InitializeService(InitializeCallback done) override { done(true); }
    void DeinitializeService(DeinitializeCallback done) override { done(); }
};

// Holds one pending request. A further Show or Hide replaces both callbacks, so finish one request
// before triggering the next if its result matters.
struct FakeWindow : UI::IActivityWindow {
    bool CanBeShown() const override { return true; }
    void Show(bool t, std::function<void()> ok, std::function<void()> cancel) override {
        // The flag goes into the recorded text: Show(false) leaves "show", Show(true) leaves "show
        // animated".
        calls.push_back(t ? "show animated" : "show");
        pendingOk = std::move(ok);
        pendingCancel = std::move(cancel);
    }
    void Hide(bool t, std::function<void()> ok, std::function<void()> cancel) override {
        calls.push_back(t ? "hide animated" : "hide");
        pendingOk = std::move(ok);
        pendingCancel = std::move(cancel);
    }
    // The slot is emptied before the call, so a callback that asks for another Show or Hide can
    // store new callbacks without losing them. A second Complete with no new request would call an
    // empty std::function, which throws.
    void Complete() { std::exchange(pendingOk, {})(); }
    void Cancel() { std::exchange(pendingCancel, {})(); }
    std::vector<std::string> calls;
    std::function<void()> pendingOk, pendingCancel;
};

// Returns the same window each time, so a test can read its calls and finish its requests through
// the public member.
class FakeUI : public AsyncCoreService,
               public virtual UI::IUIService,
               public UI::IActivityWindowProvider {
public:
    std::shared_ptr<IBackRequestHandler> FocusedWindow() override { return nullptr; }
    std::shared_ptr<UI::IActivityWindow> GetActivityWindow() override { return window; }
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();

protected:
    void InitializeService(InitializeCallback done) override { done(true); }
    void DeinitializeService(DeinitializeCallback done) override { done(); }
};

struct FakeTouches : Plugins::ISystemTouchEvents {
    rt::Event<>& DisableAllTouches() override { return disable; }
    rt::Event<>& EnableAllTouches() override { return enable; }
    rt::Event<> disable, enable;
};

// Supplies touch events only; tracking and config are null.
class FakePlugins : public CoreService,
                    public virtual Plugins::IPluginsService,
                    public Plugins::IPluginsSystem {
public:
    rt::Event<>& Initialized() override { return initialized; }
    std::shared_ptr<Plugins::ITracking> Tracking() override { return nullptr; }
    std::shared_ptr<Plugins::IConfig> Config() override { return nullptr; }
    std::shared_ptr<Plugins::ISystemTouchEvents> System() override { return touches; }
    rt::Event<> initialized;
    std::shared_ptr<FakeTouches> touches = std::make_shared<FakeTouches>();

protected:
    bool InitializeService() override { return true; }
    void DeinitializeService() override {}
};

class ActivityServiceTest : public InputActivityTest {
protected:
    // Tests set their fakes on Core first, so that they are in place when the service initialises.
    // A failed ASSERT here leaves this helper, not the calling test.
    void Start() {
        activity = std::make_shared<ActivityService>();
        activity->Initialize();
        ASSERT_TRUE(activity->IsInitialized());
    }
    // The callback writes to the fixture's list, so the order of entries is the order of
    // completion; "enter 1" called with true becomes "enter 1 ok".
    IActivityService::Callback Record(const std::string& name) {
        return [this, name](bool ok) { results.push_back(name + (ok ? " ok" : " failed")); };
    }

    std::shared_ptr<ActivityService> activity;
    std::vector<std::string> results;
};

// The count goes 1, 2, 1, 0. The activity stays entered until it reaches 0, so the first exit
// neither leaves nor reports.
TEST_F(ActivityServiceTest, NestedEntersEndWithTheLastExit) {
    Start();
    activity->Enter(Record("enter 1"));
    activity->Enter(Record("enter 2"));  // nested, after the first finished: at once
    EXPECT_EQ(activity->EnteredCount(), 2);
    activity->Exit(Record("exit 1"));
    EXPECT_TRUE(activity->IsEntered());
    EXPECT_EQ(results, (std::vector<std::string>{"enter 1 ok", "enter 2 ok"}));
    activity->Exit(Record("exit 2"));
    EXPECT_FALSE(activity->IsEntered());
    // The held callback is called with the last exit's.
    EXPECT_EQ(results, (std::vector<std::string>{"enter 1 ok", "enter 2 ok", "exit 1 ok",
                                                 "exit 2 ok"}));
}

TEST_F(ActivityServiceTest, AnExitWithoutAnEnterFailsInBothDiagnosticsModes) {
    Start();
    {
        sdktest::ExceptionsMode throwing(true);
        EXPECT_THROW(activity->Exit(Record("exit")), rt::InvalidOperationException);
    }
    engine::LogCapture log;
    activity->Exit(Record("exit"));  // logged only, and still a failure
    // Two entries, because the call that threw had also reported failure to its callback.
    EXPECT_EQ(results, (std::vector<std::string>{"exit failed", "exit failed"}));
    EXPECT_TRUE(log.Contains("Trying to exit Activity when it was not entered"));
    EXPECT_FALSE(log.Contains("Semaphore exception"));
    EXPECT_FALSE(activity->IsEntered());
    // The counter is sound afterwards.
    activity->Enter(Record("enter"));
    activity->Exit(Record("exit"));
    EXPECT_EQ(results.back(), "exit ok");
}

// Follows one full cycle: wait for the machine, request the state, show the window once the state
// is active, report; then hide, request the state's exit, report.
TEST_F(ActivityServiceTest, EntersTheStateOnceTheMachineStartsAndShowsAndHidesTheWindow) {
    auto machine = std::make_shared<FakeMachine>();
    auto ui = std::make_shared<FakeUI>();
    machine->started = false;
    Core::SetStates(machine);
    Core::SetUI(ui);
    Start();

    engine::LogCapture log;
    activity->Enter(false, Record("enter"));
    EXPECT_TRUE(log.Contains("Activity awaiting for state machine startup."));
    EXPECT_TRUE(machine->calls.empty());
    machine->started = true;
    // The flag is set before the event, so a listener that asks IsStarted gets a matching answer.
    machine->startSucceeded.Raise();
    EXPECT_EQ(machine->calls, std::vector<std::string>{"enter activity"});
    auto state = std::make_shared<FakeState>("activity");
    machine->Activate(state);
    EXPECT_EQ(ui->window->calls, std::vector<std::string>{"show"});
    EXPECT_TRUE(results.empty());  // until the window is shown
    ui->window->Complete();
    EXPECT_EQ(results, std::vector<std::string>{"enter ok"});

    activity->Exit(Record("exit"));
    EXPECT_EQ(ui->window->calls, (std::vector<std::string>{"show", "hide animated"}));
    ui->window->Complete();
    // The exit is reported although the fake machine only recorded the request and raised no state
    // change.
    EXPECT_EQ(machine->calls, (std::vector<std::string>{"enter activity", "exit activity"}));
    EXPECT_EQ(results, (std::vector<std::string>{"enter ok", "exit ok"}));
}

// The exit cancels the waiting enter: the enter reports failure, while the exit itself succeeds.
TEST_F(ActivityServiceTest, AnExitDuringTheStartUpWaitFailsTheEnterAndCompletesTheExit) {
    auto machine = std::make_shared<FakeMachine>();
    machine->started = false;
    Core::SetStates(machine);
    Start();
    activity->Enter(Record("enter"));
    engine::LogCapture log;
    activity->Exit(Record("exit"));
    EXPECT_TRUE(log.Contains("Exit Activity during state during state machine startup wait"));
    EXPECT_EQ(results, (std::vector<std::string>{"enter failed", "exit ok"}));
    // A later start enters nothing.
    machine->started = true;
    machine->startSucceeded.Raise();
    EXPECT_TRUE(machine->calls.empty());
}

TEST_F(ActivityServiceTest, ACancelledShowFailsTheEnterAndAnUnrequestedStateIsOnlyWarnedAbout) {
    auto machine = std::make_shared<FakeMachine>();
    auto ui = std::make_shared<FakeUI>();
    Core::SetStates(machine);
    Core::SetUI(ui);
    Start();
    engine::LogCapture log;
    machine->Activate(std::make_shared<FakeState>("activity"));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "Activity State became active without use of Core.Activity service."));
    EXPECT_TRUE(ui->window->calls.empty());

    // Leaving for another state makes the next activation of "activity" a real change, this time
    // with an Enter behind it.
    machine->Activate(std::make_shared<FakeState>("menu"));
    activity->Enter(Record("enter"));
    machine->Activate(std::make_shared<FakeState>("activity"));
    ui->window->Cancel();
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "Something is interfering with ActivityWindow while Activity is using "
                             "it. This should never happen!"));
    EXPECT_EQ(results, std::vector<std::string>{"enter failed"});
}

// Nobody calls Enter or Exit here; the two plugin events alone drive the service, until
// Deinitialize ends the subscription.
TEST_F(ActivityServiceTest, TheNativeTouchBlockEntersAndLeavesTheActivity) {
    auto plugins = std::make_shared<FakePlugins>();
    Core::SetPlugins(plugins);
    Start();
    plugins->touches->disable.Raise();
    EXPECT_TRUE(activity->IsEntered());
    plugins->touches->enable.Raise();
    EXPECT_FALSE(activity->IsEntered());
    activity->Deinitialize();
    plugins->touches->disable.Raise();  // no longer listened to
    EXPECT_FALSE(activity->IsEntered());
}

}  // namespace
}  // namespace coretest
