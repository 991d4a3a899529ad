#pragma once
// The ad-mediation provider: wraps the mediation SDK's plugin for the
// facade's mechanisms. Keeps a rewarded ad (and, with automatic caching, an
// interstitial) loading at all times, retries failed loads with a growing
// delay, shows ads and runs the bottom banner. SDK callbacks may arrive on
// the SDK's own thread; each is handed to the main thread before it touches
// this provider.
//
// Every show ends in exactly one outcome: a rewarded show in one of
// VideoSuccessEvent, VideoCaneceledEvent or VideoFailEvent, an interstitial
// show in EndOfAdEvent or AdFailEvent; none is raised inside the show call.
// A reward belongs to the show whose ad earned it: one that arrives after
// that show has been settled is dropped, never credited to the next show.

#include <cstdint>
#include <deque>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "sdk/ads/AdImpressionTracker.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/ads/Parameters.h"
#include "vendor/Mediation.h"

namespace Vantorp::HyperCasual {

class AppLovinProvider : public engine::Behaviour, public IAdsProvider {
public:
    static constexpr const char* AdMediationName = "AppLovinMAX";
    // Load retries wait 2^(failures / 2) s of real time, but never longer
    // than this, so that a long offline spell does not leave the next try
    // hours away.
    static constexpr float MaxRetryDelay = 64.0f;
    // Between the hidden callback and the outcome, for a late reward.
    static constexpr float CloseWait = 0.5f;
    static float RetryDelay(float failures);

    // ---- IAdsProvider
    rt::Event<>& AdFailEvent() override { return adFail_; }
    rt::Event<>& EndOfAdEvent() override { return endOfAd_; }
    rt::Event<>& InterstitialCachedSuccessfulEvent() override { return interstitialCached_; }
    rt::Event<>& InterstitialCachedFailEvent() override { return interstitialCacheFail_; }
    rt::Event<std::string>& InterstitialDisplayEvent() override { return interstitialDisplay_; }
    rt::Event<>& InterstitialClickedEvent() override { return interstitialClicked_; }
    rt::Event<>& GetInterstitialRequestEvent() override { return interstitialRequest_; }
    rt::Event<>& VideoCachedSuccessfulEvent() override { return videoCached_; }
    rt::Event<>& VideoCachedFailEvent() override { return videoCacheFail_; }
    rt::Event<std::string>& VideoDisplayEvent() override { return videoDisplay_; }
    rt::Event<>& VideoSuccessEvent() override { return videoSuccess_; }
    rt::Event<std::string>& VideoFailEvent() override { return videoFail_; }
    rt::Event<>& VideoCaneceledEvent() override { return videoCanceled_; }
    rt::Event<>& VideoClickEvent() override { return videoClick_; }
    rt::Event<>& GetVideoRequestEvent() override { return videoRequest_; }
    rt::Event<>& BannerShowEvent() override { return bannerShow_; }
    rt::Event<>& BannerHideEvent() override { return bannerHide_; }
    rt::Event<>& BannerIsNotShownEvent() override { return bannerNotShown_; }
    rt::Event<std::string>& ClickOnBannerEvent() override { return bannerClick_; }

    void Initialize(bool autoInterstitialCaching) override;
    void SetConsent(bool hasConsent) override { consent_ = hasConsent; }
    void StartCachingInterstitial() override;
    bool IsInterstitialReady(const std::string& placement) override;
    void ShowAdWithLocation(const std::string& placement) override;
    bool IsVideoAvailable(const std::string& placement) override;
    bool IsVideoShowed() override { return isVideoShowed_; }
    void ShowVideo(const std::string& placement) override;
    void ShowBanner() override;
    void HideBanner() override;

    // Every paid impression of any format, raised before the revenue fan-out.
    rt::Event<std::string, sim::AdInfo>& ImpressionSuccessEvent() { return impression_; }
    AdImpressionTracker* ImpressionTracker() const { return impressionTracker_.Get(); }

    // The local settings (ad-unit ids, SDK key); the facade's by default.
    void SetParameterReader(ParameterReader reader) { parameters_ = std::move(reader); }

    float RetryAttempt() const { return retryAttempt_; }
    float RetryInterstitialAttempt() const { return retryInterstitialAttempt_; }
    bool IsBannerCreated() const { return isBannerCreated_; }
    bool Consent() const { return consent_; }

    void Awake() override;
    void OnDestroy() override;

protected:
    virtual void OnGetVideoRequestEvent() { videoRequest_.Raise(); }
    virtual void OnVideoCachedSuccessfulEvent() { videoCached_.Raise(); }
    virtual void OnVideoCachedFailEvent() { videoCacheFail_.Raise(); }
    virtual void OnVideoClickEvent() { videoClick_.Raise(); }
    virtual void OnVideoDisplayEvent() { videoDisplay_.Raise(lastVideoPlacement_); }

private:
    // One rewarded show from the show call to its outcome.
    struct VideoShow {
        uint64_t number = 0;
        std::string impression;  // learnt when displayed
        bool rewarded = false;
        bool hidden = false;
    };
    std::string Parameter(const std::string& key) const;
    void ChangeConsent(bool consent);
    void OnImpression(const std::string& unit, const sim::AdInfo& info);
    void WarnWithoutAdvertisingConsent() const;
    void OnSdkInitialized();
    bool SdkReady() const;
    template <class F>
    static void Post(engine::Ref<AppLovinProvider> self, F&& f);

    void LoadVideo();
    void OnVideoLoaded(const std::string& unit);
    void OnVideoLoadFailed(const std::string& unit);
    void OnVideoDisplayed(const std::string& unit, const sim::AdInfo& info);
    void OnVideoDisplayFailed(const std::string& unit, const sim::AdInfo& info);
    void OnVideoReward(const std::string& unit, const sim::AdInfo& info);
    void OnVideoHidden(const std::string& unit, const sim::AdInfo& info);
    VideoShow* FindShow(const std::string& impression, bool open);
    void SettleVideo(uint64_t number);

    void CacheInterstitial();
    void OnInterstitialLoaded(const std::string& unit);
    void OnInterstitialLoadFailed(const std::string& unit);
    void OnInterstitialEnded(const std::string& unit, bool failed);

    engine::Routine RetryVideoLoad(float delay);
    engine::Routine RetryInterstitialLoad(float delay);
    engine::Routine CloseWaitRoutine(uint64_t number);
    engine::Routine FailVideoAtEndOfFrame(std::string placement);
    engine::Routine FailInterstitialAtEndOfFrame();

    rt::Event<> adFail_, endOfAd_, interstitialCached_, interstitialCacheFail_, interstitialClicked_,
        interstitialRequest_, videoCached_, videoCacheFail_, videoSuccess_, videoCanceled_,
        videoClick_, videoRequest_, bannerShow_, bannerHide_, bannerNotShown_;
    rt::Event<std::string> interstitialDisplay_, videoDisplay_, videoFail_, bannerClick_;
    rt::Event<std::string, sim::AdInfo> impression_;

    std::string videoId_, interstitialId_, bannerId_;
    bool isVideoShowed_ = false;
    bool isBannerCreated_ = false;
    bool wasRewarded_ = false;  // the current rewarded show earned its reward
    bool autoInterstitialCaching_ = true;
    std::string lastVideoPlacement_, lastInterstitialPlacement_;
    bool consent_ = false;
    float retryAttempt_ = 0, retryInterstitialAttempt_ = 0;
    bool isAdShow_ = false;
    int openInterstitials_ = 0;
    uint64_t showCounter_ = 0;
    std::deque<VideoShow> videoShows_;
    ParameterReader parameters_;
    engine::Ref<AppLovinProvider> self_;
    engine::Ref<AdImpressionTracker> impressionTracker_;
    rt::ScopedSubscription initialized_;
    rt::SubscriptionBag sdk_;
};

}  // namespace Vantorp::HyperCasual
