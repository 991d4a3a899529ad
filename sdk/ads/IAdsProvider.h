/*
 * Declares what an ad-mediation service must offer: calls that start an ad and events that report
 * what became of it. The show calls return nothing, so a mechanism learns the outcome from the
 * events alone. InterstitialMechanism, for one, asks IsInterstitialReady, calls ShowAdWithLocation
 * for the same placement and then waits for EndOfAdEvent or AdFailEvent.
 */
#pragma once
// The contract between the facade's ad mechanisms and an ad-mediation
// service. Events are raised on the main thread.

#include <string>

#include "runtime/core/Event.h"

namespace Vantorp::HyperCasual {

class IAdsProvider {
public:
    virtual ~IAdsProvider() = default;

    virtual rt::Event<>& AdFailEvent() = 0;  // an interstitial could not be shown
    virtual rt::Event<>& EndOfAdEvent() = 0;  // an interstitial was closed
    virtual rt::Event<>& InterstitialCachedSuccessfulEvent() = 0;
    virtual rt::Event<>& InterstitialCachedFailEvent() = 0;
    virtual rt::Event<std::string>& InterstitialDisplayEvent() = 0;  // placement
    virtual rt::Event<>& InterstitialClickedEvent() = 0;
    virtual rt::Event<>& GetInterstitialRequestEvent() = 0;
    virtual rt::Event<>& VideoCachedSuccessfulEvent() = 0;
    virtual rt::Event<>& VideoCachedFailEvent() = 0;
    virtual rt::Event<std::string>& VideoDisplayEvent() = 0;  // placement
    virtual rt::Event<>& VideoSuccessEvent() = 0;
    virtual rt::Event<std::string>& VideoFailEvent() = 0;  // placement
    virtual rt::Event<>& VideoCaneceledEvent() = 0;
    virtual rt::Event<>& VideoClickEvent() = 0;
    virtual rt::Event<>& GetVideoRequestEvent() = 0;
    // BannerMechanism answers this with HideBanner while a cross-promotion banner is up, so an
    // implementation must cope with being called from inside its own event.
    virtual rt::Event<>& BannerShowEvent() = 0;
    virtual rt::Event<>& BannerHideEvent() = 0;
    virtual rt::Event<>& BannerIsNotShownEvent() = 0;
    virtual rt::Event<std::string>& ClickOnBannerEvent() = 0;  // ad-unit id

    virtual void Initialize(bool autoInterstitialCaching) = 0;
    virtual void SetConsent(bool hasConsent) = 0;
    virtual void StartCachingInterstitial() = 0;
    virtual bool IsInterstitialReady(const std::string& placement) = 0;
    virtual void ShowAdWithLocation(const std::string& placement) = 0;
    virtual bool IsVideoAvailable(const std::string& placement) = 0;
    virtual bool IsVideoShowed() = 0;
    virtual void ShowVideo(const std::string& placement) = 0;
    virtual void ShowBanner() = 0;
    // May come when no banner is showing: BannerMechanism calls it before each show and on every
    // hide, whichever kind of banner was up.
    virtual void HideBanner() = 0;
};

}  // namespace Vantorp::HyperCasual
