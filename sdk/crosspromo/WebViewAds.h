#pragma once
// Banner, interstitial and rewarded cross-promotion ads, shown by the
// publisher's Java classes in native web views, and their unit controllers.
// The Java side reports what happened through a listener proxy, on its own
// thread; the ads raise their events there, and callers move the work to the
// main thread themselves.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "android/Java.h"
#include "sdk/crosspromo/AdQueue.h"

namespace Quorvane::CrossPromo {

namespace java {
inline constexpr const char* WebViewBanner = "com.vantorp.crosspromotion.WebViewBanner";
inline constexpr const char* WebViewInterstitial = "com.vantorp.crosspromotion.WebViewInterstitial";
inline constexpr const char* WebViewRewarded = "com.vantorp.crosspromotion.WebViewRewarded";
inline constexpr const char* WebViewAdEventListener =
    "com.vantorp.crosspromotion.WebViewAdEventListener";
}  // namespace java

// A new random identifier: 36 characters, hyphenated, lower case.
std::string NewAdIdentifier();
// "true" or "false" in any letter case, white space around allowed; anything
// else is false.
bool ParseEventFlag(const std::string& data);

using AndroidAdEventReceivedDelegate =
    std::function<void(const std::string& adId, const std::string& eventId,
                       const std::string& data)>;

// The Java listener; it only forwards OnAdEventReceived.
class AndroidCallbackHandler : public android::JavaProxy {
public:
    explicit AndroidCallbackHandler(AndroidAdEventReceivedDelegate callback)
        : android::JavaProxy(java::WebViewAdEventListener), callback_(std::move(callback)) {}
    android::Value Invoke(const std::string& method, const android::Args& args) override;
    void OnAdEventReceived(const std::string& adId, const std::string& eventId,
                           const std::string& data);

private:
    AndroidAdEventReceivedDelegate callback_;
};

// What the three web-view ads share.
class WebViewAd : public IAd, public std::enable_shared_from_this<WebViewAd> {
public:
    WebViewAd(AdUnit unit, std::string identifier, std::string localHostAssetUrl,
              std::string localContentAssetUrl, DisplayedAdInfo info,
              std::weak_ptr<CrossPromoService> service);

    rt::Event<>& Shown() override { return shown_; }
    rt::Event<>& Hidden() override { return hidden_; }
    rt::Event<>& ShowFailed() override { return showFailed_; }
    rt::Event<>& Clicked() override { return clicked_; }
    void Click() override;
    void Impress() override;
    void Destroy() override { isDestroyed_.store(true); }

    const std::string& Identifier() const { return identifier_; }
    const std::string& LocalHostAssetUrl() const { return localHostAssetUrl_; }
    const std::string& LocalContentAssetUrl() const { return localContentAssetUrl_; }
    const DisplayedAdInfo& CurrentlyDisplayedAdInfo() const { return info_; }
    bool IsDestroyed() const { return isDestroyed_.load(); }
    bool ImpressionTracked() const { return impressionTracked_.load(); }
    // {"$asset_path_0$": local content path}
    std::string ContentJson() const;

    // The show result from the Java side.
    void OnAdExecuted(bool success);

protected:
    // False (after reporting the error) when the ad was destroyed.
    bool CheckUsable() const;
    void LogShow(const char* unitText) const;

    AdUnit unit_;
    std::string identifier_, localHostAssetUrl_, localContentAssetUrl_;
    DisplayedAdInfo info_;
    std::weak_ptr<CrossPromoService> service_;
    std::atomic<bool> isDestroyed_{false};
    std::atomic<bool> impressionTracked_{false};
    rt::Event<> shown_, hidden_, showFailed_, clicked_;
};

class Banner : public WebViewAd {
public:
    template <class... A>
    explicit Banner(A&&... a) : WebViewAd(AdUnit::Banner, std::forward<A>(a)...) {}
    void Show() override;
    void Hide() override;
    void Destroy() override;
    void MarkDestroyed() { isDestroyed_.store(true); }
};

class Interstitial : public WebViewAd {
public:
    template <class... A>
    explicit Interstitial(A&&... a) : WebViewAd(AdUnit::Interstitial, std::forward<A>(a)...) {}
    void Show() override;
    void Hide() override;
};

class Rewarded : public WebViewAd {
public:
    template <class... A>
    explicit Rewarded(A&&... a) : WebViewAd(AdUnit::Rewarded, std::forward<A>(a)...) {}
    void Show() override;
    void Hide() override { HideWithResult(false); }
    // Raised just before Hidden, with whether the viewer earned the reward.
    rt::Event<bool>& HiddenWithResult() { return hiddenWithResult_; }
    bool GrantReward() const { return grantReward_.load(); }
    void HideWithResult(bool grantReward);

private:
    std::atomic<bool> grantReward_{false};
    rt::Event<bool> hiddenWithResult_;
};

// The table of a web-view unit's live ads and the class-wide controller that
// Java events find.
template <class Ad, AdUnit Unit>
class WebViewAdController : public AdUnitControllerBase {
public:
    using AdUnitControllerBase::AdUnitControllerBase;
    ~WebViewAdController() override { ClearController(this); }

    AdUnit SupportedAdUnit() const override { return Unit; }
    void Initialize() override { SetController(this); }
    void Deinitialize() override { ClearController(this); }
    std::shared_ptr<IAd> GetAdForPlacement(const std::string& placement) override;

    std::shared_ptr<Ad> Find(const std::string& id) const {
        std::lock_guard lock(tableLock_);
        auto it = ads_.find(id);
        return it == ads_.end() ? nullptr : it->second;
    }
    void Remove(const std::string& id) {
        std::lock_guard lock(tableLock_);
        ads_.erase(id);
    }
    size_t Count() const {
        std::lock_guard lock(tableLock_);
        return ads_.size();
    }

    // The Java listener's target: finds the class-wide controller.
    static void HandleAdEvent(const std::string& adId, const std::string& eventId,
                              const std::string& data);
    static bool HasController() {
        std::lock_guard lock(ClassLock());
        return ClassController() != nullptr;
    }

protected:
    virtual void OnAdEvent(const std::string& adId, const std::string& eventId,
                           const std::string& data) = 0;

private:
    static std::recursive_mutex& ClassLock() {
        static std::recursive_mutex m;
        return m;
    }
    static WebViewAdController*& ClassController() {
        static WebViewAdController* c = nullptr;
        return c;
    }
    static void SetController(WebViewAdController* c) {
        std::lock_guard lock(ClassLock());
        ClassController() = c;
    }
    static void ClearController(WebViewAdController* c) {
        std::lock_guard lock(ClassLock());
        if (ClassController() == c) ClassController() = nullptr;
    }

    mutable std::mutex tableLock_;
    std::map<std::string, std::shared_ptr<Ad>> ads_;
};

class BannerController : public WebViewAdController<Banner, AdUnit::Banner> {
public:
    using WebViewAdController::WebViewAdController;
    void Initialize() override;
    // 320 x 50 until something sets another size.
    static std::pair<float, float> GetSupportedBannerSize();
    static void SetSupportedBannerSize(float width, float height);

protected:
    void OnAdEvent(const std::string& adId, const std::string& eventId,
                   const std::string& data) override;
};

class InterstitialController : public WebViewAdController<Interstitial, AdUnit::Interstitial> {
public:
    using WebViewAdController::WebViewAdController;

protected:
    void OnAdEvent(const std::string& adId, const std::string& eventId,
                   const std::string& data) override;
};

class RewardedController : public WebViewAdController<Rewarded, AdUnit::Rewarded> {
public:
    using WebViewAdController::WebViewAdController;

protected:
    void OnAdEvent(const std::string& adId, const std::string& eventId,
                   const std::string& data) override;
};


}  // namespace Quorvane::CrossPromo
