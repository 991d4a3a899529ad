/*
 * Plays an ad-mediation SDK: a call is logged, changes state under the mutex and puts its outcome
 * on the timeline, whose callbacks raise the events with the mutex free. Full-screen ads go
 * through initialise, load and show in that order; a load fills the unit's one slot and a show
 * empties it. One full-screen ad runs at a time, and each show has a number by which its later
 * steps see whether it is still the current one. Banners are only created and then switched
 * visible or hidden.
 */
#include "vendor/Mediation.h"

#include <algorithm>

namespace sim {

namespace {
const char* FormatName(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial:
            return "INTER";
        case AdFormat::Rewarded:
            return "REWARDED";
        case AdFormat::Banner:
            return "BANNER";
        case AdFormat::RewardedInterstitial:
            return "REWARDED_INTER";
    }
    return "";
}
std::string Bool(bool b) { return b ? "true" : "false"; }
}  // namespace

void FormatCallbacks::Clear() {
    OnAdLoaded.Clear();
    OnAdLoadFailed.Clear();
    OnAdDisplayed.Clear();
    OnAdDisplayFailed.Clear();
    OnAdClicked.Clear();
    OnAdHidden.Clear();
    OnAdRevenuePaid.Clear();
    OnAdReceivedReward.Clear();
}

Mediation& Mediation::Instance() {
    static Mediation instance;
    return instance;
}

Mediation::Mediation() : random_(1), timeline_("sim-mediation") {}

// The timeline is cleared before the state, to stop pending callbacks, and again after it, for
// anything added in between. nextAd_ and showId_ are not set back, so impression ids do not repeat
// and a new show does not reuse an old number.
void Mediation::Reset(MediationSettings settings) {
    timeline_.Clear();
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
        random_.seed(settings.seed);
        units_.clear();
        banners_.clear();
        initCalled_ = initialized_ = interactive_ = consent_ = doNotSell_ = false;
        sdkKey_.clear();
        userId_.clear();
        showing_ = {};
    }
    timeline_.Clear();
    calls_.Clear();
    OnSdkInitialized.Clear();
    for (auto* f : {&Rewarded, &Interstitial, &Banner, &RewardedInterstitial}) f->Clear();
}

MediationSettings Mediation::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void Mediation::Configure(MediationSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    // Seeding again restarts the random sequence, so even unchanged settings repeat the same fill
    // draws.
    random_.seed(settings.seed);
}

void Mediation::QueueLoad(const std::string& adUnit, LoadScript script) {
    std::lock_guard lock(mutex_);
    units_[adUnit].loads.push_back(script);
}

void Mediation::QueueShow(const std::string& adUnit, ShowScript script) {
    std::lock_guard lock(mutex_);
    units_[adUnit].shows.push_back(script);
}

FormatCallbacks& Mediation::CallbacksOf(AdFormat format) {
    switch (format) {
        case AdFormat::Interstitial:
            return Interstitial;
        case AdFormat::Rewarded:
            return Rewarded;
        case AdFormat::Banner:
            return Banner;
        case AdFormat::RewardedInterstitial:
            return RewardedInterstitial;
    }
    return Interstitial;
}

// Needs no loaded or shown ad. The zero delay still goes through the timeline, so the event is not
// raised inside this call.
void Mediation::SendRevenue(AdFormat format, const std::string& adUnit, double revenue) {
    AdInfo info{adUnit, FormatName(format), "SimNetwork", "", "", revenue, ""};
    CallbackThread thread;
    {
        std::lock_guard lock(mutex_);
        thread = settings_.thread;
    }
    timeline_.After(0, thread, [this, format, adUnit, info] {
        CallbacksOf(format).OnAdRevenuePaid.Raise(adUnit, info);
    });
}

// ---- set-up

void Mediation::SetSdkKey(const std::string& key) {
    calls_.Record("SetSdkKey", {key});
    std::lock_guard lock(mutex_);
    sdkKey_ = key;
}

void Mediation::InitializeSdk() {
    calls_.Record("InitializeSdk");
    InitScript script;
    CallbackThread thread;
    {
        std::lock_guard lock(mutex_);
        // Only the first call after a reset counts, also when the script says Never: there is then
        // no answer until Reset.
        if (initCalled_) return;
        initCalled_ = true;
        script = settings_.init;
        thread = settings_.thread;
    }
    if (script.mode == InitScript::Mode::Never) return;
    double delay = script.mode == InitScript::Mode::Later ? script.delay : 0;
    timeline_.After(delay, thread, [this] {
        {
            std::lock_guard lock(mutex_);
            // Set before the event is raised, so a handler of OnSdkInitialized can load an ad
            // straight away.
            initialized_ = true;
        }
        OnSdkInitialized.Raise();
    });
}

bool Mediation::IsInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

void Mediation::SetUserId(const std::string& id) {
    calls_.Record("SetUserId", {id});
    std::lock_guard lock(mutex_);
    userId_ = id;
}

void Mediation::SetHasUserConsent(bool consent) {
    calls_.Record("SetHasUserConsent", {Bool(consent)});
    std::lock_guard lock(mutex_);
    consent_ = consent;
}

void Mediation::SetDoNotSell(bool doNotSell) {
    calls_.Record("SetDoNotSell", {Bool(doNotSell)});
    std::lock_guard lock(mutex_);
    doNotSell_ = doNotSell;
}

bool Mediation::ConsentGiven() const {
    std::lock_guard lock(mutex_);
    return consent_;
}
bool Mediation::DoNotSell() const {
    std::lock_guard lock(mutex_);
    return doNotSell_;
}
std::string Mediation::UserId() const {
    std::lock_guard lock(mutex_);
    return userId_;
}

// ---- loading

void Mediation::Load(AdFormat format, const std::string& adUnit) {
    // The outcome is decided now and reported later. The causes are tried in order: not
    // initialised, no network, queued script, random draw. The first two leave the unit's queued
    // scripts for a later load.
    bool fill = false, fail = false;
    double latency = 0;
    CallbackThread thread;
    ErrorInfo error;
    {
        std::lock_guard lock(mutex_);
        thread = settings_.thread;
        Unit& u = units_[adUnit];
        if (u.loading || u.ready) return;  // the SDK ignores a load while one is loading or held
        u.loading = true;
        if (!initialized_) {
            fail = true;
            error = {-1, "SDK not initialized"};
        } else if (settings_.noNetwork) {
            fail = true;
            latency = settings_.loadLatency;
            error = {-1009, "No network"};
        } else if (!u.loads.empty()) {
            fill = u.loads.front().fill;
            latency = u.loads.front().latency;
            u.loads.pop_front();
        } else {
            // The draw lies in [0, 1), so a rate of 1 fills every time and a rate of 0 never does;
            // at 0.3 a draw of 0.25 fills and one of 0.3 does not.
            fill = std::uniform_real_distribution<double>(0, 1)(random_) < settings_.fillRate;
            latency = settings_.loadLatency;
        }
        if (!fill && !fail) error = {204, "No Fill"};
    }
    timeline_.After(latency, thread, [this, format, adUnit, fill, error] {
        AdInfo info;
        {
            std::lock_guard lock(mutex_);
            Unit& u = units_[adUnit];
            if (!u.loading) return;  // reset meanwhile
            // Cleared before the event on success and failure alike, so the handler of a failed
            // load can start the next one at once.
            u.loading = false;
            if (fill) {
                // Counts across all units, which keeps ImpressionId unique, while the creative
                // repeats every seven ads: the eighth ad gets imp-8 and creative-1.
                ++nextAd_;
                info = AdInfo{adUnit,
                              FormatName(format),
                              "SimNetwork",
                              "",
                              "creative-" + std::to_string(nextAd_ % 7),
                              0,
                              "imp-" + std::to_string(nextAd_)};
                u.ready = info;
            }
        }
        if (fill)
            CallbacksOf(format).OnAdLoaded.Raise(adUnit, info);
        else
            CallbacksOf(format).OnAdLoadFailed.Raise(adUnit, error);
    });
}

// Ads are held by unit, not by format, so both public ready checks give the same answer for the
// same unit.
bool Mediation::IsReady(const std::string& adUnit) const {
    std::lock_guard lock(mutex_);
    auto it = units_.find(adUnit);
    return initialized_ && it != units_.end() && it->second.ready.has_value();
}

void Mediation::LoadRewardedAd(const std::string& adUnit) {
    calls_.Record("LoadRewardedAd", {adUnit});
    Load(AdFormat::Rewarded, adUnit);
}
bool Mediation::IsRewardedAdReady(const std::string& adUnit) const { return IsReady(adUnit); }
void Mediation::ShowRewardedAd(const std::string& adUnit, const std::string& placement) {
    calls_.Record("ShowRewardedAd", {adUnit, placement});
    Show(AdFormat::Rewarded, adUnit, placement);
}

void Mediation::LoadInterstitial(const std::string& adUnit) {
    calls_.Record("LoadInterstitial", {adUnit});
    Load(AdFormat::Interstitial, adUnit);
}
bool Mediation::IsInterstitialReady(const std::string& adUnit) const { return IsReady(adUnit); }
void Mediation::ShowInterstitial(const std::string& adUnit, const std::string& placement) {
    calls_.Record("ShowInterstitial", {adUnit, placement});
    Show(AdFormat::Interstitial, adUnit, placement);
}

// ---- showing

void Mediation::Show(AdFormat format, const std::string& adUnit, const std::string& placement) {
    // Takes the loaded ad and schedules the whole course of the show up front. With the default
    // script, outside the window mode, a rewarded ad is displayed and paid at 0.05 s, rewarded at
    // 1.55 s and hidden at 2.05 s.
    ShowScript script;
    AdInfo info;
    bool refused = false;
    uint64_t id = 0;
    bool interactive;
    {
        std::lock_guard lock(mutex_);
        interactive = interactive_;
        Unit& u = units_[adUnit];
        // A queued script is used up even by a show that is then refused; its thread carries the
        // refusal.
        if (!u.shows.empty()) {
            script = u.shows.front();
            u.shows.pop_front();
        } else {
            script = settings_.show;
        }
        if (!initialized_ || !u.ready || showing_.active) {
            refused = true;
            info = AdInfo{adUnit, FormatName(format), "", placement, "", 0, ""};
        } else {
            info = *u.ready;
            info.Placement = placement;
            info.Revenue = script.revenue;
            // The slot is freed at once, even if the display fails later, so the next load for
            // this unit can begin while the ad is on screen.
            u.ready.reset();
            id = ++showId_;
            showing_ = Showing{true, format, info, -1, -1, false, false, script.thread};
        }
    }
    // Refers to a member of this object, not to a local, so the callbacks below can hold it after
    // this method has returned.
    auto& cb = CallbacksOf(format);
    if (refused) {
        timeline_.After(0, script.thread, [&cb, adUnit, info] {
            cb.OnAdDisplayFailed.Raise(adUnit, ErrorInfo{-23, "Ad not ready"}, info);
        });
        return;
    }
    if (script.displayFails) {
        timeline_.After(script.displayDelay, script.thread, [this, &cb, adUnit, info, id] {
            {
                std::lock_guard lock(mutex_);
                // The number is checked so that a late failure does not end a newer show.
                // displayedAt stays -1, so such an ad never reaches the overlay.
                if (showId_ == id) showing_.active = false;
            }
            cb.OnAdDisplayFailed.Raise(adUnit, ErrorInfo{-5001, "Display failed"}, info);
        });
        return;
    }
    timeline_.After(script.displayDelay, script.thread, [this, &cb, adUnit, info, id] {
        {
            std::lock_guard lock(mutex_);
            if (showId_ == id) showing_.displayedAt = timeline_.Now();
        }
        cb.OnAdDisplayed.Raise(adUnit, info);
        cb.OnAdRevenuePaid.Raise(adUnit, info);
    });
    const double hiddenAt = script.displayDelay + script.length;
    if (script.click)
        timeline_.After(script.displayDelay + script.length / 2, script.thread,
                        [&cb, adUnit, info] { cb.OnAdClicked.Raise(adUnit, info); });
    const bool rewards = format == AdFormat::Rewarded || format == AdFormat::RewardedInterstitial;
    // No Hide is scheduled in this mode; the ad stays until CloseFullscreenAd. The reward is due
    // at the end of the scripted length, and rewardAfterHidden plays no part.
    if (interactive) {
        if (rewards) {
            {
                std::lock_guard lock(mutex_);
                showing_.rewardAt = timeline_.Now() + hiddenAt;
            }
            timeline_.After(hiddenAt, script.thread, [this, id] { GiveReward(id); });
        }
        return;
    }
    timeline_.After(hiddenAt, script.thread, [this, id] { Hide(id); });
    if (rewards && script.rewardAfterHidden) {
        // The reward may come before or after the ad hides, but not before its display time: with
        // the default times an offset of -5 gives 2.05 - 5 = -2.95, which is raised to 0.05.
        double at = std::max(script.displayDelay, hiddenAt + *script.rewardAfterHidden);
        {
            std::lock_guard lock(mutex_);
            showing_.rewardAt = timeline_.Now() + at;
        }
        timeline_.After(at, script.thread, [this, id] { GiveReward(id); });
    }
}

void Mediation::Hide(uint64_t id) {
    AdInfo info;
    AdFormat format;
    {
        std::lock_guard lock(mutex_);
        // An ad is hidden once: a repeated close, or a hide left over from an earlier show, stops
        // here.
        if (showId_ != id || showing_.hidden || !showing_.active) return;
        showing_.hidden = true;
        // Lets the next show begin, even from the OnAdHidden handler. The rest of showing_ is
        // kept, because a reward may still follow.
        showing_.active = false;
        info = showing_.info;
        format = showing_.format;
    }
    CallbacksOf(format).OnAdHidden.Raise(info.AdUnitIdentifier, info);
}

void Mediation::GiveReward(uint64_t id) {
    AdInfo info;
    AdFormat format;
    {
        std::lock_guard lock(mutex_);
        // Only the latest show can be rewarded, and only once. A show started before a late reward
        // changes showId_, and the earlier reward is then not given.
        if (showId_ != id || showing_.rewarded) return;
        // In the window the reward needs the countdown to end on screen.
        if (interactive_ && showing_.hidden) return;
        showing_.rewarded = true;
        info = showing_.info;
        format = showing_.format;
    }
    CallbacksOf(format).OnAdReceivedReward.Raise(info.AdUnitIdentifier, Reward{}, info);
}

// ---- banners

void Mediation::CreateBanner(const std::string& adUnit, BannerPosition position) {
    calls_.Record("CreateBanner",
                  {adUnit, position == BannerPosition::BottomCenter ? "BottomCenter" : "TopCenter"});
    std::lock_guard lock(mutex_);
    // A new banner starts hidden. emplace leaves an existing entry alone, so creating a visible
    // banner again does not hide it.
    banners_.emplace(adUnit, false);
}

bool Mediation::BannerCreated(const std::string& adUnit) const {
    std::lock_guard lock(mutex_);
    return banners_.count(adUnit) > 0;
}

void Mediation::ShowBanner(const std::string& adUnit) {
    calls_.Record("ShowBanner", {adUnit});
    CallbackThread thread;
    AdInfo info{adUnit, "BANNER", "SimNetwork", "", "banner", 0, ""};
    {
        std::lock_guard lock(mutex_);
        auto it = banners_.find(adUnit);
        if (it == banners_.end() || it->second) return;
        it->second = true;
        thread = settings_.thread;
        // A tenth of the full-screen revenue, 0.001 with the default 0.01. It comes from the
        // settings, not from a queued show script.
        info.Revenue = settings_.show.revenue / 10;
    }
    timeline_.After(0.1, thread, [this, adUnit, info] {
        Banner.OnAdLoaded.Raise(adUnit, info);
        Banner.OnAdRevenuePaid.Raise(adUnit, info);
    });
}

void Mediation::HideBanner(const std::string& adUnit) {
    calls_.Record("HideBanner", {adUnit});
    std::lock_guard lock(mutex_);
    auto it = banners_.find(adUnit);
    if (it != banners_.end()) it->second = false;
}

void Mediation::ShowMediationDebugger() { calls_.Record("ShowMediationDebugger"); }

// ---- the window

void Mediation::SetInteractive(bool interactive) {
    // Show reads this once at its start, so an ad already running keeps the hide it scheduled;
    // GiveReward reads it again when the reward is due.
    std::lock_guard lock(mutex_);
    interactive_ = interactive;
}

OverlayState Mediation::Overlay() const {
    std::lock_guard lock(mutex_);
    OverlayState s;
    double now = timeline_.Now();
    if (showing_.active && showing_.displayedAt >= 0) {
        s.fullscreen = true;
        s.format = showing_.format;
        s.adUnit = showing_.info.AdUnitIdentifier;
        s.shownFor = now - showing_.displayedAt;
        // With a show called at 10 and rewardAt at 12.05, the countdown reads 1.0 at 11.05. The
        // lower bound holds it at 0 when the time has passed but the reward callback has not run
        // yet.
        if (showing_.rewardAt >= 0 && !showing_.rewarded)
            s.rewardCountdown = std::max(0.0, showing_.rewardAt - now);
    }
    // The state has room for one banner, so with several visible the last in name order wins.
    for (const auto& [unit, visible] : banners_)
        if (visible) {
            s.bannerVisible = true;
            s.bannerUnit = unit;
        }
    return s;
}

void Mediation::CloseFullscreenAd() {
    calls_.Record("CloseFullscreenAd");
    uint64_t id;
    CallbackThread thread;
    {
        std::lock_guard lock(mutex_);
        if (!showing_.active || showing_.displayedAt < 0) return;
        // The number is kept so that this close cannot hide an ad shown after it.
        id = showId_;
        thread = showing_.thread;
    }
    timeline_.After(0, thread, [this, id] { Hide(id); });
}

// The info is copied under the mutex, so the event reports the ad of the moment of the click even
// if it is hidden before the callback runs. A click does not close the ad.
void Mediation::ClickFullscreenAd() {
    calls_.Record("ClickFullscreenAd");
    AdInfo info;
    AdFormat format;
    CallbackThread thread;
    {
        std::lock_guard lock(mutex_);
        if (!showing_.active || showing_.displayedAt < 0) return;
        info = showing_.info;
        format = showing_.format;
        thread = showing_.thread;
    }
    timeline_.After(0, thread, [this, format, info] {
        CallbacksOf(format).OnAdClicked.Raise(info.AdUnitIdentifier, info);
    });
}

}  // namespace sim
