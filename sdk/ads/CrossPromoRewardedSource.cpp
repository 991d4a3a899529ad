#include "sdk/ads/CrossPromoRewardedSource.h"

#include "sdk/core/Services/Core.h"
#include "sdk/crosspromo/CrossPromoService.h"

namespace Vantorp::HyperCasual {

namespace {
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
}  // namespace

CrossPromoRewardedSource CrossPromoServiceRewardedSource() {
    return []() -> std::shared_ptr<ICrossPromoRewardedAd> {
        auto service = Core::GetService<Quorvane::CrossPromo::CrossPromoService>();
        if (!service || !service->IsInitialized()) return nullptr;
        auto ad = service->GetAd<Quorvane::CrossPromo::Rewarded>();
        if (!ad) return nullptr;
        return std::make_shared<ServiceRewardedAd>(std::move(ad));
    };
}

}  // namespace Vantorp::HyperCasual
