#pragma once
// The facade through which the game reaches ads, attribution and ad
// analytics. A component on its own persistent object "MOXTA", but used only
// through static operations and events.
//
// Its start builds the child mechanisms, reads the local property list
// "Android/AndroidConfiguration" and two preference flags, then brings the
// outside services up through a chain that runs again on every consent
// change, when the SDK core has initialised and when the social SDK has:
// the attribution provider once analytics consent has an answer, then
// (after optional waits for remote configuration and for conversion data)
// the ad-mediation provider, handed to the mechanisms. Main thread; the
// static events may be subscribed from any thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "runtime/core/Task.h"
#include "runtime/plist/PropertyList.h"
#include "sdk/ads/CrossPromoAds.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/ads/Purchase.h"

class BannerMechanism;
class DeviceRegionMechanism;
class SubscriptionReporter;
class WhitelistMechanism;

namespace Vantorp::HyperCasual {

class AnalyticsTracker;
class AppsFlyerProvider;
class InterstitialMechanism;
class RewardedMechanism;

class MOXTA : public engine::Behaviour {
public:
    static constexpr const char* providerTag = "AL";
    static constexpr const char* UndefinedConsentMessage =
        "Consent is undefined! Configure the Consent Config Node.";
    // How long the ad start waits for remote configuration when it is asked
    // to; after that it goes on without it.
    static constexpr float RemoteConfigWait = 10.0f;

    // ---- events
    static rt::Event<>& VideoSuccessEvent();
    static rt::Event<>& VideoFailEvent();
    static rt::Event<>& VideoCancelEvent();
    static rt::Event<>& VideoDisplayEvent();
    static rt::Event<>& VideoClickEvent();
    static rt::Event<>& InterstitialCloseEvent();
    static rt::Event<>& InterstitialDisplayEvent();
    static rt::Event<>& InterstitialClickEvent();
    static rt::Event<>& InterstitialFailEvent();
    static rt::Event<>& InitializationStartEvent();
    static rt::Event<std::map<std::string, std::string>>& ReceivedConversionData();
    static rt::Event<>& BannerDisplayEvent();
    static rt::Event<>& BackFromBackgroundEvent();
    static rt::Event<>& LoginInGCSuccessfullEvent();
    static rt::Event<>& LoginInGCFailEvent();
    static rt::Event<>& LoggedOutGC();
    static rt::Event<>& FbInitComplete();

    // ---- start
    static void StartMOXTA();
    // None after destruction; otherwise starts the facade first.
    static MOXTA* Instance();
    static bool InitializationComplete();

    // ---- ads
    static bool IsInterstitialReady(const std::string& placement);
    static void ShowInterstitial(const std::string& placement);
    static bool IsRewardedReady(const std::string& placement, bool withCP = false);
    static void ShowRewarded(const std::string& placement);
    static bool IsRewardedShowed();
    static void ShowBanner();
    static void HideBanner();
    static void StartCachingInterstitial();
    static void DisableAds(bool permanent);

    // ---- parameters
    static std::string GetLocalParameter(const std::string& key);
    static std::string GetRemoteParameter(const std::string& key);
    static std::string GetParameter(const std::string& key);
    static std::string GetAppId();
    static std::string GetDeviceRegion();

    // ---- other
    static void SetReviewMode(bool on);
    static rt::Task<void> ShowConsent();
    static void RegisterNotification() {}
    static void SendEvent(const std::string& name);
    static void SendEvent(const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& parameters);
    static void SetProperty(const std::string& name, const std::string& value);
    static void CrashlyticsSetCustomKey(const std::string& key, const std::string& value);
    static void CrashlyticsSetCustomKey(const std::string& key, int32_t value);
    static void CrashlyticsSetCustomKey(const std::string& key, float value);
    static void CrashlyticsSetCustomKey(const std::string& key, bool value);
    static void CrashlyticsLogMessage(const std::string& message);
    static void CrashlyticsSetUserId(const std::string& id);
    static void CrashlyticsLogException(const std::exception_ptr& e);
    static void SetCrashlyticsCollectionEnabled(bool enabled);
    static void ShowWifiSettings();

    // The headless run's "ads=" field: "ads=initialized" once the mediation
    // SDK is up, "ads=waiting:<gate>" while the start waits (start, consent,
    // attribution, remote_config, deeplink, sdk), "ads=failed" when it never
    // can (no consent service, or the facade was destroyed).
    static std::string SummaryField();

    // ---- purchases
    // Subscriptions go to the subscription reporter (unless "HC_SUB_TRACKING"
    // is "FALSE"), everything else to the attribution provider, or waits for
    // it in a queue.
    static void TrackPurchase(const Product& purchase, const IStoreExtensions* extensions,
                              bool restoring);
    static void TrackTenjinPurchase(const Product& purchase);
    static void TrackNoRewardedVideo(const std::string& placement);

    // The build's SDK modules (name, "version/stage") and version text.
    static const std::vector<std::pair<std::string, std::string>>& CoreModules();
    static std::string VersionText();

    // The class the ad provider is made of, and its object's name.
    using ProviderFactory = std::function<IAdsProvider*(engine::Object&)>;
    static void SetMediationProvider(std::string className, ProviderFactory factory);
    // Where the interstitial and banner mechanisms get cross-promotion ads
    // (by default the registry's cross-promotion service; none: they have
    // none); applied to mechanisms made now and later.
    static void SetCrossPromoSources(CrossPromoAdSource interstitials, CrossPromoAdSource banners);
    // Forgets the facade and every static (tests); the object is not touched.
    static void ResetStaticState();

    // ---- the instance
    AppsFlyerProvider* AppsFlyer() const;
    IAdsProvider* AdsProvider() const;
    RewardedMechanism* Rewarded() const;
    InterstitialMechanism* Interstitials() const;
    BannerMechanism* Banner() const;
    AnalyticsTracker* Analytics() const;
    SubscriptionReporter* Subscriptions() const;
    size_t QueuedPurchases() const { return purchaseQueue_.size(); }
    bool IsFirstSession() const { return isFirstSession_; }
    bool NoAds() const { return noAds_; }
    bool AdsInitialized() const { return adsInitialized_; }
    bool HasConfiguration() const { return configuration_.has_value(); }

    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    static MOXTA* Live();
    static void CheckIfConsentDefined();
    void Build();
    void LoadConfiguration();
    void CheckAndInitProviders();
    void InitAppsFlyer();
    void InitBanner();
    void StartAdsWhenReady();
    engine::Routine WaitBeforeInitAdsProvider();
    engine::Routine WaitForRemoteConfig();
    float FirstSessionWait() const;
    void InitAds();
    void SetAdEvents();
    void InitSocial();
    void OnCoreInitialization();
    void SubscribeConsent();
    void SubscribeTesterPanel();
    void OnConsentStatusChanged();
    void OnReceivedConversionData();

    bool isPaused_ = false;
    std::optional<rt::PlistValue> configuration_;
    IAdsProvider* adsProvider_ = nullptr;
    engine::Ref<engine::Component> adsProviderComponent_;
    engine::Ref<AppsFlyerProvider> appsFlyer_;
    engine::Ref<WhitelistMechanism> whitelistMechanism_;
    engine::Ref<DeviceRegionMechanism> deviceRegionMechanism_;
    engine::Ref<RewardedMechanism> rewardedMechanism_;
    engine::Ref<InterstitialMechanism> interstitialMechanism_;
    engine::Ref<BannerMechanism> bannerMechanism_;
    engine::Ref<AnalyticsTracker> analyticsTracker_;
    engine::Ref<SubscriptionReporter> subscriptionReporter_;
    std::vector<Product> purchaseQueue_;
    bool isFirstSession_ = false;
    bool noAds_ = false;
    bool adsInitialized_ = false;
    bool waitingForRemoteConfig_ = false;
    bool waitingForConversion_ = false;
    bool isFbCcpaSet_ = false;
    bool reviewPopupShowed_ = false;
    bool isFbInitStarted_ = false;
    engine::Ref<MOXTA> self_;
    rt::ScopedSubscription consentChanged_, conversionForAds_, conversionRelay_;
    rt::ScopedSubscription remoteLoaded_, remoteFailed_, remoteInitialized_;
    rt::ScopedSubscription testerLoaded_, testerFailed_;
    rt::SubscriptionBag core_, relays_;
};

}  // namespace Vantorp::HyperCasual
