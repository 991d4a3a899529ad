/*
 * Runs rewarded videos, interstitials and a banner on the mediation SDK and raises the provider's
 * own events about them. Awake has to run before Initialize, since the SDK handlers copy the
 * handle it sets. Once the SDK reports that it is initialized, OnSdkInitialized attaches the
 * handlers and starts the first loads; from then on an ended ad or a failed load leads to the next
 * load. Handlers pass through Post, so they change state on the main thread. Each rewarded show
 * has a numbered record in videoShows_ until its outcome is settled, while interstitials are just
 * counted.
 */
#include "sdk/ads/AppLovinProvider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "sdk/ads/AdImpressionTracker.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/ads/Platform.h"
#include "sdk/core/Threading/ThreadUtility.h"
#include "vendor/Attribution.h"

namespace Vantorp::HyperCasual {

namespace {
sim::Mediation& Sdk() { return sim::Mediation::Instance(); }
}  // namespace

// Grows by the square root of two per failure: 1 failure waits about 1.41 seconds, 2 wait 2, 4
// wait 4, up to MaxRetryDelay. A very long run of failures makes pow infinite, which min still
// caps.
float AppLovinProvider::RetryDelay(float failures) {
    return std::min(MaxRetryDelay, std::pow(2.0f, failures / 2.0f));
}

// The tracker sits on a child object and is held by handle; if that object is destroyed,
// ReportImpression gets none and skips it.
void AppLovinProvider::Awake() {
    self_ = engine::Ref<AppLovinProvider>(this);
    auto& child = engine::CreateObject("AdImpressionTracker");
    child.GetTransform().SetParent(&GetTransform(), false);
    auto* tracker = child.AddComponent<AdImpressionTracker>();
    tracker->Initialize();
    impressionTracker_ = engine::Ref<AdImpressionTracker>(tracker);
}

void AppLovinProvider::OnImpression(const std::string& unit, const sim::AdInfo& info) {
    impression_.Raise(unit, info);
    ReportImpression(unit, info, impressionTracker_.Get(),
                     [](const std::string& key) { return MOXTA::GetParameter(key); });
}

// Ends the subscriptions so that no new SDK events reach this provider. Jobs already posted are
// stopped by the handle test in Post.
void AppLovinProvider::OnDestroy() {
    initialized_.Reset();
    sdk_.Clear();
}

std::string AppLovinProvider::Parameter(const std::string& key) const {
    return parameters_ ? parameters_(key) : std::string();
}

// SDK callbacks may come on the SDK's thread: the work runs on the main
// thread, and not at all once this provider is gone.
// Handlers capture the handle, never the provider, since a raise already
// under way on the SDK's thread may outlive the provider.
template <class F>
void AppLovinProvider::Post(engine::Ref<AppLovinProvider> self, F&& f) {
    // The handle is resolved inside the job and not when posting, because the provider can be
    // destroyed between the two.
    Quorvane::Threading::ThreadUtility::ExecuteOnMainThread(
        [self, f = std::forward<F>(f)]() mutable {
            if (AppLovinProvider* p = self.Get()) f(*p);
        });
}

// A warning only; the callers carry on with or without consent.
void AppLovinProvider::WarnWithoutAdvertisingConsent() const {
    if (!Platform::AdvertisingIdentifierConsentGranted())
        engine::Debug::LogWarning("Advertising identifier consent not granted!");
}

bool AppLovinProvider::SdkReady() const { return Sdk().IsInitialized(); }

void AppLovinProvider::Initialize(bool autoInterstitialCaching) {
    engine::Debug::Log("START Init AppLovin");
    autoInterstitialCaching_ = autoInterstitialCaching;
    const std::string sdkKey = Parameter("AppLovin_id");
    videoId_ = Parameter("applovin_video_id");
    interstitialId_ = Parameter("applovin_interstitial_id");
    bannerId_ = Parameter("applovin_banner_id");
    // Sends the stored choice before the SDK starts, so a ChangeConsent made earlier is in force
    // from the first request.
    ChangeConsent(consent_);
    Sdk().SetUserId(sim::Attribution::Instance().GetDeviceId());
    // Subscribed before InitializeSdk so that the event cannot be missed. The posted job drops the
    // subscription, because running OnSdkInitialized again would attach a second set of handlers
    // and double each event.
    initialized_ = Sdk().OnSdkInitialized.SubscribeScoped([self = self_] {
        Post(self, [](AppLovinProvider& p) {
            p.initialized_.Reset();
            p.OnSdkInitialized();
        });
    });
    Sdk().SetSdkKey(sdkKey);
    Sdk().InitializeSdk();
    engine::Debug::Log("END Init AppLivin");
}

// Keeps the choice for Initialize to send again. Do-not-sell is the opposite of consent, so both
// flags always change together.
void AppLovinProvider::ChangeConsent(bool consent) {
    if (consent) Platform::ClearAudienceNetworkDataProcessingOptions();
    consent_ = consent;
    Sdk().SetHasUserConsent(consent);
    Sdk().SetDoNotSell(!consent);
}

void AppLovinProvider::OnSdkInitialized() {
    auto& sdk = Sdk();
    // Revenue is reported for all four formats and without comparing the unit, unlike the handlers
    // below. The unit and info are copied into the job, which may run after the SDK's raise has
    // returned.
    for (auto* format : {&sdk.Interstitial, &sdk.Rewarded, &sdk.Banner, &sdk.RewardedInterstitial})
        sdk_ += format->OnAdRevenuePaid.SubscribeScoped([self = self_](std::string unit, sim::AdInfo info) {
            Post(self, [unit, info](AppLovinProvider& p) { p.OnImpression(unit, info); });
        });

    auto& r = sdk.Rewarded;
    sdk_ += r.OnAdLoaded.SubscribeScoped([self = self_](std::string unit, sim::AdInfo) {
        Post(self, [unit](AppLovinProvider& p) { p.OnVideoLoaded(unit); });
    });
    sdk_ += r.OnAdLoadFailed.SubscribeScoped([self = self_](std::string unit, sim::ErrorInfo) {
        Post(self, [unit](AppLovinProvider& p) { p.OnVideoLoadFailed(unit); });
    });
    sdk_ += r.OnAdDisplayed.SubscribeScoped([self = self_](std::string unit, sim::AdInfo info) {
        Post(self, [unit, info](AppLovinProvider& p) { p.OnVideoDisplayed(unit, info); });
    });
    sdk_ += r.OnAdDisplayFailed.SubscribeScoped(
        [self = self_](std::string unit, sim::ErrorInfo, sim::AdInfo info) {
            Post(self, [unit, info](AppLovinProvider& p) { p.OnVideoDisplayFailed(unit, info); });
        });
    sdk_ += r.OnAdClicked.SubscribeScoped([self = self_](std::string unit, sim::AdInfo) {
        Post(self, [unit](AppLovinProvider& p) {
            // Compared inside the job, so videoId_ is read on the main thread.
            if (unit == p.videoId_) p.OnVideoClickEvent();
        });
    });
    sdk_ += r.OnAdReceivedReward.SubscribeScoped(
        [self = self_](std::string unit, sim::Reward, sim::AdInfo info) {
            Post(self, [unit, info](AppLovinProvider& p) { p.OnVideoReward(unit, info); });
        });
    sdk_ += r.OnAdHidden.SubscribeScoped([self = self_](std::string unit, sim::AdInfo info) {
        Post(self, [unit, info](AppLovinProvider& p) { p.OnVideoHidden(unit, info); });
    });
    // Comes after the rewarded handlers are attached, so the result of this first load finds them
    // in place.
    LoadVideo();

    auto& i = sdk.Interstitial;
    sdk_ += i.OnAdLoaded.SubscribeScoped([self = self_](std::string unit, sim::AdInfo) {
        Post(self, [unit](AppLovinProvider& p) { p.OnInterstitialLoaded(unit); });
    });
    sdk_ += i.OnAdLoadFailed.SubscribeScoped([self = self_](std::string unit, sim::ErrorInfo) {
        Post(self, [unit](AppLovinProvider& p) { p.OnInterstitialLoadFailed(unit); });
    });
    sdk_ += i.OnAdDisplayed.SubscribeScoped([self = self_](std::string unit, sim::AdInfo) {
        Post(self, [unit](AppLovinProvider& p) {
            if (unit == p.interstitialId_) p.interstitialDisplay_.Raise(p.lastInterstitialPlacement_);
        });
    });
    sdk_ += i.OnAdClicked.SubscribeScoped([self = self_](std::string unit, sim::AdInfo) {
        Post(self, [unit](AppLovinProvider& p) {
            if (unit == p.interstitialId_) p.interstitialClicked_.Raise();
        });
    });
    // A failed display and a closed ad end the show in the same way; the flag only picks which
    // event is raised.
    sdk_ += i.OnAdDisplayFailed.SubscribeScoped(
        [self = self_](std::string unit, sim::ErrorInfo, sim::AdInfo) {
            Post(self, [unit](AppLovinProvider& p) { p.OnInterstitialEnded(unit, true); });
        });
    sdk_ += i.OnAdHidden.SubscribeScoped([self = self_](std::string unit, sim::AdInfo) {
        Post(self, [unit](AppLovinProvider& p) { p.OnInterstitialEnded(unit, false); });
    });
    if (autoInterstitialCaching_) CacheInterstitial();
}

// ---- rewarded

void AppLovinProvider::LoadVideo() {
    // Raised before the SDK call, so listeners hear of the request ahead of its result. Retries
    // come through here too and count as new requests.
    OnGetVideoRequestEvent();
    Sdk().LoadRewardedAd(videoId_);
}

// A successful load resets the failure count, so the next failure starts again from the shortest
// delay.
void AppLovinProvider::OnVideoLoaded(const std::string& unit) {
    if (unit != videoId_) return;
    retryAttempt_ = 0;
    OnVideoCachedSuccessfulEvent();
}

void AppLovinProvider::OnVideoLoadFailed(const std::string& unit) {
    if (unit != videoId_) return;
    OnVideoCachedFailEvent();
    // Counted before the delay is computed, so the first failure waits RetryDelay(1) and not
    // RetryDelay(0).
    retryAttempt_ += 1;
    StartRoutine(RetryVideoLoad(RetryDelay(retryAttempt_)));
}

engine::Routine AppLovinProvider::RetryVideoLoad(float delay) {
    co_await engine::WaitRealSeconds{delay};
    LoadVideo();
}

bool AppLovinProvider::IsVideoAvailable(const std::string&) {
    WarnWithoutAdvertisingConsent();
    return SdkReady() && Sdk().IsRewardedAdReady(videoId_);
}

// The record and the flags are set before the SDK is called, so a callback finds the show already
// listed. Numbers only grow, and the newest show is the one whose number equals showCounter_.
void AppLovinProvider::ShowVideo(const std::string& placement) {
    WarnWithoutAdvertisingConsent();
    if (SdkReady() && Sdk().IsRewardedAdReady(videoId_)) {
        lastVideoPlacement_ = placement;
        isVideoShowed_ = true;
        // A reward of an earlier show never counts for this one.
        wasRewarded_ = false;
        videoShows_.push_back({++showCounter_});
        Sdk().ShowRewardedAd(videoId_, placement);
        return;
    }
    StartRoutine(FailVideoAtEndOfFrame(lastVideoPlacement_));
}

// Waiting for the end of the frame lets ShowVideo return first, so its caller is not called back
// from inside its own call.
engine::Routine AppLovinProvider::FailVideoAtEndOfFrame(std::string placement) {
    co_await engine::WaitEndOfFrame{};
    videoFail_.Raise(placement);
}

// The open show an SDK callback is about: the one with that impression, or
// (when the SDK gives none) the oldest one still open.
AppLovinProvider::VideoShow* AppLovinProvider::FindShow(const std::string& impression,
                                                        bool notHidden) {
    // Shows are in starting order, so the first match is the oldest. With show 4 hidden as "A" and
    // show 5 still without an impression, a callback for "B" skips 4 when notHidden is set and
    // takes 5. The pointer returned holds only until videoShows_ changes.
    for (auto& s : videoShows_) {
        if (notHidden && s.hidden) continue;
        if (impression.empty() || s.impression.empty() || s.impression == impression) return &s;
    }
    return nullptr;
}

// Ties the SDK's impression to the oldest visible show that has none yet. Later callbacks use it
// to tell overlapping shows apart.
void AppLovinProvider::OnVideoDisplayed(const std::string& unit, const sim::AdInfo& info) {
    if (unit != videoId_) return;
    for (auto& s : videoShows_)
        if (!s.hidden && s.impression.empty()) {
            s.impression = info.ImpressionId;
            break;
        }
    OnVideoDisplayEvent();
}

void AppLovinProvider::OnVideoReward(const std::string& unit, const sim::AdInfo& info) {
    if (unit != videoId_) return;
    VideoShow* show = nullptr;
    // Unlike FindShow, this also takes hidden shows, because the reward may arrive after the ad
    // has closed. A reward that names an impression must match it exactly, so it cannot land on
    // another show.
    for (auto& s : videoShows_)
        if (info.ImpressionId.empty() || s.impression == info.ImpressionId) {
            show = &s;
            break;
        }
    if (!show) {
        engine::Debug::LogWarning(
            "AppLovinProvider :: OnRewardedAdReceivedRewardEvent :: reward after the show had "
            "ended; not credited");
        return;
    }
    // Only noted here; success is raised by SettleVideo. wasRewarded_ describes the newest show,
    // so a late reward for an older one leaves it unchanged.
    show->rewarded = true;
    if (show->number == showCounter_) wasRewarded_ = true;
}

void AppLovinProvider::OnVideoDisplayFailed(const std::string& unit, const sim::AdInfo& info) {
    if (unit != videoId_) return;
    VideoShow* show = FindShow(info.ImpressionId, true);
    wasRewarded_ = false;
    isVideoShowed_ = false;
    if (show) {
        // The number is copied because show points into the list that is about to change. The
        // record is removed before the event, so a listener that starts another show does not meet
        // the failed one.
        uint64_t number = show->number;
        videoShows_.erase(std::remove_if(videoShows_.begin(), videoShows_.end(),
                                         [number](const VideoShow& s) { return s.number == number; }),
                          videoShows_.end());
        videoFail_.Raise(lastVideoPlacement_);
    }
    LoadVideo();
}

// The outcome is not decided yet, since the reward can follow the hide: the record is marked
// hidden and settled after CloseWait seconds. Loading the next video does not wait for that.
void AppLovinProvider::OnVideoHidden(const std::string& unit, const sim::AdInfo& info) {
    if (unit != videoId_) return;
    VideoShow* show = FindShow(info.ImpressionId, true);
    isVideoShowed_ = false;
    if (show) {
        show->hidden = true;
        StartRoutine(CloseWaitRoutine(show->number));
    }
    LoadVideo();
}

// Carries the number and not a pointer, as records can be added and removed during the wait.
engine::Routine AppLovinProvider::CloseWaitRoutine(uint64_t number) {
    co_await engine::WaitRealSeconds{CloseWait};
    SettleVideo(number);
}

// Ends a show with exactly one event: success if a reward was noted before the wait ran out,
// canceled otherwise. A number no longer in the list has been dealt with already and raises
// nothing.
void AppLovinProvider::SettleVideo(uint64_t number) {
    auto it = std::find_if(videoShows_.begin(), videoShows_.end(),
                           [number](const VideoShow& s) { return s.number == number; });
    if (it == videoShows_.end()) return;
    bool rewarded = it->rewarded;
    // Erased before the events, so a listener can start a new show at once; rewarded was read
    // first because it goes with the record.
    videoShows_.erase(it);
    // If a newer show has begun meanwhile, the flag belongs to that one and is left alone.
    if (number == showCounter_) wasRewarded_ = false;
    if (rewarded)
        videoSuccess_.Raise();
    else
        videoCanceled_.Raise();
}

// ---- interstitials

void AppLovinProvider::CacheInterstitial() {
    WarnWithoutAdvertisingConsent();
    // Before the SDK is ready this does nothing and raises no request; with auto caching on,
    // OnSdkInitialized makes the first load.
    if (!SdkReady()) return;
    Sdk().LoadInterstitial(interstitialId_);
    interstitialRequest_.Raise();
}

void AppLovinProvider::StartCachingInterstitial() {
    WarnWithoutAdvertisingConsent();
    // With auto caching on, loads already start at initialization and after each ended show, so a
    // request here would be a second one.
    if (!autoInterstitialCaching_) CacheInterstitial();
}

void AppLovinProvider::OnInterstitialLoaded(const std::string& unit) {
    if (unit != interstitialId_) return;
    retryInterstitialAttempt_ = 0;
    interstitialCached_.Raise();
}

void AppLovinProvider::OnInterstitialLoadFailed(const std::string& unit) {
    if (unit != interstitialId_) return;
    interstitialCacheFail_.Raise();
    // Counted apart from the rewarded retries, so trouble with one format does not slow the other.
    retryInterstitialAttempt_ += 1;
    StartRoutine(RetryInterstitialLoad(RetryDelay(retryInterstitialAttempt_)));
}

engine::Routine AppLovinProvider::RetryInterstitialLoad(float delay) {
    co_await engine::WaitRealSeconds{delay};
    CacheInterstitial();
}

bool AppLovinProvider::IsInterstitialReady(const std::string&) {
    WarnWithoutAdvertisingConsent();
    return SdkReady() && Sdk().IsInterstitialReady(interstitialId_);
}

void AppLovinProvider::ShowAdWithLocation(const std::string& placement) {
    WarnWithoutAdvertisingConsent();
    if (SdkReady() && Sdk().IsInterstitialReady(interstitialId_)) {
        // Kept because the display callback does not bring the placement in; the
        // interstitialDisplay_ event takes it from here.
        lastInterstitialPlacement_ = placement;
        Sdk().ShowInterstitial(interstitialId_, placement);
        isAdShow_ = true;
        ++openInterstitials_;
        return;
    }
    // Nothing ready: the show still ends, in a failure at the end of the frame.
    StartRoutine(FailInterstitialAtEndOfFrame());
}

engine::Routine AppLovinProvider::FailInterstitialAtEndOfFrame() {
    co_await engine::WaitEndOfFrame{};
    adFail_.Raise();
}

// The count makes sure each show ends in one event. If both a display failure and a hide came for
// a single show, the first would lower the count from 1 to 0 and raise its event, and the second
// would raise nothing and only ask for the next load.
void AppLovinProvider::OnInterstitialEnded(const std::string& unit, bool failed) {
    if (unit != interstitialId_) return;
    isAdShow_ = false;
    if (openInterstitials_ > 0) {
        --openInterstitials_;
        (failed ? adFail_ : endOfAd_).Raise();
    }
    CacheInterstitial();
}

// ---- banner

void AppLovinProvider::ShowBanner() {
    WarnWithoutAdvertisingConsent();
    if (!SdkReady()) return;
    bannerShow_.Raise();
    // Done on the first show only: a second pass would create another banner and subscribe the
    // click handler twice. Later calls just show the existing banner again.
    if (!isBannerCreated_) {
        sdk_ += Sdk().Banner.OnAdClicked.SubscribeScoped([self = self_](std::string unit, sim::AdInfo) {
            Post(self, [unit](AppLovinProvider& p) { p.bannerClick_.Raise(unit); });
        });
        sdk_ += Sdk().Banner.OnAdLoadFailed.SubscribeScoped([](std::string, sim::ErrorInfo) {});
        Sdk().CreateBanner(bannerId_, sim::BannerPosition::BottomCenter);
        isBannerCreated_ = true;
    }
    Sdk().ShowBanner(bannerId_);
}

// The banner is hidden and not destroyed, and isBannerCreated_ stays set, so ShowBanner can bring
// it back without creating it.
void AppLovinProvider::HideBanner() {
    WarnWithoutAdvertisingConsent();
    if (!SdkReady()) return;
    Sdk().HideBanner(bannerId_);
    bannerHide_.Raise();
}

}  // namespace Vantorp::HyperCasual
