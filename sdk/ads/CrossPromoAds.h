#pragma once
// Cross-promotion ads as the mechanisms drive them, and where each gets one.
// Their events may be raised on a Java thread.

#include <functional>
#include <memory>

#include "runtime/core/Event.h"

namespace Vantorp::HyperCasual {

// A cross-promotion interstitial or banner.
class ICrossPromoAd {
public:
    virtual ~ICrossPromoAd() = default;
    virtual rt::Event<>& Shown() = 0;
    virtual rt::Event<>& Hidden() = 0;
    virtual rt::Event<>& ShowFailed() = 0;
    virtual rt::Event<>& Clicked() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
};

// A new ad of the cross-promotion service at its default placement for one
// kind of unit, or null when it has none ready or there is no such service.
using CrossPromoAdSource = std::function<std::shared_ptr<ICrossPromoAd>()>;

class ICrossPromoRewardedAd {
public:
    virtual ~ICrossPromoRewardedAd() = default;
    virtual rt::Event<>& Shown() = 0;
    virtual rt::Event<>& Hidden() = 0;
    virtual rt::Event<>& ShowFailed() = 0;
    virtual rt::Event<>& Clicked() = 0;
    // Whether the viewer earned the reward; read once the ad is hidden.
    virtual bool GrantReward() const = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
};

// A new rewarded ad of the cross-promotion service at its default placement,
// or null when it has none ready or there is no such service.
using CrossPromoRewardedSource = std::function<std::shared_ptr<ICrossPromoRewardedAd>()>;

}  // namespace Vantorp::HyperCasual
