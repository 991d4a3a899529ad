#include "CrossPromoRun.h"

#include <memory>

#include "android/WebViews.h"
#include "engine/platform/AppPlatform.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/ads/SubscriptionReporter.h"
#include "sdk/core/Services/Core.h"
#include "sdk/crosspromo/CrossPromoService.h"
#include "sdk/crosspromo/Telk/TelkWaterfallSource.h"

namespace CP = Quorvane::CrossPromo;

namespace {
// Enough for the remote interval (every third show) to give cross-promotion its turn.
constexpr int kRewardedRequests = 3;
constexpr const char* kPlacement = "cp_turn";
}  // namespace

void CrossPromoRun::UseAdServer(const std::string& baseUrl) {
    auto node = std::make_shared<CP::Telk::TelkConfigNode>();
    std::string base = baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    node->serviceUrl = base + "/";
    node->bannerHtmlContainer = base + "/test/banner.html";
    CP::Telk::TelkWaterfallSource::UseConfigNode(node);
    // Subscription reports go to the same server unless a reporting address
    // is set; the key stays the reporter's own setting.
    auto reports = SubscriptionReporterSettings::FromEnvironment();
    if (reports.baseAddress.empty()) {
        reports.baseAddress = base;
        SubscriptionReporter::SetSettings(reports);
    }
}

CrossPromoRun::CrossPromoRun(bool askForRewarded, bool clickTheAd)
    : ask_(askForRewarded), click_(clickTheAd) {
    if (ask_ && click_) {
        // Headless, the viewer of the web view clicks the ad before it closes.
        auto script = android::WebViews::Script();
        script.click = true;
        android::WebViews::SetScript(script);
    }
    using Vantorp::HyperCasual::MOXTA;
    auto ended = [this] { showing_ = false; };
    subscriptions_ += MOXTA::VideoSuccessEvent().SubscribeScoped(ended);
    subscriptions_ += MOXTA::VideoCancelEvent().SubscribeScoped(ended);
    subscriptions_ += MOXTA::VideoFailEvent().SubscribeScoped(ended);
}

void CrossPromoRun::Frame() {
    using Vantorp::HyperCasual::MOXTA;
    if (!ask_ || showing_ || requests_ >= kRewardedRequests) return;
    auto service = Core::GetService<CP::CrossPromoService>();
    // Only once the queue's rewarded ads are on the device, so the turn can come.
    if (!service || !service->IsAdAvailable(CP::AdUnit::Rewarded)) return;
    if (!MOXTA::IsRewardedReady(kPlacement, true)) return;
    showing_ = true;
    ++requests_;
    MOXTA::ShowRewarded(kPlacement);
}

bool CrossPromoRun::Settled() const {
    using CP::Telk::QueueOutcome;
    auto outcome = CP::Telk::TelkWaterfallSource::LastQueueOutcome();
    if (outcome == QueueOutcome::Pending) return false;
    if (!ask_ || outcome != QueueOutcome::Ok) return true;
    auto service = Core::GetService<CP::CrossPromoService>();
    if (showing_) return false;
    if (!service || requests_ >= kRewardedRequests) return true;
    // The banner's own cross-promotion turn does not count: the run is about
    // the rewarded one. A clicked ad has ended once its click chain opened the
    // store page.
    return service->ShownAds(CP::AdUnit::Rewarded) > 0 &&
           (!click_ || !engine::AppPlatform::OpenedURLs().empty());
}

std::string CrossPromoRun::Fields() const {
    using CP::Telk::QueueOutcome;
    auto outcome = CP::Telk::TelkWaterfallSource::LastQueueOutcome();
    const char* queue = outcome == QueueOutcome::Ok      ? "ok"
                        : outcome == QueueOutcome::Empty ? "empty"
                                                         : "failed";
    auto service = Core::GetService<CP::CrossPromoService>();
    return std::string(" cp_queue=") + queue +
           " cp_shown=" + std::to_string(service ? service->ShownAds() : 0) +
           " cp_impressions=" + std::to_string(service ? service->ReportedImpressions() : 0);
}
