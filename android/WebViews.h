#pragma once
// The publisher's web-view ad classes of the simulated device. A show is
// recorded and then either left to the window (interactive) or answered by
// script from the Java thread: "shown", optionally "click", and for full-screen
// ads "hidden" with whether the reward was earned. Host pages are never
// executed: the creative a window shows is the page's first image (the ad's
// content file) or else its title.

#include <functional>
#include <string>
#include <vector>

namespace android {

namespace names {
inline constexpr const char* WebViewBanner = "com.vantorp.crosspromotion.WebViewBanner";
inline constexpr const char* WebViewInterstitial = "com.vantorp.crosspromotion.WebViewInterstitial";
inline constexpr const char* WebViewRewarded = "com.vantorp.crosspromotion.WebViewRewarded";
}  // namespace names

struct WebViewShow {
    std::string className;
    std::string adId;
    std::string hostPath;
    std::string contentJson;
    bool fullScreen = false;
    bool rewarded = false;

    // The content file named by the JSON's "$asset_path_0$", or empty.
    std::string ContentPath() const;
    // The page's first image (its placeholder resolved to the content file),
    // else empty; `title` gets the page's title when it has one.
    std::string CreativeImage(std::string* title = nullptr) const;
};

struct WebViewScript {
    bool shown = true;        // "shown" with "true", else with "false"
    int shownDelayMs = 20;
    bool click = false;       // a "click" after the show
    int clickDelayMs = 20;
    bool close = true;        // full-screen ads: "hidden" after the show
    int hiddenDelayMs = 40;
    bool reward = true;       // rewarded: the flag of "hidden"
};


struct WebViews {
    static void SetScript(const WebViewScript& script);
    static WebViewScript Script();
    // In a window the ads wait for the viewer: nothing is scripted, the
    // window reads the ad on screen and posts the events itself.
    static void SetInteractive(bool interactive);
    static bool Interactive();
    // The ad a class shows now (a banner until hidden or unloaded, a
    // full-screen ad until Close); an empty class name when none.
    static WebViewShow Current(const std::string& className);
    // The window closed the ad (after posting "hidden").
    static void Close(const std::string& className);
    // Delivers an event to the class's listener from the Java thread.
    static void Post(const std::string& className, const std::string& adId,
                     const std::string& eventId, const std::string& data, int delayMs = 0);
    static std::vector<WebViewShow> Shows();
    static void Reset();
};

// Registers the three classes (idempotent; RegisterSimulatedClasses does too).
void RegisterWebViewClasses();

}  // namespace android
