#pragma once
// A cross-promotion rewarded ad as the rewarded mechanism drives it, and
// where the mechanism gets one. Its events may be raised on a Java thread.

#include <functional>
#include <memory>

#include "runtime/core/Event.h"

namespace Vantorp::HyperCasual {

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
