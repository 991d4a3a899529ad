/*
 * Keeps one banner strip filled by moving between hidden, shown and queued. ShowBanner picks the
 * source, marks the strip occupied and starts the timer; Update hides and shows again once the
 * timer runs out, which is when the source is picked anew. Full-screen ads hide the strip through
 * FullscreenAdShowed, and the facade's closing events bring it back through AfterFullscreenAd. The
 * user's wish (bannerShouldBeShowed_) is kept apart from what is on screen (bannerOnScreen_,
 * telkOnScreen_), so a temporary hide does not cancel the wish.
 */
#include "sdk/ads/BannerMechanism.h"

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "sdk/ads/CrossPromoRewardedSource.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/ads/ParseParameters.h"
#include "sdk/core/Threading/ThreadUtility.h"

using Vantorp::HyperCasual::IAdsProvider;
using Vantorp::HyperCasual::MOXTA;

namespace {
engine::Ref<BannerMechanism>& TheInstance() {
    static engine::Ref<BannerMechanism> instance;
    return instance;
}
float Now() { return engine::Time::RealtimeSinceStartup(); }
}  // namespace

BannerMechanism* BannerMechanism::Instance() { return TheInstance().Get(); }

bool BannerMechanism::BannerOnScreen() {
    BannerMechanism* b = Instance();
    return b && b->bannerOnScreen_;
}

void BannerMechanism::Awake() {
    self_ = engine::Ref<BannerMechanism>(this);
    TheInstance() = self_;
    if (!crossPromo_) crossPromo_ = Vantorp::HyperCasual::CrossPromoServiceBannerSource();
    // These events cover the ways a full-screen ad ends, failure included. If two of them come for
    // one ad, the second finds the banner back on screen and does nothing.
    for (auto* e : {&MOXTA::InterstitialCloseEvent(), &MOXTA::InterstitialFailEvent(),
                    &MOXTA::VideoCancelEvent(), &MOXTA::VideoFailEvent(), &MOXTA::VideoSuccessEvent()})
        facadeEvents_ += e->SubscribeScoped([self = self_] {
            if (auto* b = self.Get()) b->AfterFullscreenAd();
        });
}

void BannerMechanism::OnDestroy() {
    facadeEvents_.Clear();
    catchBanner_.Reset();
    cpShown_.Reset();
    if (currentlyDisplayedCrossPromoBanner_) currentlyDisplayedCrossPromoBanner_->Destroy();
    currentlyDisplayedCrossPromoBanner_.reset();
}

std::string BannerMechanism::Remote(const std::string& key) const {
    return remote_ ? remote_(key) : MOXTA::GetRemoteParameter(key);
}

// The old provider's subscription goes first, so it can no longer reach CatchBanner. A null
// provider just unhooks; shows asked for meanwhile are queued.
void BannerMechanism::SetAdsProvider(IAdsProvider* provider) {
    catchBanner_.Reset();
    provider_.Set(provider);
    if (!provider) return;
    catchBanner_ = provider->BannerShowEvent().SubscribeScoped([self = self_] {
        if (auto* b = self.Get()) b->CatchBanner();
    });
}

IAdsProvider* BannerMechanism::AdsProvider() const { return provider_.Get(); }

void BannerMechanism::ReadRefreshTime() {
    std::string text = Remote("BannerRefreshTime");
    if (text.empty()) {
        refreshTimer_ = DefaultRefreshTime;
    } else if (auto seconds = Vantorp::HyperCasual::ParseSeconds(text)) {
        refreshTimer_ = *seconds;
    } else {
        // An unreadable text keeps the last good period; before there is one, the field is still 0
        // and the default below applies.
        engine::Debug::LogWarning("telk banner time refresh parse error: '" + text +
                                  "' is not a number");
    }
    // A period of 0 would pass the test in Update on nearly every frame and reload the banner
    // without pause.
    if (refreshTimer_ == 0) refreshTimer_ = DefaultRefreshTime;
}

void BannerMechanism::ReadInterval() {
    std::string text = Remote("TelkBannerInterval");
    if (text.empty()) {
        interval_ = 0;
        return;
    }
    auto n = Vantorp::HyperCasual::ParseInt32(text);
    if (!n) engine::Debug::LogWarning("kav banner config parse error: '" + text + "' is not an integer");
    // Unreadable text counts as 0: no cross-promotion turns and no refresh. A negative value also
    // gives no such turns, but Update still refreshes the mediation banner.
    interval_ = n.value_or(0);
}

void BannerMechanism::ShowBanner() {
    const bool started = started_ ? started_() : MOXTA::InitializationComplete();
    // A refused call changes nothing, not even bannerShouldBeShowed_.
    if (!started || bannerOnScreen_ || interstitialOnScreen_) return;
    // Clears what an earlier show left behind and drops a cross-promotion banner that has used up
    // its time. It also lowers the user's wish, so the next line must come after it.
    HideBanner(true);
    bannerShouldBeShowed_ = true;
    ReadRefreshTime();
    timerRunning_ = true;
    timer_ = Now();
    ReadInterval();
    IAdsProvider* provider = AdsProvider();
    // count_ goes up only when a banner is really shown. With an interval of 3, counts 0, 3 and 6
    // are cross-promotion turns; the test for >= 1 also keeps the remainder from dividing by zero.
    const bool cpTurn = interval_ >= 1 && count_ % interval_ == 0;
    if (cpTurn && !currentlyDisplayedCrossPromoBanner_ && crossPromo_)
        currentlyDisplayedCrossPromoBanner_ = crossPromo_();
    // With no cross-promotion banner to show, the mediation banner takes its
    // turn rather than leaving the strip empty for a whole refresh period.
    if (auto& ad = currentlyDisplayedCrossPromoBanner_; cpTurn && ad) {
        telkOnScreen_ = true;
        // Raised on a Java thread; the handlers run on the main thread.
        cpShown_ = ad->Shown().SubscribeScoped([self = self_] {
            Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([self] {
                if (auto* b = self.Get()) b->BannerShown.Raise();
            });
        });
        ad->Show();
        if (provider) provider->HideBanner();
        bannerOnScreen_ = true;
        ++count_;
        return;
    }
    if (provider) {
        provider->ShowBanner();
        bannerOnScreen_ = true;
        ++count_;
        return;
    }
    // One waiting routine is enough: a refresh may call ShowBanner again while the provider is
    // still missing.
    if (!bannerQueued_) {
        bannerQueued_ = true;
        StartRoutine(QueuedShow());
    }
}

engine::Routine BannerMechanism::QueuedShow() {
    while (!AdsProvider()) co_await engine::WaitRealSeconds{QueuePollInterval};
    // Lowered before the checks, so that a wait that ends without a banner does not block later
    // queueing.
    bannerQueued_ = false;
    // Only a banner still wanted, and never over a full-screen ad; once shown
    // it counts as on screen, so that the next full-screen ad hides it.
    if (!bannerShouldBeShowed_ || interstitialOnScreen_ || bannerOnScreen_) co_return;
    AdsProvider()->ShowBanner();
    bannerOnScreen_ = true;
    ++count_;
}

void BannerMechanism::Update() {
    if (timerRunning_ && Now() - timer_ > refreshTimer_ && interval_ != 0) {
        // The hide must come first, as ShowBanner returns at once while a banner is on screen.
        // Passing false keeps the wish, so a refresh that falls during a full-screen ad is made up
        // for afterwards.
        HideBanner(false);
        ShowBanner();
    }
}

void BannerMechanism::HideBanner(bool userAction) {
    // Must run before telkOnScreen_ is cleared. The time adds up over several shows of the same
    // banner: with a period of 20, hiding after 12 s keeps it for its next turn, and 9 s more make
    // 21, so it is destroyed.
    if (telkOnScreen_) telkBannerTime_ += Now() - timer_;
    if (userAction) bannerShouldBeShowed_ = false;
    bannerOnScreen_ = telkOnScreen_ = timerRunning_ = false;
    if (currentlyDisplayedCrossPromoBanner_) {
        cpShown_.Reset();
        if (telkBannerTime_ > refreshTimer_) {
            currentlyDisplayedCrossPromoBanner_->Destroy();
            currentlyDisplayedCrossPromoBanner_.reset();
            telkBannerTime_ = 0;
        } else {
            currentlyDisplayedCrossPromoBanner_->Hide();
        }
    }
    if (IAdsProvider* p = AdsProvider()) p->HideBanner();
}

void BannerMechanism::FullscreenAdShowed() {
    interstitialOnScreen_ = true;
    if (bannerOnScreen_) HideBanner(false);
}

void BannerMechanism::AfterFullscreenAd() {
    interstitialOnScreen_ = false;
    if (bannerShouldBeShowed_ && !bannerOnScreen_) ShowBanner();
}

void BannerMechanism::CatchBanner() {
    // A mediation banner never shows over a cross-promotion banner.
    if (telkOnScreen_)
        if (IAdsProvider* p = AdsProvider()) p->HideBanner();
}
