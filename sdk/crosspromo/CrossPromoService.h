#pragma once
// The one entry point of the publisher's own ad network client: a service of
// the registry that owns the unit controllers, the ad filter, the click and
// impression target chains, the creative download queue and the waterfall
// source that feeds the controllers.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "runtime/core/Exceptions.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Services/ICoreService.h"
#include "sdk/crosspromo/AdUnit.h"
#include "sdk/crosspromo/AssetsDownloadManager.h"
#include "sdk/crosspromo/EmbeddedSquare.h"
#include "sdk/crosspromo/WebViewAds.h"

namespace Quorvane::CrossPromo {

class CrossPromoService : public virtual ICoreService {
public:
    CrossPromoService();
    ~CrossPromoService() override;

    bool IsInitialized() const override { return isInitialized_.load(); }
    void Initialize() override;
    void Deinitialize() override;

    bool IsAdAvailable(AdUnit adUnit);
    bool IsAdAvailable(AdUnit adUnit, const std::optional<std::string>& placement);
    std::shared_ptr<IAd> GetAd(AdUnit adUnit);
    std::shared_ptr<IAd> GetAd(AdUnit adUnit, const std::string& placement);
    template <class T>
    std::shared_ptr<T> GetAd() {
        return std::dynamic_pointer_cast<T>(GetAd(UnitOf<T>()));
    }
    template <class T>
    std::shared_ptr<T> GetAd(const std::string& placement) {
        return std::dynamic_pointer_cast<T>(GetAd(UnitOf<T>(), placement));
    }
    template <class T>
    bool IsAdAvailable() {
        return IsAdAvailable(UnitOf<T>());
    }
    template <class T>
    bool IsAdAvailable(const std::string& placement) {
        return IsAdAvailable(UnitOf<T>(), placement);
    }

    bool CanShowAd(const AdFilterArgs& args);
    AdUnitConfiguration GetAdUnitConfiguration(AdUnit adUnit) const;
    // Starts the impression chain and returns; the placement's rotation has
    // moved on by then.
    void ExecuteImpression(AdUnit adUnit, const DisplayedAdInfo& info);
    // Completes, always normally, when the click chain is done.
    rt::Task<void> ExecuteClickAsync(AdUnit adUnit, const DisplayedAdInfo& info);

    // Figures of the run: ads whose show the Java side confirmed (all units,
    // or one), and impressions a target reported.
    int ShownAds() const;
    int ShownAds(AdUnit adUnit) const;
    int ReportedImpressions() const { return impressionCount_->load(); }
    void CountShown(AdUnit adUnit);

    std::shared_ptr<IWaterfallsSource> WaterfallsSource() const;
    CrossPromo::AssetsDownloadManager& AssetsDownloadManager() { return downloads_; }
    IAdUnitController* Controller(AdUnit adUnit);
    BannerController& Banners() { return *bannerController_; }
    InterstitialController& Interstitials() { return *interstitialController_; }
    RewardedController& RewardedAds() { return *rewardedController_; }
    std::shared_ptr<CrossPromoConfigNode> ConfigNodeOrNull() const;

    // How ads reach the service: the registry's instance (set at
    // initialisation), or the one a test hands in.
    std::weak_ptr<CrossPromoService> WeakSelf() const;
    void AttachSelf(const std::shared_ptr<CrossPromoService>& self);
    // Tests and tools: the node to use instead of the document's; targets to
    // use instead of the discovered ones.
    void UseConfigNode(std::shared_ptr<CrossPromoConfigNode> node);
    void UseTargets(std::vector<std::shared_ptr<IImpressionTarget>> impressions,
                    std::vector<std::shared_ptr<IClickTarget>> clicks);

    template <class T>
    static AdUnit UnitOf() {
        if constexpr (std::is_same_v<T, EmbeddedSquare>) return AdUnit::EmbeddedSquare;
        else if constexpr (std::is_same_v<T, Banner>) return AdUnit::Banner;
        else if constexpr (std::is_same_v<T, Interstitial>) return AdUnit::Interstitial;
        else if constexpr (std::is_same_v<T, Rewarded>) return AdUnit::Rewarded;
        else ThrowUnsupportedAdType(typeid(T));
    }

private:
    [[noreturn]] static void ThrowUnsupportedAdType(const std::type_info& type);
    template <class Target>
    using TargetList = std::shared_ptr<const std::vector<std::shared_ptr<Target>>>;

    std::shared_ptr<CrossPromoConfigNode> configNode_;
    std::unique_ptr<EmbeddedSquareController> embeddedSquareController_;
    std::unique_ptr<InterstitialController> interstitialController_;
    std::unique_ptr<BannerController> bannerController_;
    std::unique_ptr<RewardedController> rewardedController_;
    std::unique_ptr<IAdFilter> adFilter_;
    std::shared_ptr<IWaterfallsSource> waterfallsSource_;
    TargetList<IImpressionTarget> impressionTargets_;
    TargetList<IClickTarget> clickTargets_;
    std::atomic<bool> isInitialized_{false};
    std::array<std::atomic<int>, 4> shownAds_{};  // by unit
    std::shared_ptr<std::atomic<int>> impressionCount_ = std::make_shared<std::atomic<int>>(0);
    CrossPromo::AssetsDownloadManager downloads_;

    mutable std::mutex lock_;  // the node, the source, the target lists, the self link
    std::weak_ptr<CrossPromoService> self_;
    std::shared_ptr<CrossPromoConfigNode> givenNode_;
    bool targetsGiven_ = false;
    std::vector<std::shared_ptr<IImpressionTarget>> givenImpressions_;
    std::vector<std::shared_ptr<IClickTarget>> givenClicks_;
};

}  // namespace Quorvane::CrossPromo
