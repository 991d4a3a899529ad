/*
 * Answers a consent question from the service registry and carries out small Android operations
 * over the Java bridge, keeping no state between calls. The Java operations share one shape: read
 * or call through the bridge, take the expected type out of the variant, and turn a std::exception
 * into a logged warning. A failure therefore reaches the caller only as an empty text or as
 * nothing done.
 */
#include "sdk/ads/Platform.h"

#include <exception>

#include "android/Classes.h"
#include "android/Java.h"
#include "engine/core/Debug.h"
#include "sdk/core/Consent/IConsentService.h"
#include "sdk/core/Services/Core.h"

namespace Vantorp::HyperCasual::Platform {

namespace {
// A value of another type gives null, so one null test in the caller covers both a wrong type and
// a null object.
android::ObjectRef AsObject(const android::Value& v) {
    auto* o = std::get_if<android::ObjectRef>(&v);
    return o ? *o : nullptr;
}
void Warn(const char* what, const std::exception& e) {
    engine::Debug::LogWarning(std::string(what) + " :: " + e.what());
}
}  // namespace

bool AdvertisingIdentifierConsentGranted() {
    using namespace Quorvane::Privacy;
    auto consent = Core::GetService<IConsentService>();
    // Asked anew on each call, so a consent change counts at once; every status but Granted reads
    // as false.
    return consent &&
           consent->GetConsentStatus(ConsentType::AdvertisingIdentifier) == ConsentStatus::Granted;
}

void ClearAudienceNetworkDataProcessingOptions() {
    try {
        android::Bridge::CallStatic("com.facebook.ads.AdSettings", "setDataProcessingOptions",
                                    {std::vector<std::string>{}, int32_t(0), int32_t(0)});
    } catch (const std::exception& e) {
        Warn("AppLovinProvider :: ChangeConsent", e);
    }
}

std::string NativeIsoCountry() {
    try {
        auto utils = AsObject(android::Bridge::GetStatic(android::names::NativeUtils, "instance"));
        if (!utils) return {};
        auto value = android::Bridge::Call(utils, "getISOCountry", {});
        // An answer that is not a string gives the empty text, the same as a failed read.
        auto* text = std::get_if<std::string>(&value);
        return text ? *text : std::string();
    } catch (const std::exception& e) {
        Warn("DeviceRegionMechanism :: GetDeviceLocalization", e);
        return {};
    }
}

void StartActivity(const std::string& action) {
    try {
        auto activity =
            AsObject(android::Bridge::GetStatic(android::names::EnginePlayer, "currentActivity"));
        if (!activity) return;
        auto intent = std::make_shared<android::FieldObject>(
            "android.content.Intent",
            std::vector<std::pair<std::string, android::Value>>{{"action", action}});
        android::Bridge::Call(activity, "startActivity", {android::ObjectRef(intent)});
    } catch (const std::exception& e) {
        Warn("MOXTA :: ShowWifiSettings", e);
    }
}

}  // namespace Vantorp::HyperCasual::Platform
