#pragma once
// The rewarded mechanism's cross-promotion ads: rewarded ads of the registry's
// cross-promotion service at its default placement.

#include "sdk/ads/CrossPromoAds.h"

namespace Vantorp::HyperCasual {

CrossPromoRewardedSource CrossPromoServiceRewardedSource();

}  // namespace Vantorp::HyperCasual
