/*
 * Drives the life of a web-view ad between native code and the Java view classes. A controller
 * turns a ready queue element into an ad with a fresh identifier and keeps it in its table; Show
 * passes that identifier to Java along with the asset URLs. Java events come back through a
 * listener proxy to the static HandleAdEvent, which finds the registered controller, and its
 * OnAdEvent looks the ad up by identifier. The ad then raises its own events and reports clicks,
 * shows and impressions to the service, which it holds weakly.
 */
#include "sdk/crosspromo/WebViewAds.h"

#include <cctype>
#include <random>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/Json.h"
#include "sdk/crosspromo/CrossPromoService.h"

namespace Quorvane::CrossPromo {

// Builds a version 4 UUID from two 64-bit random numbers. The generator is per thread, so callers
// on different threads need no lock.
std::string NewAdIdentifier() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    uint64_t hi = random(), lo = random();
    // The cleared nibble is hex digit 12 of hi, which the third group starts with, so that group
    // always begins with "4".
    hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
    // The top two bits of lo become 10, so the fourth group starts with 8, 9, a or b.
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 1
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Writes hex digits from up to but not including to, counted from the most significant. Digit
    // 0 is shifted down by 60 bits and digit 15 by 0, so leading zeros are kept and the length is
    // fixed.
    auto put = [&](uint64_t v, int from, int to) {
        for (int i = from; i < to; ++i) out += hex[(v >> (60 - 4 * i)) & 0xF];
    };
    put(hi, 0, 8);
    out += '-';
    put(hi, 8, 12);
    out += '-';
    put(hi, 12, 16);
    out += '-';
    put(lo, 0, 4);
    out += '-';
    put(lo, 4, 16);
    return out;
}

// Trims, lowers and compares: " True\n" gives true, while "1", "yes" and empty text give false.
bool ParseEventFlag(const std::string& data) {
    size_t b = 0, e = data.size();
    while (b < e && std::isspace(static_cast<unsigned char>(data[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(data[e - 1]))) --e;
    std::string t = data.substr(b, e - b);
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t == "true";
}

// Entry point for calls from Java. Another method name or argument count is answered with the Java
// error for a missing method.
android::Value AndroidCallbackHandler::Invoke(const std::string& method,
                                              const android::Args& args) {
    if (method != "OnAdEventReceived" || args.size() != 3)
        throw android::JavaException("java.lang.NoSuchMethodError", InterfaceName() + "." + method);
    // An argument of another kind, a Java null included, becomes empty text instead of throwing.
    auto text = [&](size_t i) {
        const auto* s = std::get_if<std::string>(&args[i]);
        return s ? *s : std::string();
    };
    OnAdEventReceived(text(0), text(1), text(2));
    return {};
}

void AndroidCallbackHandler::OnAdEventReceived(const std::string& adId, const std::string& eventId,
                                               const std::string& data) {
    if (callback_) callback_(adId, eventId, data);
}

WebViewAd::WebViewAd(AdUnit unit, std::string identifier, std::string localHostAssetUrl,
                     std::string localContentAssetUrl, DisplayedAdInfo info,
                     std::weak_ptr<CrossPromoService> service)
    : unit_(unit),
      identifier_(std::move(identifier)),
      localHostAssetUrl_(std::move(localHostAssetUrl)),
      localContentAssetUrl_(std::move(localContentAssetUrl)),
      info_(std::move(info)),
      service_(std::move(service)) {}

// The key is the placeholder for the content's local path; Show sends this text to Java, and
// LogShow writes it to the log.
std::string WebViewAd::ContentJson() const {
    rt::OrderedMap<std::string> content{{"$asset_path_0$", localContentAssetUrl_}};
    return Serialization::Json::Json::SerializeToString(content);
}

// Show methods must return when this is false, because Exceptions::Throw may come back to the
// caller after reporting the error.
bool WebViewAd::CheckUsable() const {
    if (!isDestroyed_.load()) return true;
    Exceptions::Throw(rt::InvalidOperationException(
        "This ad is disposed and should no longer be used. Request new ad through the service."));
    return false;
}

void WebViewAd::LogShow(const char* unitText) const {
    Log::Info(std::string("[CP] Show ") + unitText + " with id " + identifier_ +
              ".\nHost asset " + localHostAssetUrl_ + "\nContents:" + ContentJson());
}

// Starts the service's click chain and raises Clicked when it has succeeded. A failure before the
// chain starts is caught by the outer handler, a failure of the chain by the one in the
// continuation; both are logged, and neither reaches the caller.
void WebViewAd::Click() {
    // The ad stays alive until its chain has ended, on whatever thread ends it.
    auto self = shared_from_this();
    try {
        auto service = service_.lock();
        if (!service) throw rt::InvalidOperationException("The cross-promotion service is gone.");
        rt::Task<void> chain = service->ExecuteClickAsync(unit_, info_);
        chain.OnCompleted(
            [chain, self] {
                try {
                    // Result rethrows the chain's failure, so the event below is skipped when the
                    // click did not go through.
                    chain.Result();
                    self->clicked_.Raise();
                } catch (const std::exception& e) {
                    Log::ErrorFormat("[CP] Exception during click.\n{0}", std::string(e.what()));
                }
            },
            rt::InlineExecutor::Instance());
    } catch (const std::exception& e) {
        Log::ErrorFormat("[CP] Exception during click.\n{0}", std::string(e.what()));
    }
}

void WebViewAd::Impress() {
    // The exchange lets one caller through even when two threads arrive together, so an ad reports
    // at most one impression.
    if (impressionTracked_.exchange(true)) return;
    if (auto service = service_.lock()) service->ExecuteImpression(unit_, info_);
}

// On success the show is counted and the impression sent before Shown is raised, so its handlers
// run after both. A failed show raises ShowFailed and counts nothing.
void WebViewAd::OnAdExecuted(bool success) {
    if (success) {
        if (auto service = service_.lock()) service->CountShown(unit_);
        Impress();
        shown_.Raise();
    } else {
        showFailed_.Raise();
    }
}

void Banner::Show() {
    if (!CheckUsable()) return;
    LogShow("banner");
    // The proxy holds a static function, not this ad; events are matched to ads by the identifier
    // passed to ShowBanner. The listener is set first, so it is in place before the banner can
    // report anything.
    auto proxy = std::make_shared<AndroidCallbackHandler>(&BannerController::HandleAdEvent);
    android::Bridge::CallStatic(java::WebViewBanner, "SetAdEventListener", {android::ObjectRef(proxy)});
    android::Bridge::CallStatic(java::WebViewBanner, "ShowBanner",
                                {identifier_, localHostAssetUrl_, ContentJson()});
}

void Banner::Hide() {
    Log::Info("[CP] Hide banner");
    android::Bridge::CallStatic(java::WebViewBanner, "HideBanner", {});
    hidden_.Raise();
}

// The ad stays in the controller's table until Java answers with "unloaded". The flag is set
// first, so a Show from then on is refused.
void Banner::Destroy() {
    isDestroyed_.store(true);
    android::Bridge::CallStatic(java::WebViewBanner, "UnloadBanner", {});
}

void Interstitial::Show() {
    if (!CheckUsable()) return;
    LogShow("interstitial");
    android::Bridge::CallStatic(java::WebViewInterstitial, "ShowInterstitial",
                                {identifier_, localHostAssetUrl_, ContentJson()});
    auto proxy = std::make_shared<AndroidCallbackHandler>(&InterstitialController::HandleAdEvent);
    android::Bridge::CallStatic(java::WebViewInterstitial, "SetAdEventListener",
                                {android::ObjectRef(proxy)});
}

void Interstitial::Hide() {
    hidden_.Raise();
    isDestroyed_.store(true);
}

void Rewarded::Show() {
    if (!CheckUsable()) return;
    LogShow("rewarded");
    android::Bridge::CallStatic(java::WebViewRewarded, "ShowRewarded",
                                {identifier_, localHostAssetUrl_, ContentJson()});
    auto proxy = std::make_shared<AndroidCallbackHandler>(&RewardedController::HandleAdEvent);
    android::Bridge::CallStatic(java::WebViewRewarded, "SetAdEventListener",
                                {android::ObjectRef(proxy)});
}

// The flag and the result are stored before the events, so a handler already sees IsDestroyed and
// the final GrantReward. HiddenWithResult goes first, so the reward is known by the time Hidden is
// handled.
void Rewarded::HideWithResult(bool grantReward) {
    isDestroyed_.store(true);
    grantReward_.store(grantReward);
    hiddenWithResult_.Raise(grantReward);
    hidden_.Raise();
}

// Null when no element is ready for the placement. Otherwise the table shares ownership of the new
// ad, so Java events can still find it after the caller drops its pointer, until Remove takes it
// out.
template <class Ad, AdUnit Unit>
std::shared_ptr<IAd> WebViewAdController<Ad, Unit>::GetAdForPlacement(const std::string& placement) {
    auto element = NextReady(placement, true, true);
    if (!element) return nullptr;
    auto ad = std::make_shared<Ad>(NewAdIdentifier(), element->LocalHostAssetUrl(),
                                   element->LocalContentAssetUrl(),
                                   element->ToDisplayedAdInfo(placement), service_->WeakSelf());
    std::lock_guard lock(tableLock_);
    ads_[ad->Identifier()] = ad;
    return ad;
}

namespace {
const char* UnitText(AdUnit unit) {
    switch (unit) {
        case AdUnit::Banner:
            return "banner";
        case AdUnit::Interstitial:
            return "interstitial";
        default:
            return "rewarded";
    }
}
const char* ControllerText(AdUnit unit) {
    switch (unit) {
        case AdUnit::Banner:
            return "[CP] Banner event received, but the controller is not set!";
        case AdUnit::Interstitial:
            return "[CP] Interstitial event received, but the controller is not set!";
        default:
            return "[CP] Rewarded event received, but the controller is not set!";
    }
}
void Unrecognized(AdUnit unit, const std::string& adId, const std::string& eventId,
                  const std::string& data) {
    Log::Error("[CP] Unrecognized ad event " + eventId + " for " + UnitText(unit) + " with id " +
               adId + " and data: " + data);
}
}  // namespace

// Runs on the thread that Java calls from. The lock is recursive, so a handler that deinitializes
// the controller on this same thread does not block itself; another thread doing so waits until
// the event is done.
template <class Ad, AdUnit Unit>
void WebViewAdController<Ad, Unit>::HandleAdEvent(const std::string& adId,
                                                  const std::string& eventId,
                                                  const std::string& data) {
    // Held while the event is handled, so the controller cannot go meanwhile.
    std::lock_guard lock(ClassLock());
    auto* controller = ClassController();
    if (!controller) {
        Log::Error(ControllerText(Unit));
        return;
    }
    controller->OnAdEvent(adId, eventId, data);
}

// The template's members are defined in this source file, so the three units must be instantiated
// here for other sources to link against them.
template class WebViewAdController<Banner, AdUnit::Banner>;
template class WebViewAdController<Interstitial, AdUnit::Interstitial>;
template class WebViewAdController<Rewarded, AdUnit::Rewarded>;

namespace {
// Guards the size, which is shared by the whole process and outlives any controller.
std::mutex bannerSizeLock;
std::pair<float, float> bannerSize{0, 0};
}  // namespace

void BannerController::Initialize() {
    WebViewAdController::Initialize();
    GetSupportedBannerSize();
}

// A squared length under 1e-10 counts as unset: 0 x 0 gives 0 and becomes 320 x 50, which is
// stored. Setting 0 x 0 therefore brings the default back.
std::pair<float, float> BannerController::GetSupportedBannerSize() {
    std::lock_guard lock(bannerSizeLock);
    if (bannerSize.first * bannerSize.first + bannerSize.second * bannerSize.second < 1e-10f)
        bannerSize = {320, 50};
    return bannerSize;
}

void BannerController::SetSupportedBannerSize(float width, float height) {
    std::lock_guard lock(bannerSizeLock);
    bannerSize = {width, height};
}

// Events for identifiers that are no longer in the table are ignored without a message, apart from
// the lines logged for every "hidden" and "override".
void BannerController::OnAdEvent(const std::string& adId, const std::string& eventId,
                                 const std::string& data) {
    if (eventId == "click") {
        // Find returns a shared pointer, so the ad survives the call even if it leaves the table
        // meanwhile.
        if (auto ad = Find(adId)) ad->Click();
    } else if (eventId == "hidden") {
        // Hidden is not raised here because Banner::Hide raises it itself.
        Log::Info("[CP] Banner hidden.");
    } else if (eventId == "override") {
        Log::Warning("[CP] You've shown another banner w/o properly destroying previous banner.");
        // Marks the replaced ad without calling Destroy: UnloadBanner names no ad, so it could hit
        // the banner that has just taken its place.
        if (auto ad = Find(adId)) ad->MarkDestroyed();
    } else if (eventId == "unloaded") {
        Remove(adId);
    } else if (eventId == "shown") {
        if (auto ad = Find(adId)) ad->OnAdExecuted(ParseEventFlag(data));
    } else {
        Unrecognized(AdUnit::Banner, adId, eventId, data);
    }
}

// Unlike banners, an event for an unknown interstitial leaves a warning. "hidden" ends the ad's
// life, so later events for that identifier also end in the warning.
void InterstitialController::OnAdEvent(const std::string& adId, const std::string& eventId,
                                       const std::string& data) {
    if (eventId == "click") {
        if (auto ad = Find(adId))
            ad->Click();
        else
            Log::Warning("Received a 'clicked' event for interstitial which is no longer available.");
    } else if (eventId == "hidden") {
        if (auto ad = Find(adId)) {
            // The local pointer keeps the ad alive through its handlers and its removal from the
            // table.
            ad->Hidden().Raise();
            ad->Destroy();
            Remove(adId);
        } else {
            Log::Warning("Received a 'hidden' event for interstitial which is no longer available.");
        }
    } else if (eventId == "shown") {
        if (auto ad = Find(adId))
            ad->OnAdExecuted(ParseEventFlag(data));
        else
            Log::Warning("Received an 'executed' event for interstitial which is no longer available.");
    } else {
        Unrecognized(AdUnit::Interstitial, adId, eventId, data);
    }
}

// Follows the interstitial's pattern, but the data of a hidden event says whether the reward was
// earned. Both spellings of that event are handled alike, and text other than "true" grants
// nothing.
void RewardedController::OnAdEvent(const std::string& adId, const std::string& eventId,
                                   const std::string& data) {
    if (eventId == "click") {
        if (auto ad = Find(adId))
            ad->Click();
        else
            Log::Warning("Received a 'clicked' event for rewarded which is no longer available.");
    } else if (eventId == "OnAdHidden" || eventId == "hidden") {
        if (auto ad = Find(adId)) {
            // Marks the ad destroyed and raises both closing events, so only the table entry is
            // left to remove.
            ad->HideWithResult(ParseEventFlag(data));
            Remove(adId);
        } else {
            Log::Warning("Received a 'hidden' event for rewarded which is no longer available.");
        }
    } else if (eventId == "shown") {
        if (auto ad = Find(adId))
            ad->OnAdExecuted(ParseEventFlag(data));
        else
            Log::Warning("Received an 'executed' event for rewarded which is no longer available.");
    } else {
        Unrecognized(AdUnit::Rewarded, adId, eventId, data);
    }
}

}  // namespace Quorvane::CrossPromo
