#pragma once
// What the program knows about itself and the machine it runs on: its
// folders, identity, platform, frame-rate wishes, language, and the URLs it
// was asked to open. Set up once at start-up; readable from any thread.

#include <filesystem>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

namespace engine {

enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer, WindowsPlayer, OSXPlayer };

enum class SystemLanguage {
    Unknown,
    Arabic,
    Chinese,
    Czech,
    Danish,
    Dutch,
    English,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hungarian,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
};

struct ApplicationSettings {
    // The shipped content ("data"); streaming assets and resources live below it.
    std::filesystem::path dataFolder = "data";
    // Where the user's files go; empty: $XDG_DATA_HOME/wreckway or ~/.local/share/wreckway.
    std::filesystem::path userDataFolder;
    // Scratch files; empty: "cache" below an overridden user data folder, else
    // $XDG_CACHE_HOME/wreckway or ~/.cache/wreckway.
    std::filesystem::path cacheFolder;
    std::string identifier = "com.vantorp.wreckway";
    std::string version = "1.0.0";
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    // Empty: taken from LC_ALL, LC_MESSAGES or LANG (e.g. "pt_BR.UTF-8" -> "pt").
    std::string languageCode;
    bool batchMode = false;  // headless
};

class AppPlatform {
public:
    // Replaces the whole state; folders are made absolute, the user folders created.
    static void Setup(const ApplicationSettings& settings);

    static std::string DataPath();
    static std::string PersistentDataPath();
    static std::string StreamingAssetsPath();  // read-only
    static std::string TemporaryCachePath();
    static std::string Identifier();
    static std::string Version();
    static RuntimePlatform Platform();
    static bool IsEditor() { return false; }
    static bool IsBatchMode();

    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);
    static int VSyncCount();
    static void SetVSyncCount(int count);
    // Called with (target frame rate, vsync count) whenever either changes, so
    // the frame loop can follow; one observer, replaced by the next call.
    static void SetFrameRateObserver(std::function<void(int, int)> observer);

    // The URL is recorded; with a system browser set (a window does), an
    // http or https URL is also handed to it. Nothing else is ever launched.
    static void OpenURL(const std::string& url);
    static void SetSystemBrowser(std::function<void(const std::string&)> browser);
    static std::vector<std::string> OpenedURLs();
    static void ClearOpenedURLs();

    static SystemLanguage GetSystemLanguage();
    static std::string SystemLanguageCode();  // two-letter ISO code, lower case
};

// True for the URLs a system browser may be given: http and https only.
bool IsWebURL(std::string_view url);
// Hands the URL to the desktop's opener (xdg-open) as one argument, no shell.
void OpenInDesktopBrowser(const std::string& url);

// The default user data folder for the environment given (XDG rules).
std::filesystem::path DefaultUserDataFolder();

}  // namespace engine
