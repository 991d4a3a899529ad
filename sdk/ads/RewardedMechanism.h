#pragma once
// Serves rewarded requests: per show it picks the mediation provider's ad or
// a cross-promotion rewarded ad by the interval rule of
// "TelkRewardedInterval" (N < 0 never cross-promotion, N = 0 only when no
// mediation ad is ready, N > 0 also on every N-th show), keeps one
// cross-promotion ad ready, and turns either kind's outcome into its six
// events. Every show ends in exactly one of success, cancel or fail; the
// outcomes it finds itself come at the end of the frame, never inside the
// show call. Main thread.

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

class RewardedMechanism : public engine::Behaviour {
public:
    rt::Event<> VideoCachedSuccessfulEvent;
    rt::Event<std::string> VideoDisplayEvent;
    rt::Event<> VideoSuccessEvent;
    rt::Event<std::string> VideoFailEvent;
    rt::Event<> VideoCanceledEvent;
    rt::Event<> VideoClickEvent;

    // Reads the configuration (now when remote configuration has loaded,
    // then at every load) and drops the held ad when the core shuts down.
    void Initialize();
    // Only the first provider is taken.
    void SetAdsProvider(IAdsProvider* provider);
    IAdsProvider* AdsProvider() const;

    void GetConfiguration();
    bool IsRewardedReady(const std::string& placement, bool withCP);
    void ShowRewarded(const std::string& placement);
    bool IsRewardedShowed();

    void LoadCpRewarded();
    bool IsCpRewardedReady();
    void DestroyCpRewarded();
    void DeinitializeCrossPromo() { DestroyCpRewarded(); }

    // The settings and the cross-promotion service; the facade's and the
    // registry's cross-promotion service by default.
    void SetParameterReader(ParameterReader reader) { parameters_ = std::move(reader); }
    void SetCrossPromoSource(CrossPromoRewardedSource source) { crossPromo_ = std::move(source); }

    int CpRewardedInterval() const { return cpRewardedInterval_; }
    int NormalAdsCounter() const { return normalAdsCounter_; }
    bool FirstNonCPFired() const { return firstNonCPFired_; }
    bool HoldsCpRewarded() const { return cpRewarded_ != nullptr; }

    void Awake() override;
    void OnDestroy() override;

protected:
    virtual void OnVideoCachedSuccessfulEvent() { VideoCachedSuccessfulEvent.Raise(); }
    virtual void OnVideoDisplayEvent(const std::string& placement) { VideoDisplayEvent.Raise(placement); }
    virtual void OnVideoSuccessEvent() { VideoSuccessEvent.Raise(); }
    virtual void OnVideoFailEvent(const std::string& placement) { VideoFailEvent.Raise(placement); }
    virtual void OnVideoCanceledEvent() { VideoCanceledEvent.Raise(); }
    virtual void OnVideoClickEvent() { VideoClickEvent.Raise(); }

private:
    std::string Parameter(const std::string& key) const;
    void ShowCp();
    void OnCpOutcome(uint64_t ad, bool failed);
    engine::Routine FailAtEndOfFrame();
    engine::Routine CpOutcomeAtEndOfFrame(uint64_t ad, bool failed);

    int normalAdsCounter_ = 0;
    int cpRewardedInterval_ = 0;
    std::shared_ptr<ICrossPromoRewardedAd> cpRewarded_;
    uint64_t cpAdNumber_ = 0;    // the held ad, so that late events of a dropped one are ignored
    bool cpOutcomeSeen_ = false;  // the held ad already reported its end
    std::string lastPlacement_;
    bool firstNonCPFired_ = false;
    ProviderHandle provider_;
    ParameterReader parameters_;
    CrossPromoRewardedSource crossPromo_;
    engine::Ref<RewardedMechanism> self_;
    rt::SubscriptionBag providerEvents_, cpEvents_, lifetime_;
};

}  // namespace Vantorp::HyperCasual
