#include "sdk/ads/Platform.h"

namespace Vantorp::HyperCasual::Platform {

bool AdvertisingIdentifierConsentGranted() { return false; }

void ClearAudienceNetworkDataProcessingOptions() {}

}  // namespace Vantorp::HyperCasual::Platform
