#pragma once
// The simulated Java classes of the device, registered by their full names.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace android {

namespace names {
inline constexpr const char* Analytics = "com.vantorp.sdk.firebase.core.Analytics";
inline constexpr const char* AnalyticsListener =
    "com.vantorp.sdk.firebase.core.EngineProxyListener";
inline constexpr const char* RemoteConfig =
    "com.quorvane.firebase.remoteconfig.FirebaseRemoteConfigWrapper";
inline constexpr const char* RemoteConfigListener =
    "com.quorvane.firebase.remoteconfig.engineproxy.EngineProxyListener";
inline constexpr const char* Crashlytics = "com.vantorp.sdk.firebase.FCrashlytics";
inline constexpr const char* AdvertisingId = "com.quorvane.gaid.GoogleAdvertisingId";
inline constexpr const char* AdvertisingIdListener =
    "com.quorvane.gaid.engineproxy.EngineProxyListener";
inline constexpr const char* PrivacyPopup = "com.vantorp.privacy.PrivacyPopup";
inline constexpr const char* Locale = "java.util.Locale";
inline constexpr const char* NativeUtils = "com.qon.velmiandroidnative.Utils";
inline constexpr const char* EnginePlayer = "com.wreckway.engine.EnginePlayer";
inline constexpr const char* AdSettings = "com.facebook.ads.AdSettings";
inline constexpr const char* Looper = "android.os.Looper";
}  // namespace names

// What the main thread's uncaught-exception handler does after writing the
// crash report: end the process (exit status 134, as an abort). Tests put
// something harmless in its place; an empty function restores the default.
void SetProcessEnd(std::function<void(int status)> end);

// Registers every simulated class (idempotent).
void RegisterSimulatedClasses();

// The device locale: the settings' override, else the process locale
// ("pt_BR.UTF-8" gives pt and BR; "C" and "POSIX" give en and no country).
std::pair<std::string, std::string> DeviceLanguageAndCountry();
// ISO 3166 alpha-3 of an alpha-2 code; empty when unknown.
std::string Iso3Country(const std::string& alpha2);

// The remote configuration file as the wrapper serves it: a JSON object of
// text values (numbers and booleans are taken as their text). Anything else,
// or a file over 1 MiB, is refused with the reason in `error`.
bool ParseFlatJsonMap(const std::string& text,
                      std::vector<std::pair<std::string, std::string>>& out, std::string& error);

// Figures of the run: events, consent flags and user properties the
// analytics class recorded, and the crash reporter's custom keys.
struct DeviceRecords {
    static size_t AnalyticsEvents();
    static std::vector<std::pair<std::string, std::string>> CrashKeys();
};

}  // namespace android
