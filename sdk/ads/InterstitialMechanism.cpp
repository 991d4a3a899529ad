/*
 * Shows interstitials from the mediation provider or the cross-promotion service and reports both
 * through the same events, so listeners need not know the source. ShowInterstitial chooses by
 * interval and readiness, and normalAdsCounter_ counts provider ads since the last cross-promotion
 * one. At most one cross-promotion ad is held; it is loaded ahead or on demand, shown once and
 * destroyed when its show ends. Its callbacks carry the ad's number, so late ones cannot affect a
 * successor.
 */
#include "sdk/ads/InterstitialMechanism.h"

#include "sdk/ads/CrossPromoRewardedSource.h"
#include "sdk/ads/MechanismSupport.h"
#include "sdk/ads/ParseParameters.h"

namespace Vantorp::HyperCasual {

void InterstitialMechanism::Awake() {
    self_ = engine::Ref<InterstitialMechanism>(this);
    if (!crossPromo_) crossPromo_ = CrossPromoServiceInterstitialSource();
}

void InterstitialMechanism::OnDestroy() {
    DestroyCpInterstitial();
    providerEvents_.Clear();
    lifetime_.Clear();
}

std::string InterstitialMechanism::Parameter(const std::string& key) const {
    return parameters_ ? parameters_(key) : std::string();
}

void InterstitialMechanism::Initialize() { WatchConfiguration(*this, self_, lifetime_); }

// The first provider stays for good; later calls and null are ignored. The handlers capture a bare
// this, so OnDestroy has to clear providerEvents_.
void InterstitialMechanism::SetAdsProvider(IAdsProvider* provider) {
    if (provider_.IsSet() || !provider) return;
    provider_.Set(provider);
    providerEvents_ += provider->EndOfAdEvent().SubscribeScoped([this] { OnInterstitialClose(); });
    providerEvents_ += provider->InterstitialClickedEvent().SubscribeScoped(
        [this] { InterstitialClickEvent.Raise(); });
    providerEvents_ += provider->InterstitialDisplayEvent().SubscribeScoped(
        [this](std::string placement) { InterstitialDisplayEvent.Raise(placement); });
    providerEvents_ += provider->AdFailEvent().SubscribeScoped([this] { InterstitialFailEvent.Raise(); });
}

IAdsProvider* InterstitialMechanism::AdsProvider() const { return provider_.Get(); }

void InterstitialMechanism::GetConfiguration() {
    // The flag is only ever raised here, so a later configuration without "TRUE" does not take it
    // back.
    if (Parameter("CpInterstitialPossibleFirst") == "TRUE") firstNonCPFired_ = true;
    std::string interval = Parameter("TelkInterstitialInterval");
    if (interval.empty()) return;
    // A positive value sets the turns, 0 leaves cross-promotion as a fallback and a negative one
    // turns it off. Unreadable text becomes 0, while a missing setting keeps the current value.
    cpInterstitialInterval_ = ParseInt32(interval).value_or(0);
    if (cpInterstitialInterval_ > 0 && !cpInterstitial_ && firstNonCPFired_) LoadCpInterstitial();
}

void InterstitialMechanism::StartCachingInterstitial() {
    if (IAdsProvider* p = AdsProvider()) p->StartCachingInterstitial();
}

void InterstitialMechanism::LoadCpInterstitial() {
    if (cpInterstitialInterval_ < 0 || cpInterstitial_ || !crossPromo_) return;
    auto ad = crossPromo_();
    if (!ad) return;
    cpInterstitial_ = ad;
    // If ad 4 is dropped and ad 5 loaded while a callback of ad 4 waits for the main thread, 4 no
    // longer equals cpAdNumber_ and the callback is discarded.
    const uint64_t number = ++cpAdNumber_;
    cpOutcomeSeen_ = false;
    // The ad's events come on a Java thread: hand them to the main thread,
    // and forget those of an ad that has been dropped meanwhile.
    auto onMain = [self = self_, number](auto work) {
        Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([self, number, work] {
            auto* m = self.Get();
            if (m && m->cpInterstitial_ && m->cpAdNumber_ == number) work(*m);
        });
    };
    cpEvents_ += ad->Clicked().SubscribeScoped(
        [onMain] { onMain([](InterstitialMechanism& m) { m.InterstitialClickEvent.Raise(); }); });
    cpEvents_ += ad->Shown().SubscribeScoped(
        [onMain] { onMain([](InterstitialMechanism& m) { m.OnCpShown(); }); });
    cpEvents_ += ad->Hidden().SubscribeScoped([onMain, number] {
        onMain([number](InterstitialMechanism& m) { m.OnCpEnded(number, false); });
    });
    cpEvents_ += ad->ShowFailed().SubscribeScoped([onMain, number] {
        onMain([number](InterstitialMechanism& m) { m.OnCpEnded(number, true); });
    });
}

bool InterstitialMechanism::IsCpInterstitalReady() {
    if (!cpInterstitial_) LoadCpInterstitial();
    return cpInterstitial_ != nullptr;
}

void InterstitialMechanism::DestroyCpInterstitial() {
    if (!cpInterstitial_) return;
    // Unsubscribing and emptying the member come before Destroy, so that nothing the ad raises
    // while being destroyed comes back here or finds it still held.
    cpEvents_.Clear();
    auto ad = std::move(cpInterstitial_);
    cpInterstitial_.reset();
    ad->Destroy();
}

bool InterstitialMechanism::IsInterstitialReady(const std::string& placement) {
    if (IAdsProvider* p = AdsProvider(); p && p->IsInterstitialReady(placement)) return true;
    // With cross-promotion off a held ad would only fail its show.
    if (!firstNonCPFired_ || cpInterstitialInterval_ < 0) return false;
    return IsCpInterstitalReady();
}

void InterstitialMechanism::ShowInterstitial(const std::string& placement) {
    lastPlacement_ = placement;
    const int n = cpInterstitialInterval_;
    // With n = 3 the counter goes 0, 1, 2 over two provider ads, and the third show is
    // cross-promotion since 2 + 1 >= 3. If no such ad is ready the provider steps in and the
    // counter keeps growing, so the next show tries again.
    if (n >= 1 && normalAdsCounter_ + 1 >= n && IsCpInterstitalReady()) {
        ShowCp();
        return;
    }
    if (IAdsProvider* p = AdsProvider(); p && p->IsInterstitialReady(placement)) {
        firstNonCPFired_ = true;
        ++normalAdsCounter_;
        p->ShowAdWithLocation(placement);
        return;
    }
    if (n >= 0 && IsCpInterstitalReady()) {
        ShowCp();
        return;
    }
    // The failure is raised later, not inside this call, so the caller can finish its own work
    // before handlers run.
    StartRoutine(FailAtEndOfFrame());
}

void InterstitialMechanism::ShowCp() {
    // The count restarts when the show is requested, so a cross-promotion ad that then fails has
    // still used its turn.
    normalAdsCounter_ = 0;
    cpInterstitial_->Show();
}

engine::Routine InterstitialMechanism::FailAtEndOfFrame() {
    co_await engine::WaitEndOfFrame{};
    InterstitialFailEvent.Raise();
}

void InterstitialMechanism::OnInterstitialClose() {
    // Set only by OnCpShown, so after a provider ad this normally does nothing. The banner is
    // asked for before listeners hear of the close.
    if (showBannerAgain_) {
        showBannerAgain_ = false;
        if (banner_.show) banner_.show();
    }
    InterstitialCloseEvent.Raise();
}

void InterstitialMechanism::OnCpShown() {
    if (banner_.onScreen && banner_.onScreen()) {
        if (banner_.hide) banner_.hide();
        showBannerAgain_ = true;
    }
    // The cross-promotion event carries no placement, so the one from the latest ShowInterstitial
    // call is reported.
    InterstitialDisplayEvent.Raise(lastPlacement_);
}

// A held ad that reports both a failure and a close still ends its show once.
void InterstitialMechanism::OnCpEnded(uint64_t ad, bool failed) {
    if (cpOutcomeSeen_) return;
    cpOutcomeSeen_ = true;
    StartRoutine(CpEndAtEndOfFrame(ad, failed));
}

engine::Routine InterstitialMechanism::CpEndAtEndOfFrame(uint64_t ad, bool failed) {
    co_await engine::WaitEndOfFrame{};
    // The ad may have been destroyed or replaced during the wait.
    if (!cpInterstitial_ || cpAdNumber_ != ad) co_return;
    // Destroyed before the event goes out, so a handler that asks for the next interstitial loads
    // a new ad instead of finding the used one.
    DestroyCpInterstitial();
    if (failed)
        InterstitialFailEvent.Raise();
    else
        OnInterstitialClose();
}

}  // namespace Vantorp::HyperCasual
