/*
 * Carries out the outside effects of an ad: opening its address, sending click and impression
 * requests, and asking the device whether the promoted application is installed. Each target
 * answers with a task of bool, where false means it did not handle the ad. The two click targets
 * divide the work by alternativeClickUrl, and both open addresses through OpenPromotedUrl, which
 * applies the address check.
 */
#include "sdk/crosspromo/Targets.h"

#include "android/AndroidJava.h"
#include "android/Classes.h"
#include "engine/platform/AppPlatform.h"
#include "sdk/core/Log.h"
#include "sdk/crosspromo/Url.h"

namespace Quorvane::CrossPromo {

using rt::http::HttpClient;
using rt::http::HttpClientOptions;
using rt::http::HttpResponse;

bool OpenPromotedUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("[cp] Refused to open an address that is no web or store address.");
        return false;
    }
    engine::AppPlatform::OpenURL(url);
    return true;
}

void RedirectAndOpenStoreClickTarget::Initialize() {
    HttpClientOptions options;
    // ExecuteClick has to see the 302 and its location itself to turn a store web page into a
    // store address; a client that followed redirects would hide both.
    options.followRedirects = false;
    client_ = std::make_shared<HttpClient>(options);
}

rt::Task<bool> RedirectAndOpenStoreClickTarget::ExecuteClick(AdUnit, const DisplayedAdInfo& info) {
    // Takes only ads that have a click tracking URL and no alternative one; for others it answers
    // false without sending a request.
    if (!(info.alternativeClickUrl.empty() && !info.clickTrackingUrl.empty()) || !client_)
        return rt::Task<bool>::FromResult(false);
    rt::TaskCompletionSource<bool> done;
    std::string clickUrl = info.clickTrackingUrl;
    client_->Get(clickUrl, [done, clickUrl](const HttpResponse& r) mutable {
        if (!r.Succeeded()) return void(done.TrySetResult(false));
        std::string target = clickUrl;
        if (r.status == 302) {
            if (r.location.empty()) return void(done.TrySetResult(false));
            target = r.location;
        }
        auto parts = ParseUrl(target);
        if (!parts) return void(done.TrySetResult(false));
        // The query is appended directly, so it has to include its question mark: ?id=com.example
        // becomes the details page of com.example in the store application. Other hosts are opened
        // unchanged.
        std::string open = parts->host.find(StoreWebHost) != std::string::npos
                               ? "market://details" + parts->query
                               : target;
        done.TrySetResult(OpenPromotedUrl(open));
    });
    return done.GetTask();
}

void DefaultClickTarget::Initialize() {
    client_ = std::make_shared<HttpClient>();
}

rt::Task<bool> DefaultClickTarget::ExecuteClick(AdUnit, const DisplayedAdInfo& info) {
    if (info.alternativeClickUrl.empty()) {
        if (info.clickTrackingUrl.empty()) return rt::Task<bool>::FromResult(false);
        return rt::Task<bool>::FromResult(OpenPromotedUrl(info.clickTrackingUrl));
    }
    if (!client_) return rt::Task<bool>::FromResult(false);
    rt::TaskCompletionSource<bool> done;
    // The click URL is only a tracking ping here; the alternative is opened at once.
    client_->Get(info.clickTrackingUrl, [done](const HttpResponse& r) mutable {
        if (!r.Succeeded())
            done.TrySetException(std::make_exception_ptr(rt::Exception(
                "The click tracking request failed: " + r.errorText)));
        else
            done.TrySetResult(true);
    });
    // Opening does not wait for the ping, but the returned task does. Even a refused address
    // yields false only after the ping has completed.
    bool opened = OpenPromotedUrl(info.alternativeClickUrl);
    if (opened) return done.GetTask();
    return done.GetTask().ContinueWith(
        [](const rt::Task<bool>& ping) {
            ping.Result();
            return false;
        },
        rt::InlineExecutor::Instance());
}

namespace {
// Starts the next try from the callback of the failed one, without a delay: attempts 1 and 2 lead
// on, attempt 3 settles the task with false. The callback holds the client by shared_ptr, so it
// stays alive between tries.
void ImpressionAttempt(std::shared_ptr<HttpClient> client, std::string url, int attempt,
                       rt::TaskCompletionSource<bool> done) {
    client->Get(url, [client, url, attempt, done](const HttpResponse& r) mutable {
        if (r.Succeeded() && r.status >= 200 && r.status <= 299) return void(done.TrySetResult(true));
        Log::WarningFormat("[cp] Can't execute impression request on attempt {0} of 3.", attempt);
        if (attempt >= 3) return void(done.TrySetResult(false));
        ImpressionAttempt(client, url, attempt + 1, done);
    });
}
}  // namespace

rt::Task<bool> DefaultImpressionTarget::ExecuteImpression(AdUnit, const DisplayedAdInfo& info) {
    if (info.impressionTrackingUrl.empty()) return rt::Task<bool>::FromResult(false);
    rt::TaskCompletionSource<bool> done;
    ImpressionAttempt(client_, info.impressionTrackingUrl, 1, done);
    return done.GetTask();
}

bool LocalAdFilter::CanShowAd(const AdFilterArgs& args) {
    try {
        android::AndroidJavaClass player(android::names::EnginePlayer);
        auto activity = player.GetStatic<android::AndroidJavaObject>("currentActivity");
        auto packageManager = activity.Call<android::AndroidJavaObject>("getPackageManager");
        auto intent =
            packageManager.Call<android::AndroidJavaObject>("getLaunchIntentForPackage", args.bundleId);
        // Android returns null when the package is absent or has no activity to launch, so an
        // installed application without one still counts as showable.
        return intent.IsNull();
    } catch (...) {
        return true;
    }
}

}  // namespace Quorvane::CrossPromo
