#pragma once
// Stand-in for the ad-mediation SDK: initialisation, interstitial, rewarded
// and banner ads with load, show, reward, click, hide and revenue callbacks,
// and the mediation debugger. Process-wide like the SDK it stands for.
//
// Loads and shows follow scripts: a queue of load results and of show
// scripts per ad unit, falling back to the settings (fill rate drawn from the
// run's seed, latencies, ad length, reward timing, no network). Nothing is
// reported from inside a call; callbacks run when the host pumps the time
// line (see Timeline), on the thread the script names.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "runtime/core/Event.h"
#include "vendor/CallLog.h"
#include "vendor/Timeline.h"

namespace sim {

struct AdInfo {
    std::string AdUnitIdentifier;
    std::string AdFormat;
    std::string NetworkName;
    std::string Placement;
    std::string CreativeIdentifier;
    double Revenue = 0;  // USD
    // Unique per loaded ad, so that late callbacks can be told apart.
    std::string ImpressionId;
};

struct ErrorInfo {
    int Code = 0;
    std::string Message;
};

struct Reward {
    std::string Label = "coins";
    int Amount = 1;
};

enum class AdFormat { Interstitial, Rewarded, Banner, RewardedInterstitial };
enum class BannerPosition { TopCenter, BottomCenter };

// When the SDK reports itself initialised.
struct InitScript {
    enum class Mode { Now, Later, Never };
    Mode mode = Mode::Now;
    double delay = 0;  // for Later
};

struct LoadScript {
    bool fill = true;
    double latency = 0.2;
};

struct ShowScript {
    bool displayFails = false;
    double displayDelay = 0.05;  // from the show call to displayed (or display failed)
    double length = 2.0;         // from displayed to hidden
    // Reward callback relative to hidden: negative before it, positive after;
    // empty: never. Interstitials ignore it.
    std::optional<double> rewardAfterHidden = -0.5;
    bool click = false;
    double revenue = 0.01;
    CallbackThread thread = CallbackThread::Caller;
};

struct MediationSettings {
    InitScript init;
    double fillRate = 1.0;  // used when a unit has no queued load script
    double loadLatency = 0.2;
    ShowScript show;  // used when a unit has no queued show script
    bool noNetwork = false;
    uint32_t seed = 1;
    CallbackThread thread = CallbackThread::Caller;  // loads and initialisation
};

// The callbacks of one ad format.
struct FormatCallbacks {
    rt::Event<std::string, AdInfo> OnAdLoaded;
    rt::Event<std::string, ErrorInfo> OnAdLoadFailed;
    rt::Event<std::string, AdInfo> OnAdDisplayed;
    rt::Event<std::string, ErrorInfo, AdInfo> OnAdDisplayFailed;
    rt::Event<std::string, AdInfo> OnAdClicked;
    rt::Event<std::string, AdInfo> OnAdHidden;
    rt::Event<std::string, AdInfo> OnAdRevenuePaid;
    rt::Event<std::string, Reward, AdInfo> OnAdReceivedReward;  // rewarded formats only
    void Clear();
};

// What a renderer draws: a full-screen ad with a close button and the reward
// countdown, and the banner strip at the bottom.
struct OverlayState {
    bool fullscreen = false;
    AdFormat format = AdFormat::Interstitial;
    std::string adUnit;
    double shownFor = 0;         // seconds since displayed
    double rewardCountdown = 0;  // seconds until the reward; 0 when earned or none
    bool bannerVisible = false;
    std::string bannerUnit;
};

class Mediation {
public:
    static Mediation& Instance();
    Mediation();

    // Back to a fresh, uninitialised SDK with these settings: scripts, ads,
    // the call log and every callback subscription are dropped.
    void Reset(MediationSettings settings = {});
    MediationSettings Settings() const;
    void Configure(MediationSettings settings);  // keeps state and subscriptions

    void QueueLoad(const std::string& adUnit, LoadScript script);
    void QueueShow(const std::string& adUnit, ShowScript script);
    // Immediate callbacks that the host can send at any time.
    void SendRevenue(AdFormat format, const std::string& adUnit, double revenue);

    // ---- the SDK's calls
    void SetSdkKey(const std::string& key);
    void InitializeSdk();
    bool IsInitialized() const;
    void SetUserId(const std::string& id);
    void SetHasUserConsent(bool consent);
    void SetDoNotSell(bool doNotSell);

    void LoadRewardedAd(const std::string& adUnit);
    bool IsRewardedAdReady(const std::string& adUnit) const;
    void ShowRewardedAd(const std::string& adUnit, const std::string& placement);

    void LoadInterstitial(const std::string& adUnit);
    bool IsInterstitialReady(const std::string& adUnit) const;
    void ShowInterstitial(const std::string& adUnit, const std::string& placement);

    void CreateBanner(const std::string& adUnit, BannerPosition position);
    void ShowBanner(const std::string& adUnit);
    void HideBanner(const std::string& adUnit);

    void ShowMediationDebugger();
    static std::string Version() { return "11.11.3-sim"; }

    rt::Event<> OnSdkInitialized;
    FormatCallbacks Rewarded, Interstitial, Banner, RewardedInterstitial;

    // ---- the window: the ad waits for the close button instead of closing
    // after its scripted length; the reward comes when its countdown ends.
    void SetInteractive(bool interactive);
    OverlayState Overlay() const;
    void CloseFullscreenAd();  // the close button
    void ClickFullscreenAd();

    Timeline& Time() { return timeline_; }
    CallLog& Calls() { return calls_; }
    bool ConsentGiven() const;
    bool DoNotSell() const;
    std::string UserId() const;
    bool BannerCreated(const std::string& adUnit) const;

private:
    struct Unit {
        bool loading = false;
        std::optional<AdInfo> ready;
        std::deque<LoadScript> loads;
        std::deque<ShowScript> shows;
    };
    struct Showing {
        bool active = false;
        AdFormat format = AdFormat::Interstitial;
        AdInfo info;
        double displayedAt = -1;
        double rewardAt = -1;  // absolute; -1 none
        bool rewarded = false;
        bool hidden = false;
        CallbackThread thread = CallbackThread::Caller;
    };
    FormatCallbacks& CallbacksOf(AdFormat format);
    void Load(AdFormat format, const std::string& adUnit);
    bool IsReady(const std::string& adUnit) const;
    void Show(AdFormat format, const std::string& adUnit, const std::string& placement);
    void Hide(uint64_t show);
    void GiveReward(uint64_t show);

    mutable std::mutex mutex_;
    MediationSettings settings_;
    std::mt19937 random_;
    std::map<std::string, Unit> units_;
    std::map<std::string, bool> banners_;  // created units -> visible
    bool initCalled_ = false, initialized_ = false, interactive_ = false;
    bool consent_ = false, doNotSell_ = false;
    std::string sdkKey_, userId_;
    uint64_t nextAd_ = 0, showId_ = 0;
    Showing showing_;
    Timeline timeline_;
    CallLog calls_;
};

}  // namespace sim
