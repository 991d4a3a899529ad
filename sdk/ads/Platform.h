#pragma once
// What the ads subsystem asks of the rest of the SDK and of Android in more
// than one place. Java errors are logged and answered as "nothing".

#include <string>

namespace Vantorp::HyperCasual::Platform {

// Whether the registered consent service has the advertising-identifier
// consent as Granted; false without a consent service.
bool AdvertisingIdentifierConsentGranted();
// The audience network's data-processing options set to none (no
// limited-data-use), through the Java bridge.
void ClearAudienceNetworkDataProcessingOptions();
// The native utility class's country (ISO alpha-3); empty when it cannot be
// read.
std::string NativeIsoCountry();
// Starts the activity of an intent action from the current activity.
void StartActivity(const std::string& action);

}  // namespace Vantorp::HyperCasual::Platform
