#include "FacadeTestSupport.h"

#include <unistd.h>

#include <fstream>
#include <type_traits>
#include <variant>

#include "runtime/format/NumberFormat.h"

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Services/ServiceAttributes.h"
#include "sdk/core/Services/Startup.h"

namespace facadetest {

using namespace Quorvane;

namespace {
// Shared by the registrations and the discovery filter; a fake registered under another module
// would never be discovered.
constexpr const char* kModule = "AdsTest";

void RegisterFakes() {
    auto& r = rt::TypeRegistry::Instance();
    // The registry lasts as long as the process while SetUp() runs for each test. The fakes are
    // registered together, so finding the first means all are there.
    if (r.Find("AdsTest.FakeConsentService")) return;
    r.Register<FakeConsent>("AdsTest.FakeConsentService", kModule)
        .Base<CoreService>()
        .Interface<Privacy::IConsentService>()
        .Attribute(RequiredServicesAttribute{});
    r.Register<FakeRemoteConfig>("AdsTest.FakeRemoteConfigService", kModule)
        .Base<CoreService>()
        .Interface<Firebase::IFirebaseRemoteConfigService>()
        .Attribute(RequiredServicesAttribute{});
    r.Register<FakeCrashReports>("AdsTest.FakeCrashReportsService", kModule)
        .Base<CoreService>()
        .Interface<Firebase::IFirebaseCrashlyticsService>()
        .Attribute(RequiredServicesAttribute{});
    r.Register<FakeAnalytics>("AdsTest.FakeAnalyticsService", kModule)
        .Base<CoreService>()
        .Interface<Firebase::IFirebaseService>()
        .Attribute(RequiredServicesAttribute{});
    r.Register<FakeAdvertisingId>("AdsTest.FakeAdvertisingIdService", kModule)
        .Base<CoreService>()
        .Interface<AdvertisingId::IAdvertisingIdService>()
        .Attribute(RequiredServicesAttribute{});
}

const char* kDocument = R"({
  "servicesFacade": {
    "initializeCoreAutomatically": true,
    "remoteConfigHandlerTypeName": "",
    "servicesConfig": {"componentHostServiceType": "Quorvane.Engine.ComponentHostService"},
    "ignoredInitializationFailureTypes": []
  },
  "diagnostics": {"throwExceptions": false}
})";

// Keys and values are written as they stand, so they must not contain XML markup characters.
void WritePropertyList(const std::filesystem::path& file, const Local& local) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [k, v] : local)
        out << "  <key>" << k << "</key><string>" << v << "</string>\n";
    out << "</dict>\n</plist>\n";
}
}  // namespace

Local DefaultLocal() {
    return {{"appId", "com.example.game"},
            {"AppLovin_id", "test-sdk-key"},
            {"applovin_video_id", "rewarded-unit"},
            {"applovin_interstitial_id", "interstitial-unit"},
            {"applovin_banner_id", "banner-unit"},
            {"AppsFlyer_appId", "com.example.game"},
            {"AppsFlyer_devKey", "test-dev-key"},
            {"Facebook_appId", "fb-app"},
            {"wait_for_deeplink", "FALSE"}};
}

void FacadeTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Per process: other builds run the same tests at the same time.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("ads-facade-" + std::to_string(::getpid())) /
             (std::string(info->test_suite_name()) + "." + info->name());
    // Clears what an interrupted run with the same process id may have left, so that every test
    // begins as a new install.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "data" / "Resources");
    engine::ApplicationSettings settings;
    settings.dataFolder = (folder / "data").string();
    settings.userDataFolder = (folder / "user").string();
    engine::AppPlatform::Setup(settings);
    engine::Prefs::Open(folder / "prefs.db");
    Startup::AfterAssembliesLoaded();
    RegisterFakes();
    android::Bridge::Reset();
    // Must come before Relaunch(), which passes the vendor settings to the world. Tests that
    // change the settings relaunch for the same reason.
    vendors.attribution.conversion.delay = 1;
    Relaunch();
}

void FacadeTest::Relaunch() {
    // Skipped on the call from SetUp(), when there is no world yet. Otherwise the core is shut
    // down while its world still exists, and the facade's static state is reset after the world
    // has gone.
    if (w) {
        if (Core::IsInitialized()) Core::Deinitialize();
        Core::ResetStaticState();
        w.reset();
        Vantorp::HyperCasual::MOXTA::ResetStaticState();
        // Closing and reopening the same file makes the next launch read its values from storage,
        // as a restarted app would.
        engine::Prefs::Close();
        engine::Prefs::Open(folder / "prefs.db");
    }
    w = std::make_unique<adstest::AdsWorld>(vendors, 0.05);
    sim::Attribution::Instance().SetInstallFolder(folder / "user");
    starts.clear();
    videoOutcomes.clear();
    using Vantorp::HyperCasual::MOXTA;
    // The events are static and are subscribed again for each launch, after the reset. The handler
    // reads the clock through w when it runs, so times belong to the current world.
    MOXTA::InitializationStartEvent().Subscribe([this] { starts.push_back(w->Now()); });
    MOXTA::VideoSuccessEvent().Subscribe([this] { videoOutcomes.push_back("success"); });
    MOXTA::VideoCancelEvent().Subscribe([this] { videoOutcomes.push_back("cancel"); });
    MOXTA::VideoFailEvent().Subscribe([this] { videoOutcomes.push_back("fail"); });
}

void FacadeTest::TearDown() {
    if (Core::IsInitialized()) Core::Deinitialize();
    Core::ResetStaticState();
    w.reset();
    Vantorp::HyperCasual::MOXTA::ResetStaticState();
    sim::Attribution::Instance().SetInstallFolder({});
    engine::Prefs::Close();
    ConfigTools::ResetConfigCache();
    // With an error code the removals do not throw. Removing the parent simply fails while it
    // still holds the folder of another test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::remove(folder.parent_path(), ec);  // once empty
}

// Parameters keep their order and doubles get a trailing d: an event ad with place shop and
// revenue 0.5 becomes ad{place=shop,revenue=0.5d}. Values that are neither text nor double show as
// a question mark.
void FakeAnalytics::LogEvent(const std::string& name,
                             const Quorvane::Firebase::AnalyticsParameters& parameters) {
    std::string text = name + "{";
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (i) text += ",";
        text += parameters[i].first + "=";
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::string>)
                    text += v;
                else if constexpr (std::is_same_v<V, double>)
                    text += rt::InvariantToStringRoundTrip(v) + "d";
                else
                    text += "?";
            },
            parameters[i].second.Get());
    }
    events.push_back(text + "}");
}

// The marker is in the preferences, so an event logged before Relaunch() is not recorded again
// after it. An event named x uses the key event_x_tracked.
void FakeAnalytics::LogEventOnce(const std::string& name) {
    const std::string marker = "event_" + name + "_tracked";
    if (engine::Prefs::HasKey(marker)) return;
    engine::Prefs::SetInt(marker, 1);
    events.push_back(name);
}

// An empty prefix returns all events. To leave out longer names that begin alike, include the
// opening brace in the prefix.
std::vector<std::string> FakeAnalytics::Named(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
}

void FacadeTest::StartCore(std::optional<Local> local, bool consent, bool remote,
                           bool advertisingId) {
    auto file = folder / "data" / "Resources" / "Android" / "AndroidConfiguration";
    // Removes the list of an earlier launch, so that passing no list really means no file.
    std::filesystem::remove(file);
    if (local) WritePropertyList(file, *local);
    CoreInitializerOptions options;
    // Captured by value, because the core keeps the filter beyond this call. Core types are let
    // in, other modules are kept out, and of the fakes only the three with a switch can be left
    // out.
    options.discoveryFilter = [consent, remote, advertisingId](const rt::TypeInfo& t) {
        if (t.module == "Core") return true;
        if (t.module != kModule) return false;
        if (t.fullName == "AdsTest.FakeConsentService") return consent;
        if (t.fullName == "AdsTest.FakeRemoteConfigService") return remote;
        if (t.fullName == "AdsTest.FakeAdvertisingIdService") return advertisingId;
        return true;
    };
    options.loadConfig = [] { return ConfigTools::LoadConfigFromText(kDocument); };
    // The options must be in place before the two start-up hooks, which run in the order of a real
    // launch and bring the core up from kDocument.
    Core::ResetStaticState(options);
    Startup::BeforeFirstSceneLoad();
    Startup::AfterFirstSceneLoad();
}

void FacadeTest::StartFacade() {
    Vantorp::HyperCasual::MOXTA::StartMOXTA();
    w->Step();
}

void FacadeTest::GrantAll() {
    // Needs a core started with the consent service. The privacy-policy answer is already stored
    // when the analytics answer is announced, so whatever that sets going sees it as granted.
    auto c = Consent();
    for (auto t : {ConsentType::PrivacyPolicy, ConsentType::Analytics,
                   ConsentType::AdvertisingIdentifier})
        c->Answer(t, ConsentStatus::Granted);
}

}  // namespace facadetest
