/*
 * Wraps the cross-promotion service's ads in the interfaces that the mechanisms use. Each public
 * function returns a source, a callable that holds no state and looks the service up whenever it
 * is called. A mechanism can therefore take its source before the service exists and simply gets
 * null until an ad can be had.
 */
#include "sdk/ads/CrossPromoRewardedSource.h"

#include "sdk/core/Services/Core.h"
#include "sdk/crosspromo/CrossPromoService.h"

namespace Vantorp::HyperCasual {

namespace {
// Separate from ServiceAd because the rewarded interface has GrantReward and no Hide. The adapter
// shares ownership, so the ad lives at least as long as the adapter; Destroy is passed on but does
// not release the pointer.
class ServiceRewardedAd final : public ICrossPromoRewardedAd {
public:
    explicit ServiceRewardedAd(std::shared_ptr<Quorvane::CrossPromo::Rewarded> ad) : ad_(std::move(ad)) {}
    rt::Event<>& Shown() override { return ad_->Shown(); }
    rt::Event<>& Hidden() override { return ad_->Hidden(); }
    rt::Event<>& ShowFailed() override { return ad_->ShowFailed(); }
    rt::Event<>& Clicked() override { return ad_->Clicked(); }
    bool GrantReward() const override { return ad_->GrantReward(); }
    void Show() override { ad_->Show(); }
    void Destroy() override { ad_->Destroy(); }

private:
    std::shared_ptr<Quorvane::CrossPromo::Rewarded> ad_;
};

// One adapter serves interstitials and banners, since both have the same calls; T needs to offer
// the members used here, which is checked when the template is instantiated.
template <class T>
class ServiceAd final : public ICrossPromoAd {
public:
    explicit ServiceAd(std::shared_ptr<T> ad) : ad_(std::move(ad)) {}
    rt::Event<>& Shown() override { return ad_->Shown(); }
    rt::Event<>& Hidden() override { return ad_->Hidden(); }
    rt::Event<>& ShowFailed() override { return ad_->ShowFailed(); }
    rt::Event<>& Clicked() override { return ad_->Clicked(); }
    void Show() override { ad_->Show(); }
    void Hide() override { ad_->Hide(); }
    void Destroy() override { ad_->Destroy(); }

private:
    std::shared_ptr<T> ad_;
};

template <class T>
std::shared_ptr<T> ServiceAdOf() {
    auto service = Core::GetService<Quorvane::CrossPromo::CrossPromoService>();
    // A service that is registered but not yet initialized counts as having no ad, so callers need
    // only one null check and may ask again later.
    if (!service || !service->IsInitialized()) return nullptr;
    return service->GetAd<T>();
}

template <class T>
CrossPromoAdSource ServiceSource() {
    return []() -> std::shared_ptr<ICrossPromoAd> {
        auto ad = ServiceAdOf<T>();
        if (!ad) return nullptr;
        return std::make_shared<ServiceAd<T>>(std::move(ad));
    };
}
}  // namespace

CrossPromoAdSource CrossPromoServiceInterstitialSource() {
    return ServiceSource<Quorvane::CrossPromo::Interstitial>();
}

CrossPromoAdSource CrossPromoServiceBannerSource() { return ServiceSource<Quorvane::CrossPromo::Banner>(); }

CrossPromoRewardedSource CrossPromoServiceRewardedSource() {
    return []() -> std::shared_ptr<ICrossPromoRewardedAd> {
        auto ad = ServiceAdOf<Quorvane::CrossPromo::Rewarded>();
        if (!ad) return nullptr;
        return std::make_shared<ServiceRewardedAd>(std::move(ad));
    };
}

}  // namespace Vantorp::HyperCasual
