#include "sdk/ads/Platform.h"

namespace Vantorp::HyperCasual::Platform {

bool AdvertisingIdentifierConsentGranted() { return false; }

void ClearAudienceNetworkDataProcessingOptions() {}

std::string NativeIsoCountry() { return {}; }

}  // namespace Vantorp::HyperCasual::Platform
