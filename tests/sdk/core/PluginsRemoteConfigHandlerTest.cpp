/*
 * Checks how a remote patch reaches the core's configuration through a plug-ins service. Each test
 * serves a document naming FakePlugins as that service, sets the fake's static fields, then starts
 * the core; the handler asks the fake for a parameter and applies the JSON it gets. StateKey reads
 * the outcome: "a" is the served value, anything else came from a patch. SetUp resets the static
 * fields, so a test has to set them after it and before StartUp.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <unistd.h>

#include "ServicesTestSupport.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/platform/AppPlatform.h"
#include "engine/prefs/Prefs.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Configuration/PluginsRemoteConfigHandler.h"
#include "sdk/core/Engine/Application.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/core/Services/Startup.h"

namespace handlertest {
namespace {

using namespace Quorvane;

// The plug-ins' remote configuration, serving one parameter.
class FakeRemoteConfig : public Plugins::IConfig {
public:
    std::string name, value;
    // Counts lookups whether or not they match, so a test can tell "never asked" from "asked and
    // got the fallback".
    int asked = 0;
    rt::Event<> downloaded;
    bool IsConfigDownloaded() const override { return true; }
    void Initialize() override {}
    void Deinitialize() override {}
    rt::Event<>& NewConfigDownloaded() override { return downloaded; }
    bool IsInReview() const override { return false; }
    std::string GetParameter(const std::string& n, const std::string& fallback) override {
        ++asked;
        return n == name ? value : fallback;
    }
};

// Ready at once, or only when the test says so.
class FakePlugins : public CoreService, public virtual Plugins::IPluginsService {
public:
    // Static because the core creates the service from its registered type name, which leaves a
    // test no constructor to pass these through.
    static inline std::shared_ptr<FakeRemoteConfig> remote;
    static inline bool readyLater = false;
    // Not owning: set when the service initializes and cleared when it deinitializes, so it is
    // valid only between the two.
    static inline FakePlugins* instance = nullptr;
    rt::Event<> initialized;
    bool ready = false;
    rt::Event<>& Initialized() override { return initialized; }
    std::shared_ptr<Plugins::ITracking> Tracking() override { return nullptr; }
    std::shared_ptr<Plugins::IConfig> Config() override { return remote; }
    bool IsInitialized() const override { return ready && CoreService::IsInitialized(); }
    void BecomeReady() {
        // Set before the event is raised, so a listener that checks IsInitialized from its
        // callback already sees true.
        ready = true;
        initialized.Raise();
    }

protected:
    bool InitializeService() override {
        instance = this;
        // Initialization succeeds either way. With readyLater the core can finish starting while
        // IsInitialized still returns false, which is the state the waiting test needs.
        ready = !readyLater;
        return true;
    }
    void DeinitializeService() override { instance = nullptr; }
};

class PluginsRemoteConfigHandlerTest : public coretest::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The type registry outlives a single test while SetUp runs for each one, so the flag
        // keeps the fake from being registered twice.
        static bool registered = false;
        if (!registered) {
            registered = true;
            rt::TypeRegistry::Instance()
                .Register<FakePlugins>("CoreTest.Plugins.FakePlugins", "CoreTest.Plugins")
                .Base<CoreService>()
                .Interface<Plugins::IPluginsService>()
                .Attribute(RequiredServicesAttribute{});
        }
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("sdkhandler-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        engine::ApplicationSettings settings;
        settings.dataFolder = WK_DATA_DIR;
        settings.userDataFolder = folder_;
        engine::AppPlatform::Setup(settings);
        // Clears the patch records in the preferences, so a patch from an earlier test cannot
        // influence this start.
        engine::Prefs::SetString(ConfigTools::PatchedConfigHashPrefsKey, "");
        engine::Prefs::SetString(ConfigTools::LastPatchIdPrefsKey, "");
        CoreInitializerOptions options;
        options.discoveryFilter = coretest::Modules({"Core", "CoreTest.Plugins"});
        Core::ResetStaticState(options);
        // A new object for each test brings the lookup count back to zero and drops the old name,
        // value and listeners.
        FakePlugins::remote = std::make_shared<FakeRemoteConfig>();
        FakePlugins::readyLater = false;
    }
    void TearDown() override {
        // The core goes down first, while the loader, the cached configuration and the folder it
        // may still use are in place.
        Core::ResetStaticState();
        ConfigTools::SetResourceTextLoader({});
        ConfigTools::ResetConfigCache();
        engine::Prefs::SetString(ConfigTools::PatchedConfigHashPrefsKey, "");
        engine::Prefs::SetString(ConfigTools::LastPatchIdPrefsKey, "");
        std::filesystem::remove_all(folder_);
        ServicesTest::TearDown();
    }
    static void Serve(const std::string& handlerNode) {
        // The node is pasted straight after the servicesFacade member, so it must be empty or
        // begin with a comma.
        std::string text =
            R"({"diagnostics":{"throwExceptions":false},"activityConfig":{"activityStateKey":"a"},)"
            R"("servicesFacade":{"servicesConfig":{"pluginsServiceType":"CoreTest.Plugins.FakePlugins"}})" +
            handlerNode + "}";
        coretest::ServeDocument(text);
    }
    static void StartUp() { coretest::StartUpCore(); }
    static std::string StateKey() {
        return Core::Config()->GetProperty("activityConfig/activityStateKey")->Value();
    }

    std::filesystem::path folder_;
    engine::HeadlessWorld world;
};

TEST_F(PluginsRemoteConfigHandlerTest, TheRemotePatchIsAppliedAndSavedOnceTheCoreIsUp) {
    Serve(R"(,"PluginsRemoteHandlerConfig":{"coreDiffKey":"MY_DIFF"})");
    FakePlugins::remote->name = "MY_DIFF";
    FakePlugins::remote->value = R"({"activityConfig":{"activityStateKey":"remote"}})";
    StartUp();
    ASSERT_EQ(Startup::CoreSummaryField(), "core=initialized");
    auto handler = std::dynamic_pointer_cast<PluginsRemoteConfigHandler>(Core::RemoteConfigHandler());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->CoreDiffKey(), "MY_DIFF");
    EXPECT_EQ(StateKey(), "remote");
    // The patch is written to disk as well as applied in memory.
    EXPECT_TRUE(std::filesystem::exists(engine::AppPlatform::PersistentDataPath() + "/lastPatch.json"));
    // A later download waits for the next start.
    FakePlugins::remote->value = R"({"activityConfig":{"activityStateKey":"later"}})";
    // The handler has already applied a patch in this run, so the key stays "remote" although the
    // fake now serves "later".
    FakePlugins::remote->downloaded.Raise();
    EXPECT_EQ(StateKey(), "remote");
}

TEST_F(PluginsRemoteConfigHandlerTest, APluginsServiceNotReadyYetIsWaitedFor) {
    Serve("");
    FakePlugins::readyLater = true;
    // The document has no handler node, so this is the parameter name the handler falls back to.
    FakePlugins::remote->name = "CORE_CONFIG_DIFF";
    FakePlugins::remote->value = R"({"activityConfig":{"activityStateKey":"remote"}})";
    StartUp();
    ASSERT_EQ(Startup::CoreSummaryField(), "core=initialized");
    // The core is up but the service has not reported ready, so the served value still stands.
    EXPECT_EQ(StateKey(), "a");
    ASSERT_NE(FakePlugins::instance, nullptr);
    FakePlugins::instance->BecomeReady();
    EXPECT_EQ(StateKey(), "remote");
    FakePlugins::instance->BecomeReady();  // no second application
    // Two ready events led to one lookup: the handler stops reacting after the first.
    EXPECT_EQ(FakePlugins::remote->asked, 1);
}

TEST_F(PluginsRemoteConfigHandlerTest, AnEmptyParameterNameTakesNothing) {
    Serve(R"(,"PluginsRemoteHandlerConfig":{"coreDiffKey":""})");
    // The fake's own name is left empty here, so a lookup with an empty name would match and
    // return this patch. The zero count below shows that the handler never gets as far as asking.
    FakePlugins::remote->value = R"({"activityConfig":{"activityStateKey":"remote"}})";
    StartUp();
    ASSERT_EQ(Startup::CoreSummaryField(), "core=initialized");
    EXPECT_EQ(StateKey(), "a");
    EXPECT_EQ(FakePlugins::remote->asked, 0);
}

}  // namespace
}  // namespace handlertest
