/*
 * Chooses a provider video or a held cross-promotion ad for each request and forwards what happens
 * to the mechanism's own events. A provider show raises the counter and leaves its outcome to the
 * provider's events. A cross-promotion show resets the counter; its outcome goes from the ad's
 * callback to the main thread, then to the end of the frame, where the ad is destroyed and the
 * next one loaded. Awake must run before Initialize and before any ad is loaded, because the
 * callbacks made there capture self_.
 */
#include "sdk/ads/RewardedMechanism.h"

#include <cstdint>
#include <limits>

#include "runtime/format/NumberParse.h"
#include "sdk/ads/CrossPromoRewardedSource.h"
#include "sdk/ads/MechanismSupport.h"
#include "sdk/ads/ParseParameters.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Vantorp::HyperCasual {

void RewardedMechanism::Awake() {
    self_ = engine::Ref<RewardedMechanism>(this);
    // A source given before Awake is kept; the registry's service is only the default.
    if (!crossPromo_) crossPromo_ = CrossPromoServiceRewardedSource();
}

void RewardedMechanism::OnDestroy() {
    DestroyCpRewarded();
    providerEvents_.Clear();
    lifetime_.Clear();
}

std::string RewardedMechanism::Parameter(const std::string& key) const {
    return parameters_ ? parameters_(key) : std::string();
}

void RewardedMechanism::Initialize() { WatchConfiguration(*this, self_, lifetime_); }

void RewardedMechanism::SetAdsProvider(IAdsProvider* provider) {
    // IsSet stays true after the provider's component is destroyed, so a second provider is
    // refused even then, while AdsProvider gives null.
    if (provider_.IsSet() || !provider) return;
    provider_.Set(provider);
    // These handlers capture a bare this, unlike the cross-promotion ones, so OnDestroy has to
    // clear providerEvents_.
    providerEvents_ += provider->VideoCachedSuccessfulEvent().SubscribeScoped(
        [this] { OnVideoCachedSuccessfulEvent(); });
    providerEvents_ += provider->VideoDisplayEvent().SubscribeScoped(
        [this](std::string placement) { OnVideoDisplayEvent(placement); });
    providerEvents_ += provider->VideoSuccessEvent().SubscribeScoped([this] { OnVideoSuccessEvent(); });
    providerEvents_ += provider->VideoFailEvent().SubscribeScoped(
        [this](std::string placement) { OnVideoFailEvent(placement); });
    providerEvents_ += provider->VideoCaneceledEvent().SubscribeScoped([this] { OnVideoCanceledEvent(); });
    providerEvents_ += provider->VideoClickEvent().SubscribeScoped([this] { OnVideoClickEvent(); });
}

IAdsProvider* RewardedMechanism::AdsProvider() const { return provider_.Get(); }

void RewardedMechanism::GetConfiguration() {
    // Lets cross-promotion count as ready before any provider video was shown. The flag is only
    // ever set, so a later load with another value does not take it back.
    if (Parameter("CpRewardedPossibleFirst") == "TRUE") firstNonCPFired_ = true;
    std::string interval = Parameter("TelkRewardedInterval");
    // An unset text keeps the interval read earlier, while an unreadable one resets it to 0: after
    // "3", an empty text leaves 3 and "abc" gives 0.
    if (interval.empty()) return;
    auto n = ParseInt32(interval);
    if (!n) {
        cpRewardedInterval_ = 0;
        return;
    }
    cpRewardedInterval_ = *n;
    if (cpRewardedInterval_ > 0 && !cpRewarded_ && firstNonCPFired_) LoadCpRewarded();
}

void RewardedMechanism::LoadCpRewarded() {
    if (cpRewardedInterval_ < 0 || cpRewarded_ || !crossPromo_) return;
    auto ad = crossPromo_();
    if (!ad) return;
    cpRewarded_ = ad;
    const uint64_t number = ++cpAdNumber_;
    cpOutcomeSeen_ = false;
    // The ad's events come on a Java thread: hand them to the main thread,
    // and forget those of an ad that has been dropped meanwhile.
    auto onMain = [self = self_, number](auto work) {
        Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([self, number, work] {
            auto* m = self.Get();
            if (m && m->cpRewarded_ && m->cpAdNumber_ == number) work(*m);
        });
    };
    cpEvents_ += ad->Clicked().SubscribeScoped(
        [onMain] { onMain([](RewardedMechanism& m) { m.OnVideoClickEvent(); }); });
    cpEvents_ += ad->Shown().SubscribeScoped([onMain] {
        onMain([](RewardedMechanism& m) { m.OnVideoDisplayEvent(m.lastPlacement_); });
    });
    cpEvents_ += ad->Hidden().SubscribeScoped(
        [onMain, number] { onMain([number](RewardedMechanism& m) { m.OnCpOutcome(number, false); }); });
    cpEvents_ += ad->ShowFailed().SubscribeScoped(
        [onMain, number] { onMain([number](RewardedMechanism& m) { m.OnCpOutcome(number, true); }); });
}

bool RewardedMechanism::IsCpRewardedReady() {
    if (!cpRewarded_) LoadCpRewarded();
    return cpRewarded_ != nullptr;
}

void RewardedMechanism::DestroyCpRewarded() {
    if (!cpRewarded_) return;
    cpEvents_.Clear();
    // The member is emptied before Destroy runs, so that code reached from inside Destroy sees no
    // held ad and a nested call returns at once.
    auto ad = std::move(cpRewarded_);
    cpRewarded_.reset();
    ad->Destroy();
}

bool RewardedMechanism::IsRewardedShowed() {
    IAdsProvider* p = AdsProvider();
    return p && p->IsVideoShowed();
}

bool RewardedMechanism::IsRewardedReady(const std::string& placement, bool withCP) {
    if (IAdsProvider* p = AdsProvider(); p && p->IsVideoAvailable(placement)) return true;
    if (!firstNonCPFired_) return false;
    // withCP only permits loading here; an ad that is already held counts without it.
    if (withCP && !cpRewarded_) LoadCpRewarded();
    return cpRewarded_ != nullptr;
}

void RewardedMechanism::ShowRewarded(const std::string& placement) {
    lastPlacement_ = placement;
    const int n = cpRewardedInterval_;
    // With n = 3 the counter goes 0, 1, 2 over two provider shows, and the third show has 2 + 1 >=
    // 3 and takes cross-promotion. If no such ad can be had, the counter keeps growing and the
    // next show tries again.
    if (n >= 1 && normalAdsCounter_ + 1 >= n && IsCpRewardedReady()) {
        ShowCp();
        return;
    }
    if (IAdsProvider* p = AdsProvider(); p && p->IsVideoAvailable(placement)) {
        firstNonCPFired_ = true;
        // A show counts once it is started, whether it later ends in success, cancel or failure.
        ++normalAdsCounter_;
        p->ShowVideo(placement);
        return;
    }
    // Reached when the provider has no video: an interval of 0 or more falls back to
    // cross-promotion even when it is not due, a negative one goes straight to failure.
    if (n >= 0 && IsCpRewardedReady()) {
        ShowCp();
        return;
    }
    StartRoutine(FailAtEndOfFrame());
}

void RewardedMechanism::ShowCp() {
    normalAdsCounter_ = 0;
    cpRewarded_->Show();
}

engine::Routine RewardedMechanism::FailAtEndOfFrame() {
    co_await engine::WaitEndOfFrame{};
    OnVideoFailEvent(lastPlacement_);
}

// A held ad that reports both a failure and a close still ends its show once.
void RewardedMechanism::OnCpOutcome(uint64_t ad, bool failed) {
    if (cpOutcomeSeen_) return;
    cpOutcomeSeen_ = true;
    StartRoutine(CpOutcomeAtEndOfFrame(ad, failed));
}

engine::Routine RewardedMechanism::CpOutcomeAtEndOfFrame(uint64_t ad, bool failed) {
    co_await engine::WaitEndOfFrame{};
    // The held ad may have been dropped while waiting for the end of the frame, for instance by a
    // core shutdown; its outcome is then not raised.
    if (!cpRewarded_ || cpAdNumber_ != ad) co_return;
    // The reward is asked for only after a close without failure, and before the ad is destroyed
    // below.
    if (failed)
        OnVideoFailEvent(lastPlacement_);
    else if (cpRewarded_->GrantReward())
        OnVideoSuccessEvent();
    else
        OnVideoCanceledEvent();
    DestroyCpRewarded();
    // Loading gives the next ad a new number and clears cpOutcomeSeen_, without which the next
    // show could not report its end.
    LoadCpRewarded();
}

}  // namespace Vantorp::HyperCasual
