/*
 * Builds one persistent facade object with the ad, analytics and region mechanisms as its
 * children, and offers them to the game as static calls and static events. The start is a
 * repeatable chain: CheckAndInitProviders runs at build, at core initialization, at consent
 * changes and after the social SDK is up, and its flags keep finished steps from running twice.
 * Analytics consent opens attribution, attribution opens the ad routine, and InitAds then makes
 * the provider and hands it to the mechanisms. Mechanism events travel back through the relays to
 * the static events. Static calls go through Live, so without a facade they mostly do nothing or
 * return false or empty text.
 */
#include "sdk/ads/MOXTA.h"

#include <mutex>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/platform/Resources.h"
#include "engine/prefs/Prefs.h"
#include "sdk/ads/AnalyticsTracker.h"
#include "sdk/ads/AppLovinProvider.h"
#include "sdk/ads/AppsFlyerProvider.h"
#include "sdk/ads/BannerMechanism.h"
#include "sdk/ads/CrossPromoRewardedSource.h"
#include "sdk/ads/InterstitialMechanism.h"
#include "sdk/ads/DeviceRegionMechanism.h"
#include "sdk/ads/ParseParameters.h"
#include "sdk/ads/Platform.h"
#include "sdk/ads/RewardedMechanism.h"
#include "sdk/ads/SubscriptionReporter.h"
#include "sdk/ads/TesterGUI.h"
#include "sdk/ads/WhitelistMechanism.h"
#include "sdk/core/Consent/IConsentService.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/ThreadUtility.h"
#include "vendor/Mediation.h"
#include "vendor/Social.h"

namespace Vantorp::HyperCasual {

namespace {

using Quorvane::Privacy::ConsentStatus;
using Quorvane::Privacy::ConsentType;
using Quorvane::Privacy::IConsentService;
using Quorvane::Firebase::IFirebaseCrashlyticsService;
using Quorvane::Firebase::IFirebaseRemoteConfigService;
using Quorvane::Firebase::IFirebaseService;
using Quorvane::Threading::ThreadUtility;

constexpr const char* kVersion = "1.0.0-wreckway";

// The SDK modules of this build, reported as crash keys.
const std::vector<std::pair<std::string, std::string>>& Modules() {
    // Held in a function-local static, so CoreModules can return a reference that outlives the
    // call.
    static const std::vector<std::pair<std::string, std::string>> rows{
        {"core", "1.0.0/beta"},          {"consent", "1.0.0/beta"},
        {"logger", "1.0.0/beta"},        {"assets", "1.0.0/beta"},
        {"crosspromo", "1.0.0/beta"},    {"crosspromo_telk", "1.0.0/beta"},
        {"advertisements", "1.0.0/beta"}, {"inapp_purchases", "1.0.0/beta"},
        {"inapp_purchases_android_gp", "1.0.0/beta"},
    };
    return rows;
}

// State that outlives the facade. Listeners may subscribe, and the provider factory and
// cross-promotion sources may be set, before the facade is built. The initial values of the last
// four fields are repeated in ResetStaticState, so a changed default has to be changed in both
// places.
struct Statics {
    rt::Event<> videoSuccess, videoFail, videoCancel, videoDisplay, videoClick, interstitialClose,
        interstitialDisplay, interstitialClick, interstitialFail, initializationStart, bannerDisplay,
        backFromBackground, loginSuccess, loginFail, loggedOut, fbInitComplete;
    rt::Event<std::map<std::string, std::string>> conversionData;
    engine::Ref<MOXTA> instance;
    bool wasDestroyed = false;
    bool initializationComplete = false;
    std::string providerClass = "AppLovinProvider";
    MOXTA::ProviderFactory providerFactory;
    CrossPromoAdSource cpInterstitials = CrossPromoServiceInterstitialSource();
    CrossPromoAdSource cpBanners = CrossPromoServiceBannerSource();
};

// Built at first use, so another file's static initializer can already reach the events. The
// object keeps its address for the whole run, which is why SetAdEvents may capture it by
// reference.
Statics& S() {
    static Statics s;
    return s;
}

std::shared_ptr<IConsentService> Consent() { return Core::GetService<IConsentService>(); }
std::shared_ptr<IFirebaseRemoteConfigService> RemoteConfig() {
    return Core::GetService<IFirebaseRemoteConfigService>();
}

// A missing consent service reads as Unknown, the same as an unanswered question. The chain
// therefore waits instead of taking the absence for a refusal.
ConsentStatus StatusOf(ConsentType type) {
    auto consent = Consent();
    return consent ? consent->GetConsentStatus(type) : ConsentStatus::Unknown;
}

// Work that may arrive on a Java thread runs on the main thread, and only
// while the facade is alive.
template <class F>
void OnMain(engine::Ref<MOXTA> self, F f) {
    // The reference is resolved inside the queued job, not before it is queued, because the facade
    // can be destroyed in between. The callable is copied into the job, so it must not capture
    // locals by reference.
    ThreadUtility::ExecuteOnMainThread([self, f] {
        if (MOXTA* m = self.Get()) f(*m);
    });
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& MOXTA::CoreModules() { return Modules(); }
std::string MOXTA::VersionText() { return kVersion; }

// ---- events

rt::Event<>& MOXTA::VideoSuccessEvent() { return S().videoSuccess; }
rt::Event<>& MOXTA::VideoFailEvent() { return S().videoFail; }
rt::Event<>& MOXTA::VideoCancelEvent() { return S().videoCancel; }
rt::Event<>& MOXTA::VideoDisplayEvent() { return S().videoDisplay; }
rt::Event<>& MOXTA::VideoClickEvent() { return S().videoClick; }
rt::Event<>& MOXTA::InterstitialCloseEvent() { return S().interstitialClose; }
rt::Event<>& MOXTA::InterstitialDisplayEvent() { return S().interstitialDisplay; }
rt::Event<>& MOXTA::InterstitialClickEvent() { return S().interstitialClick; }
rt::Event<>& MOXTA::InterstitialFailEvent() { return S().interstitialFail; }
rt::Event<>& MOXTA::InitializationStartEvent() { return S().initializationStart; }
rt::Event<std::map<std::string, std::string>>& MOXTA::ReceivedConversionData() {
    return S().conversionData;
}
rt::Event<>& MOXTA::BannerDisplayEvent() { return S().bannerDisplay; }
rt::Event<>& MOXTA::BackFromBackgroundEvent() { return S().backFromBackground; }
rt::Event<>& MOXTA::LoginInGCSuccessfullEvent() { return S().loginSuccess; }
rt::Event<>& MOXTA::LoginInGCFailEvent() { return S().loginFail; }
rt::Event<>& MOXTA::LoggedOutGC() { return S().loggedOut; }
rt::Event<>& MOXTA::FbInitComplete() { return S().fbInitComplete; }

// Only stores the choice; InitAds reads it once, so it has to be set before that. The class name
// also becomes the name of the provider's object. With an empty factory an AppLovinProvider is
// made, whatever the name says.
void MOXTA::SetMediationProvider(std::string className, ProviderFactory factory) {
    S().providerClass = std::move(className);
    S().providerFactory = std::move(factory);
}

// The sources are kept in the statics for mechanisms made later (Build and InitBanner read them
// there) and are also passed to the mechanisms that already exist. Either order of this call and
// the start gives the same sources.
void MOXTA::SetCrossPromoSources(CrossPromoAdSource interstitials, CrossPromoAdSource banners) {
    S().cpInterstitials = std::move(interstitials);
    S().cpBanners = std::move(banners);
    MOXTA* m = Live();
    if (!m) return;
    if (auto* i = m->Interstitials()) i->SetCrossPromoSource(S().cpInterstitials);
    if (auto* b = m->Banner()) b->SetCrossPromoSource(S().cpBanners);
}

// Clears the events in place rather than replacing the Statics object, since relays hold a
// reference to it. The facade object itself is not destroyed here; only the reference to it is
// dropped, after which StartMOXTA can build a new one.
void MOXTA::ResetStaticState() {
    auto& s = S();
    for (auto* e : {&s.videoSuccess, &s.videoFail, &s.videoCancel, &s.videoDisplay, &s.videoClick,
                    &s.interstitialClose, &s.interstitialDisplay, &s.interstitialClick,
                    &s.interstitialFail, &s.initializationStart, &s.bannerDisplay,
                    &s.backFromBackground, &s.loginSuccess, &s.loginFail, &s.loggedOut,
                    &s.fbInitComplete})
        e->Clear();
    s.conversionData.Clear();
    AppsFlyerProvider::ResetStaticState();
    s.instance.Reset();
    s.wasDestroyed = false;
    s.initializationComplete = false;
    s.providerClass = "AppLovinProvider";
    s.providerFactory = nullptr;
    s.cpInterstitials = CrossPromoServiceInterstitialSource();
    s.cpBanners = CrossPromoServiceBannerSource();
}

// ---- start

MOXTA* MOXTA::Live() { return S().wasDestroyed ? nullptr : S().instance.Get(); }

// The instance is stored before Build runs, because Build reads parameters through static calls
// that look the facade up with Live. Stored afterwards, the local configuration would read as
// empty during the build.
void MOXTA::StartMOXTA() {
    if (S().wasDestroyed || !engine::World::Current() || S().instance) return;
    auto& object = engine::CreateObject("MOXTA");
    auto* facade = object.AddComponent<MOXTA>();
    S().instance = engine::Ref<MOXTA>(facade);
    engine::DontDestroyOnLoad(object);
    facade->Build();
}

// Unlike Live, this builds the facade when there is none. After the facade has been destroyed it
// returns null and does not build another, so a late call during shutdown cannot bring the object
// back. Without a current world the start does nothing and the result is null too.
MOXTA* MOXTA::Instance() {
    if (S().wasDestroyed) return nullptr;
    if (!S().instance) StartMOXTA();
    return S().instance.Get();
}

bool MOXTA::InitializationComplete() { return S().initializationComplete; }

void MOXTA::LoadConfiguration() {
    // Dropped first, so that a missing or malformed file leaves no configuration at all.
    // GetLocalParameter then answers empty text for each key, and the code that reads the keys
    // falls back to its defaults.
    configuration_.reset();
    auto text = engine::Resources::LoadText("Android/AndroidConfiguration");
    if (!text) {
        engine::Debug::LogWarning("MOXTA :: LoadConfiguration :: no local configuration");
        return;
    }
    auto root = rt::ReadPropertyList(*text);
    if (root && root->IsDictionary())
        configuration_ = std::move(root);
    else
        engine::Debug::LogWarning(
            "MOXTA :: LoadConfiguration :: the local configuration is not a dictionary");
}

template <class T>
static T* AddChild(engine::Object& parent, const char* name) {
    auto& child = engine::CreateObject(name);
    child.GetTransform().SetParent(&parent.GetTransform(), false);
    return child.AddComponent<T>();
}

// The order matters. The self reference comes first because the subscriptions below capture it,
// and the configuration is loaded before the mechanisms because they are given a reader that
// depends on it. The provider chain runs only after the session flags are read and the analytics
// tracker exists.
void MOXTA::Build() {
    self_ = engine::Ref<MOXTA>(this);
    LoadConfiguration();
    auto* interstitial = AddChild<InterstitialMechanism>(GetObject(), "InterstitialMechanism");
    interstitial->SetParameterReader([](const std::string& key) { return GetParameter(key); });
    interstitial->SetCrossPromoSource(S().cpInterstitials);
    // These callbacks capture nothing and go through the static calls, which look up the banner at
    // each use. They therefore work although the banner does not exist yet at this point, and they
    // follow a banner that is made anew.
    interstitial->SetBannerControl({[] { return BannerMechanism::BannerOnScreen(); },
                                    [] { ShowBanner(); }, [] { HideBanner(); }});
    interstitial->Initialize();
    interstitialMechanism_ = engine::Ref<InterstitialMechanism>(interstitial);
    auto* rewarded = AddChild<RewardedMechanism>(GetObject(), "RewardedMechanism");
    rewarded->SetParameterReader([](const std::string& key) { return GetParameter(key); });
    rewarded->Initialize();
    rewardedMechanism_ = engine::Ref<RewardedMechanism>(rewarded);
    // Only the exact text "FALSE" turns this off; an absent key or another spelling such as
    // "false" still creates the reporter.
    if (GetParameter("HC_SUB_TRACKING") != "FALSE")
        subscriptionReporter_ = engine::Ref<SubscriptionReporter>(
            AddChild<SubscriptionReporter>(GetObject(), "SubscriptionReporter"));

    // A missing key counts as 1, so the first run is the first session. The 0 is written at once,
    // while isFirstSession_ stays true for the rest of this run, where WaitBeforeInitAdsProvider
    // uses it to allow extra time.
    if (engine::Prefs::GetInt("MOXTA_FIRST_SESSION", 1) == 1) {
        isFirstSession_ = true;
        engine::Prefs::SetInt("MOXTA_FIRST_SESSION", 0);
    }
    if (engine::Prefs::GetInt("MOXTA_NO_ADS", 0) == 1) noAds_ = true;
    SubscribeConsent();

    auto* whitelist = AddChild<WhitelistMechanism>(GetObject(), "WhitelistMechanism");
    whitelist->Initialize();
    whitelistMechanism_ = engine::Ref<WhitelistMechanism>(whitelist);
    deviceRegionMechanism_ = engine::Ref<DeviceRegionMechanism>(
        AddChild<DeviceRegionMechanism>(GetObject(), "DeviceRegionMechanism"));
    analyticsTracker_ =
        engine::Ref<AnalyticsTracker>(AddChild<AnalyticsTracker>(GetObject(), "AnalyticsTracker"));

    // A first pass that does not wait for the core. If the consent service is not there yet,
    // analytics consent is Unknown and attribution and ads stay closed, but the banner mechanism
    // is made and the social SDK is started.
    CheckAndInitProviders();
    SubscribeTesterPanel();
    // When the core is already up, its success event may have been raised before this
    // subscription, so the handler is called directly. A later success runs the handler again,
    // which makes a new consent subscription.
    if (Core::IsInitialized()) OnCoreInitialization();
    core_ += Core::InitializationSucceeded().SubscribeScoped([self = self_] {
        if (MOXTA* m = self.Get()) m->OnCoreInitialization();
    });
    // The consent subscription belongs to a service of the core that is going down.
    // OnCoreInitialization subscribes again after the next start.
    core_ += Core::WillDeinitialize().SubscribeScoped([self = self_] {
        if (MOXTA* m = self.Get()) m->consentChanged_.Reset();
    });
}

// One subscription at a time, so that a change runs the chain once.
void MOXTA::SubscribeConsent() {
    // Reset before the service is looked up, so that no old subscription remains when there is no
    // consent service.
    consentChanged_.Reset();
    if (auto consent = Consent())
        consentChanged_ = consent->ConsentStatusChanged().SubscribeScoped(
            [self = self_](ConsentType, ConsentStatus) {
                OnMain(self, [](MOXTA& m) { m.OnConsentStatusChanged(); });
            });
}

// Whichever consent changed, the whole chain runs again. Each step reads the status it needs and
// checks whether it has already been done.
void MOXTA::OnConsentStatusChanged() { CheckAndInitProviders(); }

// The tester panel exists only in a run whose remote configuration loads
// after the start with "TESTER_GUI_ON" set to "TRUE".
void MOXTA::SubscribeTesterPanel() {
    auto remote = RemoteConfig();
    if (!remote) return;
    // One handler serves both outcomes, and the first answer drops both subscriptions. If the
    // first attempt fails, a later successful load in the same run no longer opens the panel.
    auto answered = [self = self_](bool loaded) {
        OnMain(self, [loaded](MOXTA& m) {
            m.testerLoaded_.Reset();
            m.testerFailed_.Reset();
            // GetParameter falls back to the local configuration, so a local "TRUE" also opens the
            // panel when the loaded remote configuration has no value for the key.
            if (loaded && GetParameter("TESTER_GUI_ON") == "TRUE" && !TesterGUI::Instance())
                AddChild<TesterGUI>(m.GetObject(), "TesterGUI");
        });
    };
    testerLoaded_ = remote->RemoteConfigLoadingSucceeded().SubscribeScoped(
        [answered](Quorvane::Firebase::RemoteConfigDictionary&) { answered(true); });
    testerFailed_ = remote->RemoteConfigLoadingFailed().SubscribeScoped([answered] { answered(false); });
}

// A remote configuration that is ready is fetched at once; otherwise the fetch waits for its
// initialization event, and that subscription is dropped after one use. The chain then runs again
// because the consent service can now answer, and the consent subscription is renewed for the same
// reason.
void MOXTA::OnCoreInitialization() {
    Quorvane::Log::Info("MOXTA :: OnCoreInitialization");
    if (auto remote = RemoteConfig()) {
        if (remote->IsRemoteConfigInitialized()) {
            Quorvane::Log::Info("MOXTA :: OnCoreInitialization :: IsRemoteConfigInitialized");
            remote->FetchRemoteConfig();
        } else {
            remoteInitialized_ = remote->FirebaseRemoteConfigInitializedSuccessful().SubscribeScoped(
                [self = self_] {
                    OnMain(self, [](MOXTA& m) {
                        m.remoteInitialized_.Reset();
                        Quorvane::Log::Info("MOXTA :: OnFirebaseRemoteConfigInitializedSuccessfulEvent");
                        Quorvane::Log::Info("MOXTA :: FetchRemoteConfig");
                        if (auto r = RemoteConfig()) r->FetchRemoteConfig();
                    });
                });
        }
    }
    if (auto crash = Core::GetService<IFirebaseCrashlyticsService>()) {
        crash->SetCustomKey("MOXTA Version", std::string(kVersion));
        for (const auto& [name, text] : Modules()) crash->SetCustomKey(name, text);
    }
    CheckAndInitProviders();
    SubscribeConsent();
}

// ---- the chain

void MOXTA::CheckAndInitProviders() {
    if (StatusOf(ConsentType::Analytics) != ConsentStatus::Unknown && !appsFlyer_) InitAppsFlyer();
    if (!engine::World::Current()->Find("BannerMechanism")) InitBanner();
    if (!adsInitialized_ && appsFlyer_) StartAdsWhenReady();
    InitSocial();
    if (AnalyticsTracker* t = analyticsTracker_.Get()) t->TrackNoTablet();
}

// The relay and the consent are set before Initialize, so the provider starts with the right
// consent and early conversion data is not missed. An empty app id or key only gives a warning;
// the provider is initialized all the same.
void MOXTA::InitAppsFlyer() {
    auto* provider = AddChild<AppsFlyerProvider>(GetObject(), "AppsFlyerProvider");
    appsFlyer_ = engine::Ref<AppsFlyerProvider>(provider);
    conversionRelay_ = provider->ReceivedConversionData.SubscribeScoped([self = self_] {
        if (MOXTA* m = self.Get()) m->OnReceivedConversionData();
    });
    provider->SetAnalyticsConsent(StatusOf(ConsentType::Analytics) == ConsentStatus::Granted);
    const std::string appId = GetLocalParameter("AppsFlyer_appId");
    const std::string devKey = GetLocalParameter("AppsFlyer_devKey");
    if (appId.empty() || devKey.empty())
        engine::Debug::LogWarning(
            "MOXTA :: InitAppsFlyer :: the local configuration has no attribution app id or key");
    provider->Initialize(appId, devKey);
    // Purchases made before attribution existed are replayed here. The queue is moved to a local
    // first, so the loop does not run over a member that TrackPurchase can append to. Since
    // appsFlyer_ is already set, the replayed purchases reach the provider and are not queued
    // again. No store extensions are needed, as deferred purchases were turned away before
    // queuing.
    auto queued = std::move(purchaseQueue_);
    purchaseQueue_.clear();
    for (const Product& p : queued) TrackPurchase(p, nullptr, false);
}

void MOXTA::InitBanner() {
    auto& object = engine::CreateObject("BannerMechanism");
    engine::DontDestroyOnLoad(object);
    auto* banner = object.AddComponent<BannerMechanism>();
    bannerMechanism_ = engine::Ref<BannerMechanism>(banner);
    banner->SetCrossPromoSource(S().cpBanners);
    relays_ += banner->BannerShown.SubscribeScoped([] { S().bannerDisplay.Raise(); });
    // InitAds gives its provider to the banner that exists at that moment. This line serves a
    // banner created after that, which would otherwise have no provider.
    if (IAdsProvider* p = AdsProvider()) banner->SetAdsProvider(p);
}

void MOXTA::OnReceivedConversionData() {
    AppsFlyerProvider* provider = appsFlyer_.Get();
    if (provider && provider->Data()) S().conversionData.Raise(*provider->Data());
}

// While the wait runs, adsInitialized_ is still false, so the chain can come here again; the
// waiting flag stops a second wait. Whether to wait is read from the local configuration only,
// since the remote one is what is being waited for. If it is already loaded, or there is no such
// service, the routine starts directly.
void MOXTA::StartAdsWhenReady() {
    if (waitingForRemoteConfig_) return;
    auto remote = RemoteConfig();
    if (GetLocalParameter("initialize_after_remote_config") == "TRUE" && remote &&
        !remote->IsRemoteConfigLoaded()) {
        // The first of loaded, failed or the time-out starts the routine.
        waitingForRemoteConfig_ = true;
        auto go = [self = self_] {
            OnMain(self, [](MOXTA& m) {
                // More than one answer can be queued for the main thread before the first one
                // runs. The first clears the flag and the rest stop here, so the ad routine is
                // started once.
                if (!m.waitingForRemoteConfig_) return;
                m.waitingForRemoteConfig_ = false;
                m.remoteLoaded_.Reset();
                m.remoteFailed_.Reset();
                m.StartRoutine(m.WaitBeforeInitAdsProvider());
            });
        };
        remoteLoaded_ = remote->RemoteConfigLoadingSucceeded().SubscribeScoped(
            [go](Quorvane::Firebase::RemoteConfigDictionary&) { go(); });
        remoteFailed_ = remote->RemoteConfigLoadingFailed().SubscribeScoped(go);
        StartRoutine(WaitForRemoteConfig());
        return;
    }
    StartRoutine(WaitBeforeInitAdsProvider());
}

// The time-out is not cancelled when an answer comes; it wakes up, finds the flag cleared and
// ends. If it wakes first, it clears the flag itself and drops both subscriptions, so a late
// answer starts nothing.
engine::Routine MOXTA::WaitForRemoteConfig() {
    co_await engine::WaitRealSeconds{RemoteConfigWait};
    if (!waitingForRemoteConfig_) co_return;
    engine::Debug::LogWarning("MOXTA :: remote configuration did not come in time; starting ads");
    waitingForRemoteConfig_ = false;
    remoteLoaded_.Reset();
    remoteFailed_.Reset();
    StartRoutine(WaitBeforeInitAdsProvider());
}

// Both spellings of the key are accepted, and the second is read only when the first is empty. A
// first value that is present but cannot be parsed gives 6 seconds, without trying the second key.
float MOXTA::FirstSessionWait() const {
    std::string text = GetLocalParameter("deeplink_wait_time");
    if (text.empty()) text = GetLocalParameter("deepling_wait_time");
    if (auto seconds = ParseSeconds(text)) return *seconds;
    return 6.0f;
}

// The flag is set before the first wait, so that later passes of the chain do not start this
// routine again. With "wait_for_deeplink" at "TRUE" and no wait time configured, a first session
// waits for the end of the frame and then 6 seconds; later sessions skip the 6 seconds. If there
// is still no conversion data, the routine ends and the event calls InitAds, with no time limit.
// Otherwise InitAds follows directly.
engine::Routine MOXTA::WaitBeforeInitAdsProvider() {
    adsInitialized_ = true;
    co_await engine::WaitEndOfFrame{};
    const bool waitForDeeplink = GetLocalParameter("wait_for_deeplink") == "TRUE";
    if (isFirstSession_ && waitForDeeplink) co_await engine::WaitRealSeconds{FirstSessionWait()};
    AppsFlyerProvider* provider = appsFlyer_.Get();
    if (waitForDeeplink && provider && !provider->HasConversionData()) {
        waitingForConversion_ = true;
        conversionForAds_ = provider->ReceivedConversionData.SubscribeScoped([self = self_] {
            if (MOXTA* m = self.Get()) m->InitAds();
        });
        co_return;
    }
    InitAds();
}

// Reached from the routine or from the conversion event, so it first drops that subscription and
// then lets only one call through. initializationComplete is set before the provider is made: it
// means that the start has been carried out, not that the ad SDK is ready, which SummaryField asks
// the mediation about separately.
void MOXTA::InitAds() {
    conversionForAds_.Reset();
    waitingForConversion_ = false;
    if (!Consent() || S().initializationComplete) return;
    S().initializationComplete = true;
    S().initializationStart.Raise();
    const bool manualCaching = GetLocalParameter("manual_interstitial_caching") == "TRUE";
    auto& object = engine::CreateObject(S().providerClass);
    object.GetTransform().SetParent(&GetTransform(), false);
    IAdsProvider* provider = nullptr;
    if (S().providerFactory) {
        provider = S().providerFactory(object);
    } else {
        auto* applovin = object.AddComponent<AppLovinProvider>();
        // This provider reads the local configuration alone, whereas the interstitial and rewarded
        // mechanisms read the remote value first.
        applovin->SetParameterReader([](const std::string& key) { return GetLocalParameter(key); });
        provider = applovin;
    }
    if (!provider) {
        engine::Debug::LogError("MOXTA :: InitAds :: the ad provider could not be made");
        return;
    }
    adsProvider_ = provider;
    // A provider does not have to be an engine component. When it is one, this reference lets
    // AdsProvider notice that the engine has destroyed it, which the plain interface pointer
    // cannot show.
    if (auto* c = dynamic_cast<engine::Component*>(provider))
        adsProviderComponent_ = engine::Ref<engine::Component>(c);
    // Unknown and Denied are both passed on as no consent. Consent and relays are set before
    // Initialize, so the provider does not start without them and events raised during its
    // initialization are relayed. The mechanisms receive the provider only afterwards.
    provider->SetConsent(StatusOf(ConsentType::PrivacyPolicy) == ConsentStatus::Granted);
    SetAdEvents();
    provider->Initialize(!manualCaching);
    if (BannerMechanism* b = bannerMechanism_.Get()) b->SetAdsProvider(provider);
    if (InterstitialMechanism* i = interstitialMechanism_.Get()) i->SetAdsProvider(provider);
    if (RewardedMechanism* r = rewardedMechanism_.Get()) r->SetAdsProvider(provider);
}

// Runs once, from InitAds. The subscriptions go into relays_, which OnDestroy clears, and the
// tracker is captured as a reference that is checked at each event, because it can be gone by
// then.
void MOXTA::SetAdEvents() {
    auto& s = S();
    // The analytics event goes first, then the facade's event.
    auto tracker = analyticsTracker_;
    if (InterstitialMechanism* i = interstitialMechanism_.Get()) {
        relays_ += i->InterstitialCloseEvent.SubscribeScoped([&s] { s.interstitialClose.Raise(); });
        relays_ += i->InterstitialDisplayEvent.SubscribeScoped([&s, tracker](std::string placement) {
            if (auto* t = tracker.Get()) t->TrackDisplay(AdType::interstitial, placement);
            s.interstitialDisplay.Raise();
        });
        relays_ += i->InterstitialClickEvent.SubscribeScoped([&s] { s.interstitialClick.Raise(); });
        relays_ += i->InterstitialFailEvent.SubscribeScoped([&s] { s.interstitialFail.Raise(); });
    }
    if (RewardedMechanism* r = rewardedMechanism_.Get()) {
        relays_ += r->VideoCachedSuccessfulEvent.SubscribeScoped([tracker] {
            if (auto* t = tracker.Get()) t->TrackFill(AdType::rewarded);
        });
        // For a cancelled video the facade's event is raised first and the tracker is told after
        // it.
        relays_ += r->VideoCanceledEvent.SubscribeScoped([&s, tracker] {
            s.videoCancel.Raise();
            if (auto* t = tracker.Get()) t->TrackFill(AdType::rewarded);
        });
        relays_ += r->VideoClickEvent.SubscribeScoped([&s] { s.videoClick.Raise(); });
        relays_ += r->VideoSuccessEvent.SubscribeScoped([&s] { s.videoSuccess.Raise(); });
        relays_ += r->VideoFailEvent.SubscribeScoped([&s, tracker](std::string placement) {
            if (auto* t = tracker.Get()) t->StartFailureCheck(AdType::rewarded, placement);
            s.videoFail.Raise();
        });
        relays_ += r->VideoDisplayEvent.SubscribeScoped([&s, tracker](std::string placement) {
            if (auto* t = tracker.Get()) t->TrackDisplay(AdType::rewarded, placement);
            s.videoDisplay.Raise();
        });
    }
    // The banner event is raised from here and also from the mechanism's BannerShown, subscribed
    // in InitBanner. This relay records a display with the tracker; the other one only raises the
    // event.
    if (IAdsProvider* p = adsProvider_)
        relays_ += p->BannerShowEvent().SubscribeScoped([&s, tracker] {
            if (auto* t = tracker.Get()) t->TrackDisplay(AdType::banner, "");
            s.bannerDisplay.Raise();
        });
}

// Init is asked for once. Its callback runs the chain again and so comes back here, this time past
// the initialized check, to apply the consent settings. The data processing options are set once,
// after the privacy policy is granted. Advertiser tracking is set at each pass, and an Unknown
// status leaves it as it was.
void MOXTA::InitSocial() {
    auto& social = sim::Social::Instance();
    if (!isFbInitStarted_ && !social.IsInitialized()) {
        isFbInitStarted_ = true;
        social.Init(GetLocalParameter("Facebook_appId"), [self = self_] {
            OnMain(self, [](MOXTA& m) {
                S().fbInitComplete.Raise();
                m.CheckAndInitProviders();
            });
        });
    }
    if (!social.IsInitialized()) return;
    if (!isFbCcpaSet_ && StatusOf(ConsentType::PrivacyPolicy) == ConsentStatus::Granted) {
        social.SetDataProcessingOptions({});
        isFbCcpaSet_ = true;
    }
    ConsentStatus adId = StatusOf(ConsentType::AdvertisingIdentifier);
    if (adId == ConsentStatus::Granted) social.SetAdvertiserTrackingEnabled(true);
    if (adId == ConsentStatus::Denied) social.SetAdvertiserTrackingEnabled(false);
}

// ---- the instance's life

AppsFlyerProvider* MOXTA::AppsFlyer() const { return appsFlyer_.Get(); }
AnalyticsTracker* MOXTA::Analytics() const { return analyticsTracker_.Get(); }
InterstitialMechanism* MOXTA::Interstitials() const { return interstitialMechanism_.Get(); }
BannerMechanism* MOXTA::Banner() const { return bannerMechanism_.Get(); }
SubscriptionReporter* MOXTA::Subscriptions() const { return subscriptionReporter_.Get(); }
RewardedMechanism* MOXTA::Rewarded() const { return rewardedMechanism_.Get(); }
IAdsProvider* MOXTA::AdsProvider() const {
    if (adsProviderComponent_.IsAlive() || !dynamic_cast<engine::Component*>(adsProvider_))
        return adsProvider_;
    return nullptr;
}

// Raised only on the change from paused to running, so a "not paused" call without an earlier
// pause, such as one at launch, is ignored.
void MOXTA::OnApplicationPause(bool paused) {
    if (isPaused_ && !paused) S().backFromBackground.Raise();
    isPaused_ = paused;
}

void MOXTA::OnDestroy() {
    // Only the held instance sets the flag; another object of this class being destroyed does not
    // close the facade. Once set, Live and Instance return null until ResetStaticState.
    if (S().instance.Get() == this) S().wasDestroyed = true;
    consentChanged_.Reset();
    relays_.Clear();
    core_.Clear();
}

// ---- consent check

void MOXTA::CheckIfConsentDefined() {
    auto consent = Consent();
    if (!consent) return;
    if (consent->GetConsentStatus(ConsentType::PrivacyPolicy) == ConsentStatus::Unknown ||
        consent->GetConsentStatus(ConsentType::AdvertisingIdentifier) == ConsentStatus::Unknown)
        Quorvane::Log::Warning(UndefinedConsentMessage);
}

// ---- ads

bool MOXTA::IsInterstitialReady(const std::string& placement) {
    CheckIfConsentDefined();
    MOXTA* m = Live();
    InterstitialMechanism* i = m ? m->Interstitials() : nullptr;
    return i && i->IsInterstitialReady(placement);
}

// The banner is told before the show, and only when an ad is ready, since otherwise nothing will
// cover the screen. The show is passed on even when nothing is ready, so that the mechanism can
// report the fail. With ads disabled the call returns first, and neither close nor fail is raised.
void MOXTA::ShowInterstitial(const std::string& placement) {
    CheckIfConsentDefined();
    MOXTA* m = Live();
    InterstitialMechanism* i = m ? m->Interstitials() : nullptr;
    if (!i || m->noAds_) return;
    if (i->IsInterstitialReady(placement))
        if (BannerMechanism* b = m->Banner()) b->FullscreenAdShowed();
    i->ShowInterstitial(placement);
}

bool MOXTA::IsRewardedReady(const std::string& placement, bool withCP) {
    CheckIfConsentDefined();
    MOXTA* m = Live();
    RewardedMechanism* r = m ? m->Rewarded() : nullptr;
    return r && r->IsRewardedReady(placement, withCP);
}

// The no-ads setting is not consulted, so rewarded videos remain available after DisableAds.
// Readiness is asked with cross-promotion included.
void MOXTA::ShowRewarded(const std::string& placement) {
    CheckIfConsentDefined();
    MOXTA* m = Live();
    RewardedMechanism* r = m ? m->Rewarded() : nullptr;
    if (!r) return;
    if (r->IsRewardedReady(placement, true))
        if (BannerMechanism* b = m->Banner()) b->FullscreenAdShowed();
    r->ShowRewarded(placement);
}

bool MOXTA::IsRewardedShowed() {
    MOXTA* m = Live();
    RewardedMechanism* r = m ? m->Rewarded() : nullptr;
    return r && r->IsRewardedShowed();
}

void MOXTA::ShowBanner() {
    CheckIfConsentDefined();
    MOXTA* m = Live();
    BannerMechanism* b = m ? m->Banner() : nullptr;
    if (b && !m->noAds_) b->ShowBanner();
}

void MOXTA::HideBanner() {
    MOXTA* m = Live();
    BannerMechanism* b = m ? m->Banner() : nullptr;
    if (b && !m->noAds_) b->HideBanner(true);
}

// The mechanism goes first because it may have its own caching to do; the provider is called
// directly only when the mechanism is gone.
void MOXTA::StartCachingInterstitial() {
    MOXTA* m = Live();
    if (!m || m->noAds_) return;
    if (InterstitialMechanism* i = m->Interstitials())
        i->StartCachingInterstitial();
    else if (IAdsProvider* p = m->AdsProvider())
        p->StartCachingInterstitial();
}

// The permanent choice is stored even without a live facade, and Build reads it at the next start.
// A choice that is not permanent lasts as long as this facade.
void MOXTA::DisableAds(bool permanent) {
    if (permanent) engine::Prefs::SetInt("MOXTA_NO_ADS", 1);
    if (MOXTA* m = Live()) m->noAds_ = true;
}

// ---- parameters

std::string MOXTA::GetLocalParameter(const std::string& key) {
    MOXTA* m = Live();
    if (!m || !m->configuration_) return {};
    const rt::PlistValue* v = m->configuration_->Find(key);
    return v ? v->ToText() : std::string();
}

// Values are given out only after the remote configuration has loaded. Before that, and for an
// unknown key, the answer is empty text.
std::string MOXTA::GetRemoteParameter(const std::string& key) {
    auto remote = RemoteConfig();
    if (!remote || !remote->IsRemoteConfigLoaded()) return {};
    return remote->RemoteConfig().Get(key).value_or(std::string());
}

// An empty remote value counts as absent. With local "TRUE", a remote "FALSE" gives "FALSE" but a
// remote empty text gives "TRUE", so a local setting can be overridden remotely but not blanked.
std::string MOXTA::GetParameter(const std::string& key) {
    std::string remote = GetRemoteParameter(key);
    return remote.empty() ? GetLocalParameter(key) : remote;
}

std::string MOXTA::GetAppId() { return GetLocalParameter("appId"); }

std::string MOXTA::GetDeviceRegion() {
    MOXTA* m = Live();
    DeviceRegionMechanism* d = m ? m->deviceRegionMechanism_.Get() : nullptr;
    return d ? d->GetDeviceLocalization() : DeviceRegionMechanism::ConvertISO3ToISO2("");
}

// ---- other

void MOXTA::SetReviewMode(bool on) {
    MOXTA* m = Live();
    if (!on || !m || m->reviewPopupShowed_) return;
    std::string show = GetParameter("MOXTA_SHOW_IDFA_POPUP");
    for (char& c : show)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (show == "FALSE") return;
    m->reviewPopupShowed_ = true;
    auto consent = Consent();
    if (!consent || consent->GetConsentStatus(ConsentType::AdvertisingIdentifier) == ConsentStatus::Denied)
        return;
    try {
        consent->AskForConsentAsync(ConsentType::AdvertisingIdentifier)
            .OnCompleted([] {}, rt::InlineExecutor::Instance());
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Error while showing popup: ") + e.what());
    }
}

// Asks for privacy policy and analytics in one request; the advertising identifier is left to
// SetReviewMode. The continuation discards the result so that callers get a plain task, and
// without a consent service that task is already complete.
rt::Task<void> MOXTA::ShowConsent() {
    auto consent = Consent();
    if (!consent) return rt::Task<void>::CompletedTask();
    return consent->AskForConsentAsync(ConsentType::PrivacyPolicy | ConsentType::Analytics)
        .ContinueWith([](const auto&) {}, rt::InlineExecutor::Instance());
}

// Without the service the event is dropped, not queued for later. The property and crash calls
// below behave the same way.
void MOXTA::SendEvent(const std::string& name) {
    if (auto a = Core::GetService<IFirebaseService>()) a->LogEvent(name);
}

void MOXTA::SendEvent(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& parameters) {
    auto a = Core::GetService<IFirebaseService>();
    if (!a) return;
    Quorvane::Firebase::AnalyticsParameters p;
    for (const auto& [k, v] : parameters) p.emplace_back(k, v);
    a->LogEvent(name, p);
}

void MOXTA::SetProperty(const std::string& name, const std::string& value) {
    if (auto a = Core::GetService<IFirebaseService>()) a->SetUserPropertyString(name, value);
}

void MOXTA::CrashlyticsSetCustomKey(const std::string& key, const std::string& value) {
    if (auto c = Core::GetService<IFirebaseCrashlyticsService>()) c->SetCustomKey(key, value);
}
void MOXTA::CrashlyticsSetCustomKey(const std::string& key, int32_t value) {
    if (auto c = Core::GetService<IFirebaseCrashlyticsService>()) c->SetCustomKey(key, value);
}
void MOXTA::CrashlyticsSetCustomKey(const std::string& key, float value) {
    if (auto c = Core::GetService<IFirebaseCrashlyticsService>()) c->SetCustomKey(key, value);
}
// A text literal passed as the value picks this overload, because a pointer converts to bool in
// preference to std::string. Callers with literals have to build a std::string themselves.
void MOXTA::CrashlyticsSetCustomKey(const std::string& key, bool value) {
    if (auto c = Core::GetService<IFirebaseCrashlyticsService>()) c->SetCustomKey(key, value);
}
void MOXTA::CrashlyticsLogMessage(const std::string& message) {
    if (auto c = Core::GetService<IFirebaseCrashlyticsService>()) c->LogMessage(message);
}
void MOXTA::CrashlyticsSetUserId(const std::string& id) {
    if (auto c = Core::GetService<IFirebaseCrashlyticsService>()) c->SetUserId(id);
}
void MOXTA::CrashlyticsLogException(const std::exception_ptr& e) {
    if (auto c = Core::GetService<IFirebaseCrashlyticsService>()) c->LogException(e);
}
void MOXTA::SetCrashlyticsCollectionEnabled(bool enabled) {
    if (auto c = Core::GetService<IFirebaseCrashlyticsService>()) c->SetCrashlyticsCollectionEnabled(enabled);
}

void MOXTA::ShowWifiSettings() { Platform::StartActivity("android.settings.WIFI_SETTINGS"); }

// ---- purchases

void MOXTA::TrackPurchase(const Product& purchase, const IStoreExtensions* extensions,
                          bool restoring) {
    if (extensions && extensions->IsPurchaseDeferred(purchase)) return;
    MOXTA* m = Live();
    if (!m) return;
    if (GetParameter("HC_SUB_TRACKING") != "FALSE" &&
        purchase.definition.type == ProductType::Subscription) {
        if (SubscriptionReporter* r = m->subscriptionReporter_.Get()) r->TrackSubscription(purchase);
        if (auto* c = ConversionReporter::Instance())
            c->SubscriptionPurchased(purchase.definition.storeSpecificId);
        return;
    }
    if (AppsFlyerProvider* a = m->appsFlyer_.Get())
        a->TrackAndVerifyPurchase(purchase);
    else
        m->purchaseQueue_.push_back(purchase);
}

void MOXTA::TrackTenjinPurchase(const Product& purchase) { TrackPurchase(purchase, nullptr, false); }

// Lets the game report a missing video itself, through the same failure check that a failed show
// starts.
void MOXTA::TrackNoRewardedVideo(const std::string& placement) {
    MOXTA* m = Live();
    if (AnalyticsTracker* t = m ? m->analyticsTracker_.Get() : nullptr)
        t->StartFailureCheck(AdType::rewarded, placement);
}

// ---- the summary

std::string MOXTA::SummaryField() {
    if (S().wasDestroyed) return "ads=failed";
    MOXTA* m = S().instance.Get();
    if (!m) return "ads=waiting:start";
    if (!Consent()) return "ads=failed";
    if (!m->appsFlyer_) return "ads=waiting:consent";
    if (m->waitingForRemoteConfig_) return "ads=waiting:remote_config";
    if (!S().initializationComplete) return m->adsInitialized_ ? "ads=waiting:deeplink" : "ads=waiting:attribution";
    if (!sim::Mediation::Instance().IsInitialized()) return "ads=waiting:sdk";
    return "ads=initialized";
}

}  // namespace Vantorp::HyperCasual
