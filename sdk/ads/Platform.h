#pragma once
// What the ads subsystem asks of the rest of the SDK and of Android in more
// than one place.

namespace Vantorp::HyperCasual::Platform {

// Whether the registered consent service has the advertising-identifier
// consent as Granted; false without a consent service.
bool AdvertisingIdentifierConsentGranted();
// The audience network's data-processing options set to none (no
// limited-data-use), through the Java bridge.
void ClearAudienceNetworkDataProcessingOptions();

}  // namespace Vantorp::HyperCasual::Platform
