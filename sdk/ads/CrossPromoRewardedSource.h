#pragma once
// The mechanisms' default cross-promotion ads: those of the registry's
// cross-promotion service at its default placement.

#include "sdk/ads/CrossPromoAds.h"

namespace Vantorp::HyperCasual {

CrossPromoRewardedSource CrossPromoServiceRewardedSource();
CrossPromoAdSource CrossPromoServiceInterstitialSource();
CrossPromoAdSource CrossPromoServiceBannerSource();

}  // namespace Vantorp::HyperCasual
