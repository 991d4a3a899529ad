/*
 * Keeps one process-wide state behind a mutex and answers questions about folders, identity,
 * language and frame-rate wishes from it. Setup fills the state from the given settings; a read
 * that comes earlier goes through Ready, which fills it from defaults and the environment. Readers
 * return copies made under the lock. The frame-rate observer and the system browser are copied out
 * under the lock and called after it is released, so they may call back into AppPlatform without
 * deadlock.
 */
#include "engine/platform/AppPlatform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace engine {
namespace {

struct State {
    std::mutex mutex;
    ApplicationSettings settings;
    fs::path data, persistent, cache;
    int targetFrameRate = 40;
    int vsyncCount = 1;
    std::function<void(int, int)> frameRateObserver;
    std::vector<std::string> openedUrls;
    std::function<void(const std::string&)> browser;
    std::string language;
    bool setUp = false;
};

// The function-local static is built on first use, so it is there even for calls made during
// static initialisation.
State& S() {
    static State s;
    return s;
}

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path Absolute(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    // The tidying is purely textual, so the folder need not exist yet. If no absolute form can be
    // made, the path is kept as given.
    return (ec ? p : a).lexically_normal();
}

std::string LanguageFromEnvironment() {
    // The first variable that names a real language wins. "C", "POSIX" and names such as "C.UTF-8"
    // name none, so the next one is tried.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = Env(name);
        if (v.empty() || v == "C" || v == "POSIX" || v.rfind("C.", 0) == 0) continue;
        std::string code;
        for (char c : v) {
            // Stops at the first non-letter: "sv_SE.UTF-8" gives "sv".
            if (!std::isalpha(static_cast<unsigned char>(c))) break;
            code += char(std::tolower(static_cast<unsigned char>(c)));
        }
        if (code.size() >= 2) return code;
    }
    return {};
}

fs::path CacheFolderFor(const ApplicationSettings& s, const fs::path& persistent) {
    // The most specific wish wins: an explicit cache folder, then one below an overridden user
    // data folder, then the environment, and the temporary directory last.
    if (!s.cacheFolder.empty()) return s.cacheFolder;
    if (!s.userDataFolder.empty()) return persistent / "cache";
    std::string xdg = Env("XDG_CACHE_HOME");
    // A relative XDG path is ignored, since its meaning would change with the working directory.
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "wreckway";
    std::string home = Env("HOME");
    if (!home.empty()) return fs::path(home) / ".cache" / "wreckway";
    return fs::temp_directory_path() / "wreckway-cache";
}

// Fills in defaults on first use so reads before Setup see sane values.
State& Ready() {
    // The caller must hold the state's mutex; taking it here would deadlock, as std::mutex is not
    // recursive.
    State& s = S();
    if (!s.setUp) {
        s.setUp = true;
        s.data = Absolute(s.settings.dataFolder);
        s.persistent = Absolute(DefaultUserDataFolder());
        s.cache = Absolute(CacheFolderFor(s.settings, s.persistent));
        s.language = LanguageFromEnvironment();
    }
    return s;
}

}  // namespace

fs::path DefaultUserDataFolder() {
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "wreckway";
    std::string home = Env("HOME");
    if (!home.empty()) return fs::path(home) / ".local" / "share" / "wreckway";
    return fs::temp_directory_path() / "wreckway-data";
}

// The frame-rate wishes, the observer and the browser survive a Setup; the observer is told the
// current values again.
void AppPlatform::Setup(const ApplicationSettings& settings) {
    std::function<void(int, int)> observer;
    int fps, vsync;
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        // Stops a later Ready from overwriting these values with defaults.
        s.setUp = true;
        s.settings = settings;
        s.data = Absolute(settings.dataFolder);
        s.persistent = Absolute(settings.userDataFolder.empty() ? DefaultUserDataFolder()
                                                                : settings.userDataFolder);
        s.cache = Absolute(CacheFolderFor(settings, s.persistent));
        s.language =
            settings.languageCode.empty() ? LanguageFromEnvironment() : settings.languageCode;
        // GetSystemLanguage compares with lower-case codes exactly, so "DE" from the settings must
        // become "de".
        for (auto& c : s.language) c = char(std::tolower(static_cast<unsigned char>(c)));
        s.openedUrls.clear();
        // With an error code, create_directories does not throw; a folder that cannot be made does
        // not stop the set-up.
        std::error_code ec;
        fs::create_directories(s.persistent, ec);
        fs::create_directories(s.cache, ec);
        observer = s.frameRateObserver;
        fps = s.targetFrameRate;
        vsync = s.vsyncCount;
    }
    if (observer) observer(fps, vsync);
}

// The body of the plain getters. The lock comes before Ready, which relies on it, and the returned
// copy is complete before the lock is released.
#define WK_READ(expr)              \
    State& s = S();                \
    std::lock_guard lock(s.mutex); \
    Ready();                       \
    return expr;

std::string AppPlatform::DataPath(){
    WK_READ(s.data.string())} std::string AppPlatform::PersistentDataPath(){
    WK_READ(s.persistent.string())} std::string AppPlatform::StreamingAssetsPath(){
    WK_READ((s.data / "StreamingAssets").string())} std::string AppPlatform::TemporaryCachePath(){
    WK_READ(s.cache.string())} std::string AppPlatform::Identifier(){
    WK_READ(s.settings.identifier)} std::string AppPlatform::Version(){
    WK_READ(s.settings.version)} RuntimePlatform AppPlatform::Platform() {
    WK_READ(s.settings.platform)
}
bool AppPlatform::IsBatchMode() {
    WK_READ(s.settings.batchMode)
}
int AppPlatform::TargetFrameRate() {
    WK_READ(s.targetFrameRate)
}
int AppPlatform::VSyncCount(){
    WK_READ(s.vsyncCount)} std::vector<std::string> AppPlatform::OpenedURLs(){
    WK_READ(s.openedUrls)} std::string AppPlatform::SystemLanguageCode() {
    WK_READ(s.language)
}
#undef WK_READ

namespace {
// A null pointer leaves that value alone. The observer gets both values after each call, even when
// the new value equals the old.
void ChangeFrameRate(int* fps, int* vsync) {
    State& s = S();
    std::function<void(int, int)> observer;
    int f, v;
    {
        std::lock_guard lock(s.mutex);
        Ready();
        if (fps) s.targetFrameRate = *fps;
        if (vsync) s.vsyncCount = *vsync;
        observer = s.frameRateObserver;
        f = s.targetFrameRate;
        v = s.vsyncCount;
    }
    if (observer) observer(f, v);
}
}  // namespace

void AppPlatform::SetTargetFrameRate(int fps) {
    ChangeFrameRate(&fps, nullptr);
}
void AppPlatform::SetVSyncCount(int count) {
    if (count < 0) count = 0;
    ChangeFrameRate(nullptr, &count);
}

// Storing an observer does not call it; it first hears the values at the next Setup or frame-rate
// change.
void AppPlatform::SetFrameRateObserver(std::function<void(int, int)> observer) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.frameRateObserver = std::move(observer);
}

void AppPlatform::OpenURL(const std::string& url) {
    State& s = S();
    std::function<void(const std::string&)> browser;
    {
        std::lock_guard lock(s.mutex);
        s.openedUrls.push_back(url);
        browser = s.browser;
    }
    // The URL is in the record by now, whether or not it passes this test.
    if (browser && IsWebURL(url)) browser(url);
}

void AppPlatform::SetSystemBrowser(std::function<void(const std::string&)> browser) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.browser = std::move(browser);
}

bool IsWebURL(std::string_view url) {
    auto starts = [url](std::string_view scheme) {
        if (url.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    // One space or control character anywhere refuses the URL. The cast keeps bytes above 127 from
    // counting as negative, so UTF-8 text passes.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ') return false;
    return starts("http://") || starts("https://");
}

extern "C" char** environ;

void OpenInDesktopBrowser(const std::string& url) {
    // Tested here too, as this can be called without OpenURL. A URL that starts with http also
    // cannot be taken for a command-line option.
    if (!IsWebURL(url)) return;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // The program is looked up in PATH and started without a shell, so "&" or ";" in the URL stays
    // plain text.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
    // Reaped on the side so no child is left behind as a zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

void AppPlatform::ClearOpenedURLs() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.openedUrls.clear();
}

SystemLanguage AppPlatform::GetSystemLanguage() {
    // Both "no" and "nb" mean Norwegian; a code without a row gives Unknown.
    static const std::pair<const char*, SystemLanguage> table[] = {
        {"ar", SystemLanguage::Arabic},     {"zh", SystemLanguage::Chinese},
        {"cs", SystemLanguage::Czech},      {"da", SystemLanguage::Danish},
        {"nl", SystemLanguage::Dutch},      {"en", SystemLanguage::English},
        {"fi", SystemLanguage::Finnish},    {"fr", SystemLanguage::French},
        {"de", SystemLanguage::German},     {"el", SystemLanguage::Greek},
        {"he", SystemLanguage::Hebrew},     {"hu", SystemLanguage::Hungarian},
        {"id", SystemLanguage::Indonesian}, {"it", SystemLanguage::Italian},
        {"ja", SystemLanguage::Japanese},   {"ko", SystemLanguage::Korean},
        {"no", SystemLanguage::Norwegian},  {"nb", SystemLanguage::Norwegian},
        {"pl", SystemLanguage::Polish},     {"pt", SystemLanguage::Portuguese},
        {"ro", SystemLanguage::Romanian},   {"ru", SystemLanguage::Russian},
        {"es", SystemLanguage::Spanish},    {"sv", SystemLanguage::Swedish},
        {"th", SystemLanguage::Thai},       {"tr", SystemLanguage::Turkish},
        {"uk", SystemLanguage::Ukrainian},  {"vi", SystemLanguage::Vietnamese},
    };
    std::string code = SystemLanguageCode();
    for (const auto& [c, lang] : table)
        if (code == c) return lang;
    return SystemLanguage::Unknown;
}

}  // namespace engine
