#pragma once
// Serves interstitial requests: per show it picks the mediation provider's
// interstitial or a cross-promotion one by the interval rule of
// "TelkInterstitialInterval" (N < 0 never cross-promotion, N = 0 only when no
// mediation ad is ready, N > 0 also on every N-th show), keeps one
// cross-promotion interstitial ready, hides the banner while one is on
// screen, and relays close, display, click and fail. Every show ends in
// exactly one close or fail; the outcomes it finds itself come at the end
// of the frame, never inside the show call. Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "sdk/ads/CrossPromoAds.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/ads/MechanismSupport.h"
#include "sdk/ads/Parameters.h"

namespace Vantorp::HyperCasual {

class InterstitialMechanism : public engine::Behaviour {
public:
    rt::Event<> InterstitialCloseEvent;
    rt::Event<std::string> InterstitialDisplayEvent;
    rt::Event<> InterstitialClickEvent;
    rt::Event<> InterstitialFailEvent;

    // Reads the configuration (now when remote configuration has loaded,
    // then at every load) and drops the held ad when the core shuts down.
    void Initialize();
    // Only the first provider is taken.
    void SetAdsProvider(IAdsProvider* provider);
    IAdsProvider* AdsProvider() const;

    void GetConfiguration();
    bool IsInterstitialReady(const std::string& placement);
    void ShowInterstitial(const std::string& placement);
    void StartCachingInterstitial();

    void LoadCpInterstitial();
    bool IsCpInterstitalReady();
    void DestroyCpInterstitial();
    void DeinitializeCrossPromo() { DestroyCpInterstitial(); }

    // The settings, the cross-promotion interstitials, and the banner the
    // mechanism hides while one is on screen (the facade's by default).
    void SetParameterReader(ParameterReader reader) { parameters_ = std::move(reader); }
    void SetCrossPromoSource(CrossPromoAdSource source) { crossPromo_ = std::move(source); }
    struct BannerControl {
        std::function<bool()> onScreen;
        std::function<void()> show, hide;
    };
    void SetBannerControl(BannerControl banner) { banner_ = std::move(banner); }

    int CpInterstitialInterval() const { return cpInterstitialInterval_; }
    int NormalAdsCounter() const { return normalAdsCounter_; }
    bool FirstNonCPFired() const { return firstNonCPFired_; }
    bool HoldsCpInterstitial() const { return cpInterstitial_ != nullptr; }
    bool ShowBannerAgain() const { return showBannerAgain_; }

    void Awake() override;
    void OnDestroy() override;

private:
    std::string Parameter(const std::string& key) const;
    void ShowCp();
    void OnInterstitialClose();
    void OnCpShown();
    void OnCpEnded(uint64_t ad, bool failed);
    engine::Routine FailAtEndOfFrame();
    engine::Routine CpEndAtEndOfFrame(uint64_t ad, bool failed);

    int normalAdsCounter_ = 0;
    int cpInterstitialInterval_ = 0;
    std::shared_ptr<ICrossPromoAd> cpInterstitial_;
    uint64_t cpAdNumber_ = 0;   // the held ad, so that late events of a dropped one are ignored
    bool cpOutcomeSeen_ = false;  // the held ad already reported its end
    std::string lastPlacement_;
    bool showBannerAgain_ = false;
    bool firstNonCPFired_ = false;
    ProviderHandle provider_;
    ParameterReader parameters_;
    CrossPromoAdSource crossPromo_;
    BannerControl banner_;
    engine::Ref<InterstitialMechanism> self_;
    rt::SubscriptionBag providerEvents_, cpEvents_, lifetime_;
};

}  // namespace Vantorp::HyperCasual
