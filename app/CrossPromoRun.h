#pragma once
// A run against the publisher's ad server (--ad-server): the queue address,
// rewarded requests until a cross-promotion ad has had its turn, and the
// run's cross-promotion figures for the summary line.

#include <string>

#include "runtime/core/Event.h"

class CrossPromoRun {
public:
    // Points the queue, the display events, the banner page and (unless
    // WRECKWAY_SUBSCRIPTION_URL is set) subscription reports at the server.
    static void UseAdServer(const std::string& baseUrl);

    CrossPromoRun(bool askForRewarded, bool clickTheAd);
    // Per frame: asks for the next rewarded show while fewer than `shows` ended.
    void Frame();
    // True once a cross-promotion ad was shown and has ended, or when nothing
    // more will come of the run.
    bool Settled() const;
    // " cp_queue=ok|failed|empty cp_shown=N cp_impressions=N"
    std::string Fields() const;

private:
    bool ask_, click_;
    bool showing_ = false;
    int requests_ = 0;
    rt::SubscriptionBag subscriptions_;
};
