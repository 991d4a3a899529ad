/*
 * Turns ad events into analytics events and tells phones from tablets. Displays and fills go
 * straight to the service through Send, while a failure first passes through the FailureCheck
 * routine, which asks a web page whether the device is online, and is therefore reported some
 * frames later. The HTTP answer is handed to the main thread, where the routine polls for it. The
 * address of that page is shared by the whole process and guarded by a mutex. The tablet test
 * reads the display metrics over the Java bridge, using exceptions inside and an empty optional
 * towards the caller.
 */
#include "sdk/ads/AnalyticsTracker.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "android/Classes.h"
#include "android/Java.h"
#include "engine/core/Debug.h"
#include "engine/render/Screen.h"
#include "runtime/http/HttpClient.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Vantorp::HyperCasual {

namespace {

using Quorvane::Firebase::IFirebaseService;

// The mutex guards url, which can be set on one thread while a check reads it on another.
struct CheckUrl {
    std::mutex mutex;
    std::string url = "https://connectivitycheck.gstatic.com/generate_204";
};
CheckUrl& Url() {
    static CheckUrl u;
    return u;
}

// Looks the service up for each event, so one registered later is picked up; events sent before
// that are dropped.
void Send(const std::string& name, Quorvane::Firebase::AnalyticsParameters parameters) {
    if (auto analytics = Core::GetService<IFirebaseService>()) analytics->LogEvent(name, parameters);
}

// Accepts both Java floating types. Any other type throws, which ScreenDiagonal catches and turns
// into no result.
double AsDouble(const android::Value& v) {
    if (auto* f = std::get_if<float>(&v)) return *f;
    if (auto* d = std::get_if<double>(&v)) return *d;
    throw android::JavaException("java.lang.ClassCastException", "not a number");
}

// Turns a null or non-object answer into an exception, so a chain of bridge calls stops at the
// first missing link.
android::ObjectRef AsObject(const android::Value& v) {
    auto* o = std::get_if<android::ObjectRef>(&v);
    if (!o || !*o) throw android::JavaException("java.lang.NullPointerException", "null");
    return *o;
}

}  // namespace

const char* AdTypeName(AdType type) {
    switch (type) {
        case AdType::interstitial: return "interstitial";
        case AdType::rewarded: return "rewarded";
        case AdType::banner: return "banner";
    }
    return "";
}

void AnalyticsTracker::SetConnectivityCheckUrl(std::string url) {
    std::lock_guard lock(Url().mutex);
    Url().url = std::move(url);
}

// Returns a copy made under the lock; a reference would be read after the lock is released.
std::string AnalyticsTracker::ConnectivityCheckUrl() {
    std::lock_guard lock(Url().mutex);
    return Url().url;
}

void AnalyticsTracker::TrackDisplay(AdType type, const std::string& placement) {
    if (type == AdType::banner) return;
    Send("ad", {{"ad_type", AdTypeName(type)}, {"ad_location", placement}});
    // A rewarded display sends two events, "ad" and "ad_video"; an interstitial sends only the
    // first.
    if (type == AdType::rewarded) Send("ad_video", {{"ad_location", placement}});
}

void AnalyticsTracker::TrackFill(AdType type) {
    if (type == AdType::banner) return;
    Send("ad_fill", {{"ad_type", AdTypeName(type)}});
}

void AnalyticsTracker::TrackAdFail(AdType type, const std::string& placement) {
    if (type == AdType::banner) return;
    StartFailureCheck(type, placement);
}

void AnalyticsTracker::StartFailureCheck(AdType type, const std::string& placement) {
    StartRoutine(FailureCheck(type, placement));
}

// placement is taken by value because the routine runs on after its caller has returned, when a
// reference could dangle.
engine::Routine AnalyticsTracker::FailureCheck(AdType type, std::string placement) {
    co_await engine::WaitEndOfFrame{};
    // Filled on the main thread, so the routine reads it without a lock.
    struct Answer {
        bool done = false;
        bool online = false;
    };
    // Shared with the callback, which may still arrive after the routine has been destroyed; each
    // holder keeps the answer alive.
    auto answer = std::make_shared<Answer>();
    static const rt::http::HttpClient client;
    rt::http::HttpRequest request;
    request.url = ConnectivityCheckUrl();
    request.connectTimeout = std::chrono::milliseconds(10000);
    request.noProgressTimeout = std::chrono::milliseconds(10000);
    client.Send(std::move(request), [answer](const rt::http::HttpResponse& r) {
        // Redirects count as online too: 204 and 302 pass, 404 and 500 do not.
        const bool online = r.Succeeded() && r.status >= 200 && r.status < 400;
        Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([answer, online] {
            answer->online = online;
            answer->done = true;
        });
    });
    // Polled rather than a predicate awaiter: the compiler destroys a
    // temporary awaiter with a non-trivial destructor twice.
    while (!answer->done) co_await engine::WaitFrames{1};
    // An offline device explains the missing ad by itself, so the failure is logged locally and
    // not sent.
    if (!answer->online) {
        engine::Debug::LogWarning("No internet connection");
        co_return;
    }
    Send("ad_fail", {{"ad_type", AdTypeName(type)}, {"ad_location", placement}});
}

std::optional<double> AnalyticsTracker::ScreenDiagonal() {
    try {
        auto activity =
            AsObject(android::Bridge::GetStatic(android::names::EnginePlayer, "currentActivity"));
        auto windowManager = AsObject(android::Bridge::Call(activity, "getWindowManager", {}));
        auto display = AsObject(android::Bridge::Call(windowManager, "getDefaultDisplay", {}));
        auto metrics = AsObject(android::Bridge::Call(display, "getMetrics", {}));
        const double xdpi = AsDouble(android::Bridge::GetField(metrics, "xdpi"));
        const double ydpi = AsDouble(android::Bridge::GetField(metrics, "ydpi"));
        // Written as negated comparisons so that NaN is refused along with zero and negative
        // values, before they are divided by.
        if (!(xdpi > 0) || !(ydpi > 0)) return std::nullopt;
        // Pixels divided by dots per inch give inches. At 400 dpi, 2400 by 1080 pixels are 6 by
        // 2.7 inches, a diagonal of about 6.58, which is below TabletDiagonal.
        const double h = engine::Screen::Height() / ydpi;
        const double w = engine::Screen::Width() / xdpi;
        return std::sqrt(h * h + w * w);
    } catch (const std::exception& e) {
        engine::Debug::LogWarning(std::string("AnalyticsTracker :: display metrics :: ") + e.what());
        return std::nullopt;
    }
}

// A diagonal of exactly TabletDiagonal counts as a tablet and sends nothing.
void AnalyticsTracker::TrackNoTablet() {
    // Unknown metrics say nothing: a failure must not mark a tablet as a
    // phone for the life of the install.
    auto diagonal = ScreenDiagonal();
    if (!diagonal || *diagonal >= TabletDiagonal) return;
    if (auto analytics = Core::GetService<IFirebaseService>()) analytics->LogEventOnce("no_tablet");
}

}  // namespace Vantorp::HyperCasual
