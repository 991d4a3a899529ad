#pragma once
// What the simulated device answers: one settings record that tests script
// and that a run reads from a YAML file, so that a user can try a device
// without network, one that limits ad tracking or one in another country.
// Reads and writes are thread-safe (the Java thread reads them).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace android {

// How a simulated service answers a request.
enum class Answer { Succeed, Fail, Never };

struct AnalyticsSettings {
    std::string appInstanceId = "5b1e0c2f9a7d4e63b8f1c0a2d4e6f801";
    int appInstanceIdDelayMs = 50;
    Answer answer = Answer::Succeed;  // Never: the id is not reported
};

struct RemoteConfigSettings {
    // A JSON object of string values; relative paths are under the data folder.
    std::string file = "android/remote_config.json";
    Answer initialize = Answer::Succeed;
    Answer fetch = Answer::Succeed;
    int initializeDelayMs = 20;
    int fetchDelayMs = 100;
    // When set, served instead of the file, as given (duplicates included).
    std::optional<std::vector<std::pair<std::string, std::string>>> entries;
};

struct AdvertisingIdSettings {
    std::string id = "38400000-8cf0-11bd-b23e-10b96e40000d";
    bool limitAdTracking = false;
    std::string errorMessage;  // non-empty: the lookup reports this error
    Answer answer = Answer::Succeed;
    int delayMs = 50;
};

struct LocaleSettings {
    // Unset: from the process locale (LC_ALL, then LC_MESSAGES, then LANG).
    std::optional<std::string> language;
    std::optional<std::string> country;
};

struct PrivacyPopupSettings {
    enum class Mode { AcceptNow, AcceptAfterDelay, Never };
    Mode mode = Mode::AcceptNow;
    int delayMs = 500;
};

struct UtilsSettings {
    // Empty: derived from the locale's country.
    std::string iso3Country;
    std::map<std::string, std::string> systemProperties;
    std::vector<std::string> installedPackages;
};

// The default display's metrics as the activity's window manager reports them.
struct DisplaySettings {
    float xdpi = 420, ydpi = 420;  // dots per inch across and down
    bool fails = false;            // reading the metrics throws
};

struct DeviceSettings {
    AnalyticsSettings analytics;
    RemoteConfigSettings remoteConfig;
    AdvertisingIdSettings advertisingId;
    LocaleSettings locale;
    PrivacyPopupSettings privacyPopup;
    UtilsSettings utils;
    DisplaySettings display;
    // Where relative files are read from and where the records are written
    // (empty: records stay in memory).
    std::string dataFolder;
    std::string userDataFolder;
};

// Shown by a host that has a window; without one the popup answers by its
// settings. The presenter calls `closed` once, on any thread.
struct PrivacyPopupRequest {
    bool pauseGame = true;
    std::string title, content, termsLabel, privacyLabel, acknowledgeLabel, termsUrl, privacyUrl,
        cancelMessage;
};
using PrivacyPopupPresenter =
    std::function<void(const PrivacyPopupRequest& request, std::function<void()> closed)>;

struct Device {
    static DeviceSettings Settings();
    static void Update(const std::function<void(DeviceSettings&)>& change);
    static void ResetSettings();

    // Reads a settings file over the defaults. Every wrong entry (unknown key,
    // wrong type) is logged once and left at its default; a file that is not
    // YAML leaves every default. False when anything was refused.
    static bool LoadSettingsFile(const std::string& path);
    static bool LoadSettingsText(const std::string& yaml, const std::string& origin);

    static void SetPrivacyPopupPresenter(PrivacyPopupPresenter presenter);
    static PrivacyPopupPresenter GetPrivacyPopupPresenter();

    // A file path for the data or the user data folder.
    static std::string DataFile(const std::string& relative);
    static std::string UserFile(const std::string& relative);
};

}  // namespace android
