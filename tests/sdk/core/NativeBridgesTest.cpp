/*
 * Runs the SDK's Android services against a device whose behaviour the test sets. android::Device
 * holds the answers the device will give, android::Recorder keeps the Java calls the services
 * make, and replies come back on the Java thread. A typical test starts the SDK with a
 * configuration document, gets a service from Core, acts on it, and calls Settle before it checks
 * anything an answer changes. Exit followed by a second Start stands for another launch with the
 * same stored preferences. Most documents leave consent to the test, so that nothing is decided
 * behind its back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PlatformTestSupport.h"
#include "android/AndroidJava.h"
#include "android/Classes.h"
#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/AdvertisingId/AdvertisingIdService.h"
#include "sdk/core/Consent/ConsentService.h"
#include "sdk/core/Consent/ConsentViews.h"
#include "sdk/core/Firebase/FirebaseServices.h"
#include "sdk/core/Metadata/ApplicationMetadataService.h"
#include "sdk/core/Native/NativeProxyUtility.h"

namespace platformtest {
namespace {

using namespace Quorvane;
using namespace Quorvane::Firebase;
using namespace Quorvane::Firebase::Android;
using Privacy::ConsentStatus;
using Privacy::ConsentType;

// Gives each recorded call as text with its arguments, in the order made. An empty method name
// selects every method of the class, which the crash report test uses to check order across
// methods.
std::vector<std::string> CallsOf(const char* cls, const std::string& method = {}) {
    std::vector<std::string> out;
    for (const auto& c : android::Recorder::Of(cls, method)) out.push_back(c.Text());
    return out;
}

// Consent that a test decides: no view is shown unless asked for.
const std::string kManualConsent = R"("consent": {"consentTypeViewConfigurations": [
    {"consentType": 3, "consentViewTypeName": "Quorvane.Privacy.PrivacyPolicyView",
     "askForConsentAutomatically": false}],
  "consentManagementViewTypeName": "",
  "consentStatusDataTypeName": "Quorvane.Privacy.Data.PreferencesConsentStatusData"})";

// The accessors ask Core each time and keep nothing, because a test that calls Exit and Start must
// get the service of the new launch.
class BridgesTest : public PlatformTest {
protected:
    std::shared_ptr<IFirebaseService> Analytics() { return Core::GetService<IFirebaseService>(); }
    std::shared_ptr<AndroidFirebaseRemoteConfigService> Remote() {
        return Core::GetService<AndroidFirebaseRemoteConfigService>();
    }
    std::shared_ptr<Privacy::ConsentService> Consent() {
        return Core::GetService<Privacy::ConsentService>();
    }
    // Only changes what the device will serve; a service sees it with its next fetch. The entries
    // are a list of pairs and not a map, so a test can serve the same key twice.
    void ServeRemote(std::vector<std::pair<std::string, std::string>> entries) {
        android::Device::Update(
            [&](android::DeviceSettings& s) { s.remoteConfig.entries = entries; });
    }
};

// ---- analytics -------------------------------------------------------------------

TEST_F(BridgesTest, AnalyticsFollowsEveryDecisionOfTheAnalyticsConsent) {
    Start(DocumentWith(kManualConsent));
    ASSERT_NE(Analytics(), nullptr);
    EXPECT_TRUE(CallsOf(android::names::Analytics, "setConsent").empty())
        << "Unknown sends nothing";
    // Answers announced by the consent service (as a view's answer is).
    Consent()->ConsentStatusChanged().Raise(ConsentType::Analytics, ConsentStatus::Granted);
    // A decision about another consent type must not reach analytics: three are raised here, but
    // only two calls are expected.
    Consent()->ConsentStatusChanged().Raise(ConsentType::PrivacyPolicy, ConsentStatus::Denied);
    Consent()->ConsentStatusChanged().Raise(ConsentType::Analytics, ConsentStatus::Denied);
    EXPECT_EQ(CallsOf(android::names::Analytics, "setConsent"),
              (std::vector<std::string>{"setConsent(true)", "setConsent(false)"}));

    // A later launch with the answer stored sends it at start.
    Consent()->SetConsentStatus(ConsentType::Analytics, ConsentStatus::Denied);
    // Raising the event alone announced an answer; SetConsentStatus is what stores it. Saving
    // before Exit makes sure the next launch can read it.
    engine::Prefs::Save();
    Exit();
    Start(DocumentWith(kManualConsent));
    // Only the call of the new launch is listed. Nobody raised an event this time, so it comes
    // from the stored answer.
    EXPECT_EQ(CallsOf(android::names::Analytics, "setConsent"),
              (std::vector<std::string>{"setConsent(false)"}));
}

TEST_F(BridgesTest, EventParametersKeepOnlyTheSupportedKinds) {
    // The underlying type matters: an enum based on int32_t is sent as an Int, here 3.
    enum class Level : int32_t { Hard = 3 };
    Start(DocumentWith(kManualConsent));
    // Ten parameters go in and seven come out. The int16_t, uint32_t and char values are left out
    // without an error, and the others keep their order. 1 << 40 is 1099511627776, too large for
    // an Int, so it shows that the Long is not cut short.
    Analytics()->LogEvent("level_end", {{"level", int32_t(4)},
                                        {"score", 12.5},
                                        {"small", int16_t(7)},
                                        {"won", true},
                                        {"coins", int64_t(1) << 40},
                                        {"ratio", 0.5f},
                                        {"stage", "stage-01"},
                                        {"count", uint32_t(2)},
                                        {"initial", 'x'},
                                        {"mode", Level::Hard}});
    EXPECT_EQ(
        CallsOf(android::names::Analytics, "logEvent"),
        (std::vector<std::string>{
            "logEvent(\"level_end\", Bundle{level:Int=4, score:Double=12.5, won:Boolean=true, "
            "coins:Long=1099511627776L, ratio:Float=0.5f, stage:String=\"stage-01\", "
            "mode:Int=3})"}));
    // A null value is an error, unlike an unsupported kind, which is just left out.
    EXPECT_THROW(Analytics()->LogEvent("bad", {{"ok", int32_t(1)}, {"missing", nullptr}}),
                 rt::ArgumentNullException);
    EXPECT_EQ(android::Recorder::Count(android::names::Analytics, "logEvent"), 1u)
        << "nothing sent";
    // The seven calls are those that filled the first event's bundle. Had "ok" been written before
    // the null was noticed, there would be eight, so the parameters are checked before any is
    // passed to Java.
    EXPECT_EQ(android::Recorder::Count("android.os.Bundle"), 7u) << "and no bundle filled";
}

TEST_F(BridgesTest, LogEventOnceSendsOnceAcrossLaunches) {
    Start(DocumentWith(kManualConsent));
    Analytics()->LogEventOnce("first_open");
    Analytics()->LogEventOnce("first_open");
    // No Save is called here: LogEventOnce writes its marker through at once, so that a launch
    // which ends abruptly does not send the event again.
    EXPECT_FALSE(engine::Prefs::Store()->HasPendingChanges()) << "the marker is on disk";
    Exit();
    Start(DocumentWith(kManualConsent));
    Analytics()->LogEventOnce("first_open");
    // The marker's key is built from the event name, so each event is remembered separately.
    // Changing its form would send events again on devices that already hold a marker.
    EXPECT_EQ(engine::Prefs::GetInt("event_first_open_tracked"), 1);
    EXPECT_EQ(android::DeviceRecords::AnalyticsEvents(), 0u) << "not sent in the second launch";
}

TEST_F(BridgesTest, AppInstanceIdArrivesFromTheJavaThread) {
    // The delay leaves time to see the service before the answer has arrived.
    android::Device::Update(
        [](android::DeviceSettings& s) { s.analytics.appInstanceIdDelayMs = 300; });
    // With the answer 300 ms away and false passed here, Start returns before the identifier is
    // known, which the next line relies on.
    Start(DocumentWith(kManualConsent), false);
    EXPECT_EQ(Analytics()->AppInstanceId(), std::nullopt);
    // Read while the Java thread writes it.
    std::atomic<bool> seen{false};
    // The reader works on its own pointer, so it does not look the service up in Core from a
    // second thread.
    auto analytics = Analytics();
    std::thread reader([&] {
        // Bounded, so the thread ends even if the identifier never shows up. What matters is that
        // the reads overlap with the write; whether one of them caught the value is not checked.
        for (int i = 0; i < 100000 && !seen; ++i) seen = analytics->AppInstanceId().has_value();
    });
    Settle();
    reader.join();
    EXPECT_EQ(Analytics()->AppInstanceId(), android::Device::Settings().analytics.appInstanceId);

    // A callback when no service is registered any more is dropped.
    Exit();
    // The proxy is made by hand, because the launch it would belong to has ended.
    AndroidFirebaseNativeProxy proxy;
    EXPECT_NO_THROW(proxy.Invoke("AppInstanceIdReceived", {std::string("late")}));
}

// ---- remote configuration ------------------------------------------------------

TEST_F(BridgesTest, RemoteConfigRefillsTheSameDictionary) {
    Start(DocumentWith(kManualConsent));
    auto remote = Remote();
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(remote->IsRemoteConfigInitialized());
    std::vector<size_t> seenCounts;
    // Remembers the address the handler was given, to show later that it is the service's own
    // dictionary and not a copy.
    RemoteConfigDictionary* seen = nullptr;
    auto sub =
        remote->RemoteConfigLoadingSucceeded().SubscribeScoped([&](RemoteConfigDictionary& d) {
            seen = &d;
            seenCounts.push_back(d.Count());
        });
    int failures = 0;
    auto failSub = remote->RemoteConfigLoadingFailed().SubscribeScoped([&] { ++failures; });

    // An empty answer still raises the success event, with a count of 0, but does not make the
    // configuration count as loaded.
    ServeRemote({});
    remote->FetchRemoteConfig();
    Settle();
    EXPECT_FALSE(remote->IsRemoteConfigLoaded()) << "an empty fetch is not loaded";
    EXPECT_EQ(Native::NativeDevice::RemoteConfigSummaryField(), "remote_config=empty");

    ServeRemote({{"REVIEW_MODE", "1"}, {"A", "x"}});
    remote->FetchRemoteConfig();
    Settle();
    // Serves one key less than before. The refill has to drop "A" and not merge the new values
    // into the old ones.
    ServeRemote({{"REVIEW_MODE", "0"}});
    remote->FetchRemoteConfig();
    Settle();
    EXPECT_EQ(seen, &remote->RemoteConfig());
    // One entry for each successful fetch: nothing, then two keys, then one.
    EXPECT_EQ(seenCounts, (std::vector<size_t>{0, 2, 1}));
    EXPECT_FALSE(remote->RemoteConfig().ContainsKey("A")) << "a key the second fetch lacks is gone";
    EXPECT_EQ(remote->RemoteConfig().Get("REVIEW_MODE"), "0");

    // From here on the device answers each fetch with a failure, which must leave the values and
    // the loaded state as they were.
    android::Device::Update(
        [](android::DeviceSettings& s) { s.remoteConfig.fetch = android::Answer::Fail; });
    remote->FetchRemoteConfig();
    Settle();
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(remote->IsRemoteConfigLoaded()) << "a failure keeps the earlier values";
    EXPECT_EQ(Native::NativeDevice::RemoteConfigSummaryField(), "remote_config=loaded");

    // Clears only the initialized state; values already fetched stay readable.
    remote->Deinitialize();
    EXPECT_FALSE(remote->IsRemoteConfigInitialized());
    EXPECT_EQ(remote->RemoteConfig().Get("REVIEW_MODE"), "0");
}

TEST_F(BridgesTest, ADuplicateRemoteKeyEndsTheFetchAsAFailure) {
    Start(DocumentWith(kManualConsent));
    auto remote = Remote();
    // Gives the service a good set of values first, so the test can tell that the bad fetch leaves
    // them alone.
    ServeRemote({{"A", "1"}});
    remote->FetchRemoteConfig();
    Settle();
    int failures = 0;
    auto failSub = remote->RemoteConfigLoadingFailed().SubscribeScoped([&] { ++failures; });
    engine::LogCapture log;
    // "B" comes twice, and the whole answer is refused: neither the first "B" nor the harmless "C"
    // may show up afterwards.
    ServeRemote({{"B", "1"}, {"B", "2"}, {"C", "3"}});
    remote->FetchRemoteConfig();
    Settle();
    // Listeners hear of the refused answer as an ordinary failure, although the device itself
    // reported success.
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "the key 'B' occurs twice"));
    EXPECT_EQ(*remote->RemoteConfig().Snapshot(), (RemoteConfigDictionary::Map{{"A", "1"}}))
        << "the earlier values stay whole";
}

TEST_F(BridgesTest, AFetchBeforeInitializationIsPassedOn) {
    // The initialization is never answered, so the service stays uninitialized for the whole test.
    android::Device::Update(
        [](android::DeviceSettings& s) { s.remoteConfig.initialize = android::Answer::Never; });
    Start(DocumentWith(kManualConsent));
    EXPECT_FALSE(Remote()->IsRemoteConfigInitialized());
    Remote()->FetchRemoteConfig();
    Settle();
    // The fetch is neither held back nor refused: it goes to Java once, and its answer is taken in
    // as usual.
    EXPECT_EQ(android::Recorder::Count(android::names::RemoteConfig, "fetch"), 1u);
    EXPECT_TRUE(Remote()->IsRemoteConfigLoaded());
}

TEST_F(BridgesTest, RemoteValuesReadWhileTheJavaThreadRefillsThem) {
    Start(DocumentWith(kManualConsent));
    auto remote = Remote();
    std::atomic<bool> stop{false};
    // Counts snapshots that mix two fetches. It is checked after the join, so no expectation runs
    // on the reader thread.
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            // Both lookups use one snapshot. Two separate reads of the dictionary could fall on
            // either side of a refill and differ although nothing was torn.
            auto snapshot = remote->RemoteConfig().Snapshot();
            // Every fetch serves "n" and "copy" with the same value.
            auto n = snapshot->find("n"), copy = snapshot->find("copy");
            // Either key without the other, or two different values, is a mix: "n" at 7 with
            // "copy" at 6 would count. Neither key present is fine, since the reader may start
            // before the first fetch.
            if ((n == snapshot->end()) != (copy == snapshot->end()) ||
                (n != snapshot->end() && n->second != copy->second))
                ++torn;
        }
    });
    // The loop does not wait for its fetches, so refills happen while the reader runs. Settle
    // waits for the last ones, and the final value is that of the last round, 49.
    for (int i = 0; i < 50; ++i) {
        ServeRemote({{"n", std::to_string(i)}, {"copy", std::to_string(i)}});
        remote->FetchRemoteConfig();
    }
    Settle();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(remote->RemoteConfig().Get("n"), "49");
}

// ---- crash reports ---------------------------------------------------------------

TEST_F(BridgesTest, CrashKeysKeepTheirKindsAndCollectionFollowsConsent) {
    Start(DocumentWith(kManualConsent));
    auto crash = Core::GetService<IFirebaseCrashlyticsService>();
    ASSERT_NE(crash, nullptr);
    // One value of each kind, as every overload has to reach Java as its own type: 3 must not
    // become a float, nor true a number.
    crash->SetCustomKey("stage", "stage-01");
    crash->SetCustomKey("level", int32_t(3));
    crash->SetCustomKey("speed", 1.5f);
    crash->SetCustomKey("boss", true);
    crash->LogMessage("wave 2");
    crash->LogException(std::make_exception_ptr(rt::InvalidOperationException("broken")));
    // The last entry is taken from the record itself, because the full text of an exception is not
    // fixed here. Its place in the order is compared, and its content is only searched for
    // "broken" below.
    EXPECT_EQ(
        CallsOf(android::names::Crashlytics),
        (std::vector<std::string>{"setCustomKey(\"stage\", \"stage-01\")",
                                  "setCustomKey(\"level\", 3)", "setCustomKey(\"speed\", 1.5f)",
                                  "setCustomKey(\"boss\", true)", "logMessage(\"wave 2\")",
                                  CallsOf(android::names::Crashlytics, "logException").at(0)}));
    EXPECT_NE(CallsOf(android::names::Crashlytics, "logException")[0].find("broken"),
              std::string::npos);

    // Collection of crash reports follows the Analytics consent; there is no separate type for it.
    // It can be turned off and on again within one launch.
    Consent()->ConsentStatusChanged().Raise(ConsentType::Analytics, ConsentStatus::Denied);
    Consent()->ConsentStatusChanged().Raise(ConsentType::Analytics, ConsentStatus::Granted);
    EXPECT_EQ(CallsOf(android::names::Crashlytics, "setCrashlyticsCollectionEnabled"),
              (std::vector<std::string>{"setCrashlyticsCollectionEnabled(false)",
                                        "setCrashlyticsCollectionEnabled(true)"}));
}

// ---- advertising identifier -----------------------------------------------------

TEST_F(BridgesTest, CallersOfOneFetchShareItsRequestAndRecord) {
    // With no answer coming, the first request stays open, so the second call is certain to find
    // it still waiting.
    android::Device::Update(
        [](android::DeviceSettings& s) { s.advertisingId.answer = android::Answer::Never; });
    Start(DocumentWith(""), true, {"Core", "AdvertisingId"});
    auto service = Core::GetService<AdvertisingId::AndroidAdvertisingIdService>();
    ASSERT_NE(service, nullptr);
    std::vector<ConsentStatus> changes;
    auto sub = service->ConsentStatusChanged().SubscribeScoped(
        [&](ConsentStatus s) { changes.push_back(s); });
    // Both callers get a task of their own, but only one request goes to Java.
    auto a = service->GetAdvertisingIdInfoAsync();
    auto b = service->GetAdvertisingIdInfoAsync();
    EXPECT_EQ(android::Recorder::Count(android::names::AdvertisingId, "fetchAdvertisingIdInfo"),
              1u);
    EXPECT_EQ(service->GetCachedConsentStatus(), ConsentStatus::Unknown);

    engine::LogCapture log(false);
    // Changes how later requests are answered. The open one stays open, which is why the answer is
    // sent by hand below.
    android::Device::Update(
        [](android::DeviceSettings& s) { s.advertisingId.answer = android::Answer::Succeed; });
    // The device answers the one request.
    auto proxy = std::make_shared<AdvertisingId::AndroidAdvertisingIdNativeProxy>();
    // Posted to the Java thread, where real answers arrive, so the service is called from the same
    // thread as in use. The proxy is captured by value to keep it alive until then.
    android::JavaThread::Post([proxy] {
        android::Bridge::InvokeProxy(
            proxy, "AdvertisingIdInfoReceived",
            {false, std::string("38400000-8cf0-11bd-b23e-10b96e40000d"), std::string()});
    });
    Settle();
    // One answer completes both waiting tasks, with the same record.
    ASSERT_TRUE(a.IsCompleted() && b.IsCompleted());
    EXPECT_EQ(a.Result().Id, "38400000-8cf0-11bd-b23e-10b96e40000d");
    EXPECT_EQ(b.Result().Id, a.Result().Id);
    EXPECT_EQ(a.Result().ConsentStatus, ConsentStatus::Granted);
    EXPECT_EQ(service->GetCachedConsentStatus(), ConsentStatus::Granted);
    // The identifier is personal data and must not appear in any log entry. Searching for its
    // beginning also catches an entry that prints only part of it.
    for (const auto& e : log.Entries())
        EXPECT_EQ(e.message.find("38400000-8cf0"), std::string::npos)
            << "logged in the clear: " << e.message;

    // The same setting again: no announcement. Limit-ad-tracking on: Denied.
    (void)service->GetAdvertisingIdInfoAsync();
    Settle();
    android::Device::Update(
        [](android::DeviceSettings& s) { s.advertisingId.limitAdTracking = true; });
    auto c = service->GetAdvertisingIdInfoAsync();
    Settle();
    // Three answers but two announcements: Unknown to Granted, then Granted again, which is
    // silent, then Denied once tracking is limited.
    EXPECT_EQ(changes, (std::vector<ConsentStatus>{ConsentStatus::Granted, ConsentStatus::Denied}));
    EXPECT_EQ(c.Result().ConsentStatus, ConsentStatus::Denied);
}

// A failure is reported in the result and not as a failed task. Callers have to look at
// ErrorMessage, since waiting on the task will not throw.
TEST_F(BridgesTest, AFailedIdentifierLookupIsNoConsent) {
    android::Device::Update(
        [](android::DeviceSettings& s) { s.advertisingId.answer = android::Answer::Fail; });
    Start(DocumentWith(""), true, {"Core", "AdvertisingId"});
    auto service = Core::GetService<AdvertisingId::AndroidAdvertisingIdService>();
    auto r = service->GetAdvertisingIdInfoAsync();
    Settle();
    ASSERT_TRUE(r.IsCompletedSuccessfully()) << "an error text does not fail the task";
    EXPECT_EQ(r.Result().ErrorMessage, "Google Play services is not available.");
    // Without an identifier the status becomes Denied and does not stay Unknown.
    EXPECT_EQ(r.Result().ConsentStatus, ConsentStatus::Denied);
    // An answer nobody waits for only updates the cache.
    service->OnAdvertisingIdInfoReceived({true, "id", ConsentStatus::Granted, ""});
    EXPECT_EQ(service->GetCachedConsentStatus(), ConsentStatus::Granted);
}

TEST_F(BridgesTest, AFetchStartedRightAfterAnAnswerGetsItsOwnAnswer) {
    Start(DocumentWith(""), true, {"Core", "AdvertisingId"});
    auto service = Core::GetService<AdvertisingId::AndroidAdvertisingIdService>();
    // Repeated because the moment in question is short and depends on how the two threads happen
    // to run; one round could miss it.
    for (int i = 0; i < 50; ++i) {
        auto first = service->GetAdvertisingIdInfoAsync();
        // Keep asking while the Java thread answers.
        while (!first.IsCompleted()) (void)service->GetAdvertisingIdInfoAsync();
        // Asked as soon as the first task is complete, when the Java thread may still be busy with
        // that answer. Joining the request just answered would leave this task waiting for good,
        // so a new request has to be made.
        auto next = service->GetAdvertisingIdInfoAsync();
        Settle();
        ASSERT_TRUE(next.IsCompleted()) << "a fetch was left without an answer in round " << i;
    }
}

// ---- native proxies --------------------------------------------------------------

TEST_F(BridgesTest, NativeProxiesAreReusedUntilRemoved) {
    using Native::NativeProxyUtility;
    using Privacy::PrivacyPolicyViewController;
    // Holds one entry for each run of the initializer, so its size tells how many objects were
    // really made.
    std::vector<size_t> initialised;
    auto make = [&] {
        return NativeProxyUtility::GetOrAddNativeProxy<PrivacyPolicyViewController>(
            "receiver", {},
            [&](PrivacyPolicyViewController& c, const std::vector<engine::Component*>& all) {
                // Setup happens while the object is inactive, so the component is not live before
                // it has been set up.
                EXPECT_FALSE(c.GetObject().ActiveSelf()) << "initialised before it is activated";
                initialised.push_back(all.size());
            });
    };
    auto* a = make();
    ASSERT_NE(a, nullptr);
    // The same type and name give back the same component, and the initializer does not run a
    // second time.
    EXPECT_EQ(make(), a);
    EXPECT_EQ(initialised.size(), 1u);
    engine::Object* parent = NativeProxyUtility::NativeProxyParent();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->Name(), "NativeProxyParent");
    EXPECT_EQ(a->GetObject().ParentObject(), parent);
    EXPECT_TRUE(a->GetObject().ActiveSelf());
    EXPECT_EQ(NativeProxyUtility::GetNativeProxy<PrivacyPolicyViewController>("receiver"), a);

    EXPECT_TRUE(NativeProxyUtility::RemoveNativeProxy<PrivacyPolicyViewController>("receiver"));
    // Nothing is left to remove, which is reported as false and not as an error.
    EXPECT_FALSE(NativeProxyUtility::RemoveNativeProxy<PrivacyPolicyViewController>("receiver"));
    EXPECT_EQ(NativeProxyUtility::GetNativeProxy<PrivacyPolicyViewController>("receiver"), nullptr);
    world.Step();
    // The object hangs under the parent that is destroyed below, so the pointer is not read after
    // that.
    auto* b = make();
    EXPECT_EQ(initialised.size(), 2u) << "a new object after the removal";

    // Destroying the parent from outside must not leave the utility with a stale pointer: it has
    // to notice and make another.
    world.GetWorld().Destroy(*parent);
    world.Step();
    engine::Object* again = NativeProxyUtility::NativeProxyParent();
    ASSERT_NE(again, nullptr);
    (void)b;
    auto* c = make();
    EXPECT_EQ(c->GetObject().ParentObject(), again) << "the parent is made again when it is gone";
}

// ---- metadata --------------------------------------------------------------------

TEST_F(BridgesTest, PolicyAddressesFollowTheDeviceLanguage) {
    // "PT" is in upper case on purpose, as the device reports "pt" and the entry must match all
    // the same. The German entry leaves out the terms address, while the Portuguese one gives an
    // empty one.
    const std::string node = R"("core_applicationMetadata": {
        "privacyPolicyUrl": "https://x.example/pp", "termsOfServiceUrl": "https://x.example/tos",
        "localizedUrls": [
          {"isoLanguageCode": "PT", "privacyPolicyUrl": "https://x.example/pt/pp", "termsOfServiceUrl": ""},
          {"isoLanguageCode": "de", "privacyPolicyUrl": "https://x.example/de/pp"}]})";
    struct Case {
        std::string language, country;
        // An empty region means that the current region is expected, because the device's country
        // gives none.
        std::string region, culture, privacy, terms;
    };
    // A language with an entry of its own uses it entirely: for "pt" and "de" the terms address is
    // empty and does not fall back to the general one. "en" and "fr" have no entry and get the
    // general addresses. "ZZ" is not accepted as a region, so the culture is plain "fr".
    const Case cases[] = {
        {"pt", "BR", "BR", "pt-BR", "https://x.example/pt/pp", ""},
        {"de", "", "", "de", "https://x.example/de/pp", ""},
        {"en", "US", "US", "en-US", "https://x.example/pp", "https://x.example/tos"},
        {"fr", "ZZ", "", "fr", "https://x.example/pp", "https://x.example/tos"},
    };
    Start(DocumentWith(node), true, {"Core", "Metadata"});
    auto metadata = Core::GetService<Metadata::IApplicationMetadataService>();
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->StoreApplicationIdentifier(), engine::Application::Identifier());
    for (const Case& c : cases) {
        android::Device::Update([&](android::DeviceSettings& s) {
            s.locale.language = c.language;
            s.locale.country = c.country;
        });
        // The provider has to be initialized again after each change of the device's locale; the
        // metadata service then follows without a restart.
        Metadata::SystemLocaleProvider::Initialize();
        std::string region = c.region.empty()
                                 ? Metadata::RegionInfo::CurrentRegion()->TwoLetterISORegionName()
                                 : c.region;
        EXPECT_EQ(Metadata::SystemLocaleProvider::RegionInfo()->TwoLetterISORegionName(), region)
            << c.language;
        EXPECT_EQ(Metadata::SystemLocaleProvider::CultureInfo()->Name(), c.culture) << c.language;
        // An absent address would read "null", so it cannot pass for one that is present but
        // empty.
        EXPECT_EQ(metadata->GetPrivacyPolicyUrl().value_or("null"), c.privacy) << c.language;
        EXPECT_EQ(metadata->GetTermsOfServiceUrl().value_or("null"), c.terms) << c.language;
    }
    Metadata::Configuration::ApplicationMetadataConfigNode n;
    // A fresh node already holds current values, so there is nothing to upgrade and the result is
    // false.
    EXPECT_FALSE(n.UpgradeVersion());
    n.advertisingAttributionReportEndpoint = std::string(
        Metadata::Configuration::ApplicationMetadataConfigNode::LegacyAttributionReportEndpoint);
    // True tells that the node was changed: an endpoint equal to the legacy one is replaced by the
    // default.
    EXPECT_TRUE(n.UpgradeVersion());
    EXPECT_EQ(
        n.advertisingAttributionReportEndpoint,
        Metadata::Configuration::ApplicationMetadataConfigNode::DefaultAttributionReportEndpoint);
}

}  // namespace
}  // namespace platformtest
