/*
 * Builds and tears down the surroundings of the cross-promotion tests. SetUp prepares a folder, a
 * simulated device, an ad server and an empty core; a test then calls StartCore, which writes a
 * configuration document from its setup and starts a core whose discovery admits only chosen
 * modules and fakes. Results come back through the main-thread queue, so tests wait with
 * PumpUntil, which runs that queue. TearDown undoes the process-wide settings, since the next test
 * shares them. DirectService is the lighter way: one service wired by hand to fake downloads,
 * without starting a core.
 */
#include "CrossPromoTestSupport.h"

#include <thread>

#include "android/Classes.h"
#include "android/Java.h"
#include "android/JavaThread.h"
#include "runtime/core/Threads.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/core/Services/Startup.h"
#include "sdk/core/Threading/ThreadUtility.h"
#include "sdk/crosspromo/RegisterCrossPromoTypes.h"

namespace cptest {

using namespace Quorvane;

namespace {
constexpr const char* kModule = "CpTest";

void RegisterFakes() {
    auto& r = rt::TypeRegistry::Instance();
    // The registry outlives a test, while this runs in each SetUp. The three fakes are registered
    // together, so finding the first stands for all of them.
    if (r.Find("CpTest.FakeConsent")) return;
    r.Register<FakeConsent>("CpTest.FakeConsent", kModule)
        .Base<CoreService>()
        .Interface<Privacy::IConsentService>()
        .Attribute(RequiredServicesAttribute{});
    r.Register<FakeAdvertisingId>("CpTest.FakeAdvertisingId", kModule)
        .Base<CoreService>()
        .Interface<AdvertisingId::IAdvertisingIdService>()
        .Attribute(RequiredServicesAttribute{});
    r.Register<FakeMetadata>("CpTest.FakeMetadata", kModule)
        .Base<CoreService>()
        .Interface<Metadata::IApplicationMetadataService>()
        .Attribute(RequiredServicesAttribute{});
}

std::string Flag(bool b) { return b ? "true" : "false"; }

// No services until a test starts its own core: the service made directly
// asks the registry, which must not start the program's core meanwhile.
void ResetToEmptyCore() {
    CoreInitializerOptions none;
    none.discoveryFilter = [](const rt::TypeInfo&) { return false; };
    none.loadConfig = [] {
        return ConfigTools::LoadConfigFromText(R"({"diagnostics": {"throwExceptions": false}})");
    };
    Core::ResetStaticState(none);
}
}  // namespace

CP::WaterfallEntry Entry(const std::string& app, const std::string& placement,
                         const std::string& host, const std::string& content) {
    CP::WaterfallEntry e;
    e.internalId = app;
    e.targetPlacement = placement;
    e.hostAssetUrl = host;
    // For app "a" without content the video path ends in /a.png; click and impression end in
    // /click/a and /imp/a.
    e.contentAssetsUrl["video"] = content.empty() ? "http://127.0.0.1:1/" + app + ".png" : content;
    e.displayName = app;
    e.clickUrl = "http://127.0.0.1:1/click/" + app;
    e.impressionUrl = "http://127.0.0.1:1/imp/" + app;
    // Same as the video address, so entries given the same content also share their creation id.
    e.creationId = e.contentAssetsUrl["video"];
    e.mediaType = "image";
    return e;
}

void CrossPromoTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id plus suite and test name: test processes running side by side do not delete each
    // other's files.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("crosspromo-" + std::to_string(::getpid())) /
             (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "data" / "Resources");
    engine::ApplicationSettings settings;
    settings.dataFolder = (folder / "data").string();
    settings.userDataFolder = (folder / "user").string();
    engine::AppPlatform::Setup(settings);
    rt::MainThread::Set();
    ResetToEmptyCore();
    world = std::make_unique<engine::HeadlessWorld>();
    Startup::AfterAssembliesLoaded({&CP::RegisterCrossPromoTypes});
    RegisterFakes();
    android::RegisterSimulatedClasses();
    android::Bridge::Reset();
    engine::AppPlatform::ClearOpenedURLs();
    // Notes the wait and goes on at once, so a retry costs no real time.
    CP::Telk::SetDelayFunction([this](double seconds, std::function<void()> then) {
        {
            // Held only for the push. The continuation may ask for another wait, which takes this
            // same non-recursive mutex and would deadlock if it were still locked.
            std::lock_guard lock(waitsMutex_);
            waits_.push_back(seconds);
        }
        then();
    });
    server = std::make_unique<wreckway::adserver::AdServer>(wreckway::adserver::Options{});
    // The variable only has to exist for echo to be on; its value is not read.
    log = std::make_unique<engine::LogCapture>(std::getenv("CP_LOG_ECHO") != nullptr);
}

void CrossPromoTest::TearDown() {
    // The flag is tested first because merely asking a core that was never started here could
    // start one.
    if (coreStarted_ && Core::IsInitialized()) Core::Deinitialize();
    coreStarted_ = false;
    ResetToEmptyCore();
    world.reset();
    android::JavaThread::WaitIdle();
    android::Bridge::Reset();
    // The server goes before the wait below, while calls may still be in progress.
    server.reset();
    // Calls still on the wire end before the next test.
    for (int i = 0; i < 500 && rt::http::HttpClient::ActiveCalls() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Runs what those last calls queued while the fixture and its log still exist, instead of
    // leaving it to the next test.
    Threading::ThreadUtility::InvokeAwaitingCallbacks();
    // The installed function captures this fixture, so it must be gone before the fixture is.
    CP::Telk::SetDelayFunction(nullptr);
    CP::Telk::TelkWaterfallSource::UseConfigNode(nullptr);
    CP::Telk::TelkWaterfallSource::ResetQueueOutcome();
    CP::BannerController::SetSupportedBannerSize(0, 0);
    // The preset is static and would otherwise give the next test's consent service its answers.
    FakeConsent::preset.clear();
    log.reset();
    ConfigTools::ResetConfigCache();
}

void CrossPromoTest::StartCore(const CoreSetup& s) {
    // An empty setup value means this test's own server; the extra path lets a test see how the
    // connector treats a path in the address.
    std::string serviceUrl = s.serviceUrl.empty() ? server->BaseUrl() + "/ignored/path" : s.serviceUrl;
    // Setup strings are pasted in as they stand, so they must not hold quotes or backslashes that
    // would break the JSON.
    std::string document = R"({
  "servicesFacade": {
    "initializeCoreAutomatically": true,
    "remoteConfigHandlerTypeName": "",
    "servicesConfig": {"componentHostServiceType": "Quorvane.Engine.ComponentHostService"},
    "ignoredInitializationFailureTypes": []
  },
  "diagnostics": {"throwExceptions": false},
  "CrossPromo": {
    "waterfallsSource": ")" + s.waterfallsSource + R"(",
    "rewardedConfiguration": {"defaultPlacementIdentifier": "default", "adsDownloadedInAdvance": )" +
                           std::to_string(s.rewardedInAdvance) + R"(},
    "maximumConcurrentDownloads": )" + std::to_string(s.maximumConcurrentDownloads) + R"(
  },
  "CrossPromo.Telk": {
    "serviceUrl": ")" + serviceUrl + R"(",
    "bannerHtmlContainer": ")" + server->BaseUrl() + R"(/test/banner.html",
    "queryForBanners": )" + Flag(s.banners) + R"(,
    "queryForEmbeddedSquare": )" + Flag(s.squares) + R"(,
    "queryForInterstitials": )" + Flag(s.interstitials) + R"(,
    "queryForRewarded": )" + Flag(s.rewarded) + R"(
  }
})";
    CoreInitializerOptions options;
    // Copied out of the setup because the filter is stored in the core's options, and the setup
    // may be a temporary that dies with the call.
    bool consent = s.consent, advertisingId = s.advertisingId;
    options.discoveryFilter = [consent, advertisingId](const rt::TypeInfo& t) {
        // The real modules come in whole. Of the fakes, metadata is always admitted, while the
        // other two follow their switches; types of any other module stay out.
        if (t.module == "Core" || t.module == "CrossPromo" || t.module == "TelkConnector") return true;
        if (t.module != kModule) return false;
        if (t.fullName == "CpTest.FakeConsent") return consent;
        if (t.fullName == "CpTest.FakeAdvertisingId") return advertisingId;
        return true;
    };
    options.loadConfig = [document] { return ConfigTools::LoadConfigFromText(document); };
    // Asking the core anything before it was reset would start it with the
    // program's own document.
    if (coreStarted_ && Core::IsInitialized()) Core::Deinitialize();
    // Set before the start, so TearDown also cleans up after a start that failed half way.
    coreStarted_ = true;
    Core::ResetStaticState(options);
    Startup::BeforeFirstSceneLoad();
    Startup::AfterFirstSceneLoad();
}

void CrossPromoTest::GrantAll() {
    auto c = Consent();
    // Each answer is stored and announced on its own, so listeners see three changes and in
    // between a state with only some consents granted.
    for (auto t : {ConsentType::PrivacyPolicy, ConsentType::Analytics,
                   ConsentType::AdvertisingIdentifier})
        c->Answer(t, ConsentStatus::Granted);
}

bool CrossPromoTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the clock, so one that already holds succeeds without a
    // pump, and the effect of the last pump is still seen before giving up.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Threading::ThreadUtility::InvokeAwaitingCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<double> CrossPromoTest::Waits() {
    // Returns a copy under the lock, as the delay function may add a wait from another thread.
    std::lock_guard lock(waitsMutex_);
    return waits_;
}

}  // namespace cptest

namespace cptest {

DirectService::DirectService(int rewardedInAdvance, int maxDownloads) {
    auto& r = rt::TypeRegistry::Instance();
    if (!r.Find("CpTest.NullSource"))
        r.Register<NullSource>("CpTest.NullSource", "CpTest").Interface<CP::IWaterfallsSource>();
    node = std::make_shared<CP::CrossPromoConfigNode>();
    node->waterfallsSource = "CpTest.NullSource";
    // One number serves rewarded and interstitial ads alike.
    node->rewardedConfiguration.adsDownloadedInAdvance = rewardedInAdvance;
    node->interstitialConfiguration.adsDownloadedInAdvance = rewardedInAdvance;
    node->maximumConcurrentDownloads = maxDownloads;
    service = std::make_shared<CP::CrossPromoService>();
    service->AttachSelf(service);
    service->UseConfigNode(node);
    service->UseTargets({}, {});
    // The downloader captures this, so a DirectService must stay where it was built.
    service->AssetsDownloadManager().SetDownloader(
        [this](const std::string& url, CP::AssetsDownloadManager::Arrived ok,
               CP::AssetsDownloadManager::Failed failed) {
            return downloads.Start(url, std::move(ok), std::move(failed));
        });
    // Comes last, once the configuration, the empty target lists and the downloader are in place
    // for it to use.
    service->Initialize();
}

DirectService::~DirectService() {
    service->Deinitialize();
    // Members are destroyed in reverse order, downloads before service, and a test may hold the
    // service longer still. Clearing the downloader keeps it from reaching a dead object.
    service->AssetsDownloadManager().SetDownloader(nullptr);
}

}  // namespace cptest
