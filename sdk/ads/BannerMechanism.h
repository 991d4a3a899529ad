#pragma once
// The one banner of the game: the mediation provider's banner or a
// cross-promotion banner, chosen again on every show by
// "TelkBannerInterval" (every N-th show, the first included, is a
// cross-promotion one) and refreshed every "BannerRefreshTime" seconds of
// real time. Hidden while a full-screen ad is on screen and brought back
// afterwards unless the user hid it; a show asked for before the provider
// exists waits for it. Main thread.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "sdk/ads/CrossPromoAds.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/ads/MechanismSupport.h"
#include "sdk/ads/Parameters.h"

class BannerMechanism : public engine::Behaviour {
public:
    static constexpr float DefaultRefreshTime = 20.0f;
    static constexpr float QueuePollInterval = 1.0f;

    static BannerMechanism* Instance();
    static bool BannerOnScreen();

    // A cross-promotion banner reported itself shown.
    rt::Event<> BannerShown;
    rt::Event<>& BannerShowedEvent() { return BannerShown; }

    void ShowBanner();
    void HideBanner(bool userAction);
    // A full-screen ad is about to show.
    void FullscreenAdShowed();
    void AfterFullscreenAd();

    void SetAdsProvider(Vantorp::HyperCasual::IAdsProvider* provider);
    Vantorp::HyperCasual::IAdsProvider* AdsProvider() const;

    // Remote settings, cross-promotion banners and whether the facade's ad
    // start has begun; the facade's by default.
    void SetRemoteReader(Vantorp::HyperCasual::ParameterReader reader) { remote_ = std::move(reader); }
    void SetCrossPromoSource(Vantorp::HyperCasual::CrossPromoAdSource source) {
        crossPromo_ = std::move(source);
    }
    void SetStartedCheck(std::function<bool()> started) { started_ = std::move(started); }

    bool IsBannerOnScreen() const { return bannerOnScreen_; }
    bool BannerShouldBeShowed() const { return bannerShouldBeShowed_; }
    bool TelkOnScreen() const { return telkOnScreen_; }
    bool BannerQueued() const { return bannerQueued_; }
    bool HoldsCrossPromoBanner() const { return currentlyDisplayedCrossPromoBanner_ != nullptr; }
    int Count() const { return count_; }
    int Interval() const { return interval_; }
    float RefreshTime() const { return refreshTimer_; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    std::string Remote(const std::string& key) const;
    void ReadRefreshTime();
    void ReadInterval();
    void CatchBanner();
    engine::Routine QueuedShow();

    bool bannerOnScreen_ = false;
    bool bannerShouldBeShowed_ = false;
    int count_ = 0;
    int interval_ = 0;
    float timer_ = 0;
    float refreshTimer_ = 0;
    bool timerRunning_ = false;
    float telkBannerTime_ = 0;
    bool telkOnScreen_ = false;
    bool interstitialOnScreen_ = false;
    bool bannerQueued_ = false;
    Vantorp::HyperCasual::ProviderHandle provider_;
    std::shared_ptr<Vantorp::HyperCasual::ICrossPromoAd> currentlyDisplayedCrossPromoBanner_;
    Vantorp::HyperCasual::ParameterReader remote_;
    Vantorp::HyperCasual::CrossPromoAdSource crossPromo_;
    std::function<bool()> started_;
    engine::Ref<BannerMechanism> self_;
    rt::ScopedSubscription catchBanner_, cpShown_;
    rt::SubscriptionBag facadeEvents_;
};
