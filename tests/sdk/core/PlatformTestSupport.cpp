/*
 * Gives each test a private folder, its own preferences file and a simulated device that answers
 * without delay, then brings the core up through the startup hooks. SetUp prepares the platform
 * and runs the assemblies hook; Start swaps in a fresh static state with the chosen document
 * before running the two scene hooks. Exit takes the core and device down but reopens the same
 * preferences file, so a test can call Start again and see what the earlier run saved.
 */
#include "PlatformTestSupport.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace platformtest {

using namespace Quorvane;

std::string ShippedDocument() {
    std::ifstream in(std::string(WK_DATA_DIR) + "/Resources/Core/config.json");
    std::stringstream s;
    // If the file cannot be opened, nothing is inserted and the result is an empty string, not an
    // error.
    s << in.rdbuf();
    return s.str();
}

std::string DocumentWith(const std::string& nodes) {
    // The comma is written only when there are extra nodes, since a trailing one would be invalid
    // JSON. Passing "x": 1 ends the text with the diagnostics member, a comma, "x": 1 and the
    // closing brace.
    return R"({
  "servicesFacade": {
    "initializeCoreAutomatically": true,
    "remoteConfigHandlerTypeName": "",
    "servicesConfig": {"componentHostServiceType": "Quorvane.Engine.ComponentHostService"},
    "ignoredInitializationFailureTypes": []
  },
  "diagnostics": {"throwExceptions": false})" +
           (nodes.empty() ? std::string() : ",\n" + nodes) + "\n}";
}

void PlatformTest::QuickDevice() {
    android::Device::Update([](android::DeviceSettings& s) {
        s.analytics.appInstanceIdDelayMs = 0;
        s.remoteConfig.initializeDelayMs = 0;
        s.remoteConfig.fetchDelayMs = 0;
        s.advertisingId.delayMs = 0;
        s.privacyPopup.mode = android::PrivacyPopupSettings::Mode::AcceptNow;
    });
}

void PlatformTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Per process too: other test runs of this tree may run the same test at once.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("platform-" + std::to_string(getpid())) /
             (std::string(info->test_suite_name()) + "." + info->name());
    // A repeated run in one process has the same id and test name, so old preferences would
    // otherwise leak in.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    engine::ApplicationSettings settings;
    settings.dataFolder = WK_DATA_DIR;
    settings.userDataFolder = folder / "user";
    engine::AppPlatform::Setup(settings);
    prefsFile = folder / "prefs.db";
    engine::Prefs::Open(prefsFile);
    Threading::ThreadUtility::SetMainThreadId();
    // Runs callbacks still queued from before, so they do not fire in the middle of this test.
    Threading::ThreadUtility::InvokeAwaitingCallbacks();
    Startup::AfterAssembliesLoaded();
    android::Bridge::Reset();
    QuickDevice();
}

void PlatformTest::Start(std::optional<std::string> json, bool settle,
                         std::set<std::string> modules) {
    // Only a missing argument selects the shipped document; an empty string is passed on as it is.
    std::string text = json ? *json : ShippedDocument();
    CoreInitializerOptions options;
    options.discoveryFilter = coretest::Modules(std::move(modules));
    // Captures the text by value because the options may be used after this function has returned.
    options.loadConfig = [text] { return coretest::Document(text); };
    Core::ResetStaticState(options);
    Startup::BeforeFirstSceneLoad();
    Startup::AfterFirstSceneLoad();
    started = true;
    if (settle) Settle();
}

void PlatformTest::Exit() {
    // Waits for the Java thread first, as its last work may queue callbacks that the next line
    // must run.
    android::JavaThread::WaitIdle();
    Threading::ThreadUtility::InvokeAwaitingCallbacks();
    // Touching the core after a reset would start it again.
    if (started && Core::IsInitialized()) Core::Deinitialize();
    // TearDown calls Exit again after a test that already did; the cleared flag makes that second
    // call skip the core.
    started = false;
    Core::ResetStaticState();
    android::Bridge::Reset();
    QuickDevice();
    engine::Prefs::Close();
    engine::Prefs::Open(prefsFile);
}

void PlatformTest::TearDown() {
    Exit();
    Metadata::SystemLocaleProvider::Reset();
    engine::Prefs::Close();
    ConfigTools::ResetConfigCache();
}

}  // namespace platformtest
