// The web-view ads' calls into the Java classes and the events they get back.

#include "CrossPromoTestSupport.h"
#include "android/JavaThread.h"
#include "android/Recorder.h"
#include "android/WebViews.h"

namespace cptest {
namespace {

using CP::AdUnit;

// The fixture runs web-view ads against a one-service setup whose Java side is simulated:
// android::WebViews plays or posts events, android::Recorder keeps the calls made into Java, and
// the event list here keeps what the ads raise. Events come in on the Java thread while the test
// body runs on its own, so a check first waits for that thread to go idle.
class WebViewTest : public CrossPromoTest {
protected:
    void SetUp() override {
        CrossPromoTest::SetUp();
        d = std::make_unique<DirectService>(1);
        // The scripted targets append to the list inside the service object itself, so the pointer
        // stays good for as long as d lives.
        std::vector<std::string>* calls = &d->calls;
        d->service->UseTargets(
            {std::make_shared<ScriptedImpression>(0, [] { return rt::Task<bool>::FromResult(true); },
                                                  calls, "impression")},
            {std::make_shared<ScriptedClick>(0, [] { return rt::Task<bool>::FromResult(true); },
                                             calls, "click")});
        // Targets are handed over before Initialize and the waterfalls are filled after it; the
        // click chain test repeats the same order when it replaces the targets.
        d->service->Initialize();
        d->downloads.instant = true;
        // One entry per ad kind is enough for Get to return an ad of that kind.
        for (auto* c : std::initializer_list<CP::IAdUnitController*>{
                 &d->service->Banners(), &d->service->Interstitials(), &d->service->RewardedAds()})
            c->SetWaterfallsData({Entry("a")});
        // Drops whatever the setup reported, so a test can compare the whole list with its own
        // impressions and clicks.
        d->calls.clear();
    }
    void TearDown() override {
        // Events still queued on the Java thread must finish before the service goes, because they
        // end in its controllers and in this fixture's event list.
        android::JavaThread::WaitIdle();
        d.reset();
        CrossPromoTest::TearDown();
    }
    template <class Ad>
    std::shared_ptr<Ad> Get() {
        return d->service->GetAd<Ad>();
    }
    // Records the ad's events in order.
    template <class Ad>
    void Watch(Ad& ad) {
        // The handlers capture the fixture, not the ad, so ads of several kinds could write into
        // one list in the order the events are raised.
        ad.Shown().Subscribe([this] { Push("shown"); });
        ad.ShowFailed().Subscribe([this] { Push("failed"); });
        ad.Hidden().Subscribe([this] { Push("hidden"); });
        ad.Clicked().Subscribe([this] { Push("clicked"); });
        // Only rewarded ads have this second hidden event, so the branch has to be dropped at
        // compile time for the other kinds.
        if constexpr (std::is_same_v<Ad, CP::Rewarded>)
            ad.HiddenWithResult().Subscribe(
                [this](bool r) { Push(r ? "hidden-with-reward" : "hidden-without-reward"); });
    }
    void Push(std::string e) {
        // Push may run on the Java thread while the test reads the list.
        std::lock_guard lock(eventsMutex);
        events.push_back(std::move(e));
    }
    std::vector<std::string> Events() {
        // The wait comes before the lock: waiting with the mutex held would block forever on a
        // handler that is itself waiting in Push.
        android::JavaThread::WaitIdle();
        std::lock_guard lock(eventsMutex);
        return events;
    }
    // Returns only once the event has been handled, so a test can check its effects on the next
    // line without waiting again.
    void Post(const char* cls, const std::string& id, const char* event, const char* data = "") {
        android::WebViews::Post(cls, id, event, data);
        android::JavaThread::WaitIdle();
    }
    std::vector<std::string> Methods(const char* cls) {
        std::vector<std::string> out;
        for (const auto& c : android::Recorder::Of(cls)) out.push_back(c.method);
        return out;
    }

    // TearDown resets this by hand, while the mutex and the list that the subscriptions write to
    // still exist.
    std::unique_ptr<DirectService> d;
    std::mutex eventsMutex;
    std::vector<std::string> events;
};

TEST_F(WebViewTest, FullScreenAdsShowThenListenAndEndInTheirEvents) {
    android::WebViews::SetScript({.shown = true, .click = true, .close = true, .reward = true});
    auto ad = Get<CP::Rewarded>();
    ASSERT_TRUE(ad);
    Watch(*ad);
    ad->Show();
    // A full-screen ad calls show first and sets its listener second; banners do it the other way
    // round. The recorder keeps call order, so swapping the two calls fails here.
    EXPECT_EQ(Methods(android::names::WebViewRewarded),
              (std::vector<std::string>{"ShowRewarded", "SetAdEventListener"}));
    auto show = android::Recorder::Of(android::names::WebViewRewarded, "ShowRewarded").at(0);
    EXPECT_EQ(std::get<std::string>(show.args.at(0)), ad->Identifier());
    EXPECT_EQ(std::get<std::string>(show.args.at(1)), "/cache/host.html");
    // The second asset argument is a JSON object from placeholder to the downloaded file's local
    // path.
    EXPECT_EQ(std::get<std::string>(show.args.at(2)), R"({"$asset_path_0$":"/cache/a.png"})");
    // The result event precedes the plain hidden event, so a subscriber to both knows about the
    // reward before the ad is reported gone.
    EXPECT_EQ(Events(), (std::vector<std::string>{"shown", "clicked", "hidden-with-reward", "hidden"}));
    EXPECT_EQ(d->calls, (std::vector<std::string>{"impression", "click"}));
    EXPECT_TRUE(ad->GrantReward());
    // Closing removes the ad from its controller, yet the object held here still answers
    // GrantReward.
    EXPECT_EQ(d->service->RewardedAds().Find(ad->Identifier()), nullptr);
    // Events arrived on the Java thread.
    for (const auto& c : android::Recorder::Of(CP::java::WebViewAdEventListener))
        EXPECT_TRUE(c.onJavaThread);
    EXPECT_TRUE(log->Contains("[CP] Show rewarded with id " + ad->Identifier() +
                              ".\nHost asset /cache/host.html\nContents:{\"$asset_path_0$\":\"/cache/a.png\"}"));
}

TEST_F(WebViewTest, ShownDataIsAFlagAndTheImpressionIsReportedOnce) {
    // With close off the ad stays open after the scripted shown event, so more events can be
    // posted to it by hand.
    android::WebViews::SetScript({.shown = true, .close = false});
    auto ad = Get<CP::Interstitial>();
    Watch(*ad);
    ad->Show();
    // The flag is read without regard to case or surrounding spaces: " TRUE " raises a second
    // shown, while "maybe" is no true value and raises failed.
    Post(android::names::WebViewInterstitial, ad->Identifier(), "shown", " TRUE ");
    Post(android::names::WebViewInterstitial, ad->Identifier(), "shown", "maybe");
    EXPECT_EQ(Events(), (std::vector<std::string>{"shown", "shown", "failed"}));
    // Two shown events were raised, but only the first reported an impression.
    EXPECT_EQ(d->calls, std::vector<std::string>{"impression"});
    EXPECT_TRUE(ad->ImpressionTracked());
    Post(android::names::WebViewInterstitial, ad->Identifier(), "hidden");
    EXPECT_TRUE(ad->IsDestroyed());
    EXPECT_EQ(Events().back(), "hidden");
    EXPECT_EQ(d->service->Interstitials().Count(), 0u);
}

TEST_F(WebViewTest, HidingARewardedAdGrantsNothingAndADestroyedAdShowsNothing) {
    auto ad = Get<CP::Rewarded>();
    Watch(*ad);
    // The ad was never shown, and hiding still raises both hidden events, with no reward, and
    // leaves the ad disposed.
    ad->Hide();
    EXPECT_EQ(Events(), (std::vector<std::string>{"hidden-without-reward", "hidden"}));
    EXPECT_FALSE(ad->GrantReward());
    // Cleared so that the zero count at the end speaks only of the Show on the disposed ad.
    android::Recorder::Clear();
    // Thrown or only logged, as the diagnostics node of the process says.
    log->Clear();
    bool thrown = false;
    try {
        ad->Show();
    } catch (const rt::InvalidOperationException&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown || log->Contains("This ad is disposed and should no longer be used. Request "
                                        "new ad through the service."));
    EXPECT_EQ(android::Recorder::Count(android::names::WebViewRewarded), 0u);
}

TEST_F(WebViewTest, BannersListenThenShowAndCanBeShownAgainAfterHiding) {
    android::WebViews::SetScript({.shown = true});
    auto banner = Get<CP::Banner>();
    Watch(*banner);
    banner->Show();
    android::JavaThread::WaitIdle();
    // The listener is in place before the banner is shown, unlike with full-screen ads.
    EXPECT_EQ(Methods(android::names::WebViewBanner),
              (std::vector<std::string>{"SetAdEventListener", "ShowBanner"}));
    EXPECT_EQ(std::get<std::string>(android::Recorder::Of(android::names::WebViewBanner, "ShowBanner")
                                        .at(0).args.at(1)),
              "/cache/host.html");
    banner->Hide();
    android::JavaThread::WaitIdle();
    // Hiding does not dispose a banner, so the same object can be shown again; the second showing
    // raises shown but adds no impression.
    banner->Show();
    EXPECT_EQ(Events(), (std::vector<std::string>{"shown", "hidden", "shown"}));
    EXPECT_EQ(d->calls, std::vector<std::string>{"impression"});
    EXPECT_TRUE(log->Contains("[CP] Banner hidden."));
    banner->Destroy();
    // Destroy takes effect through an event on the Java thread, so the count is right only after
    // the wait.
    android::JavaThread::WaitIdle();
    EXPECT_EQ(d->service->Banners().Count(), 0u);  // "unloaded" removed it
    // The banner image follows the supported width: 320 x 50 by default.
    EXPECT_EQ(CP::BannerController::GetSupportedBannerSize(), std::make_pair(320.0f, 50.0f));
}

TEST_F(WebViewTest, UnknownIdsUnknownEventsAndAGoneController) {
    using namespace android::names;
    auto banner = Get<CP::Banner>();
    log->Clear();
    // Each row is posted with the id "nobody" and the data "x". Banner events for an unknown id
    // pass silently, the other kinds log. Event names are case-sensitive: "shown" is known and
    // "Shown" is not, while "OnAdHidden" counts as hidden.
    struct Case {
        const char* cls;
        const char* event;
        const char* text;  // empty: nothing logged
    } cases[] = {
        {WebViewBanner, "click", ""},
        {WebViewBanner, "shown", ""},
        {WebViewInterstitial, "click", "Received a 'clicked' event for interstitial which is no longer available."},
        {WebViewInterstitial, "hidden", "Received a 'hidden' event for interstitial which is no longer available."},
        {WebViewInterstitial, "shown", "Received an 'executed' event for interstitial which is no longer available."},
        {WebViewRewarded, "click", "Received a 'clicked' event for rewarded which is no longer available."},
        {WebViewRewarded, "OnAdHidden", "Received a 'hidden' event for rewarded which is no longer available."},
        {WebViewRewarded, "shown", "Received an 'executed' event for rewarded which is no longer available."},
        {WebViewRewarded, "Shown", "[CP] Unrecognized ad event Shown for rewarded with id nobody and data: x"},
    };
    for (const auto& c : cases) {
        // The listener of each class is set by a show.
        android::WebViews::SetScript({.shown = false});
        if (std::string(c.cls) == WebViewBanner) Get<CP::Banner>()->Show();
        if (std::string(c.cls) == WebViewInterstitial) Get<CP::Interstitial>()->Show();
        if (std::string(c.cls) == WebViewRewarded) Get<CP::Rewarded>()->Show();
        android::JavaThread::WaitIdle();
        // Cleared after the show has settled, since a row with empty text expects no log line
        // whatsoever.
        log->Clear();
        Post(c.cls, "nobody", c.event, "x");
        if (*c.text)
            EXPECT_TRUE(log->Contains(c.text)) << c.text;
        else
            EXPECT_EQ(log->Count(), 0u) << c.cls << " " << c.event;
    }
    // "override" destroys the banner it names, here the one taken at the top of the test, and
    // warns about it.
    Post(WebViewBanner, banner->Identifier(), "override");
    EXPECT_TRUE(banner->IsDestroyed());
    EXPECT_TRUE(log->Contains(engine::LogType::Warning,
                              "[CP] You've shown another banner w/o properly destroying previous banner."));

    // The Java side still has the listener from the earlier shows, so an event can arrive after
    // the controller is gone; it must end in an error line, not in a crash.
    d->service->Deinitialize();
    log->Clear();
    Post(WebViewRewarded, "nobody", "shown", "true");
    EXPECT_TRUE(log->Contains(engine::LogType::Error,
                              "[CP] Rewarded event received, but the controller is not set!"));
    d->service->Initialize();
}

TEST_F(WebViewTest, ClickedFollowsTheClickChain) {
    rt::TaskCompletionSource<bool> chain;
    // The lambda holds a copy of the source, and completing the original below also completes the
    // task the copy hands out.
    d->service->UseTargets({}, {std::make_shared<ScriptedClick>(
                                   0, [chain] { return chain.GetTask(); }, &d->calls, "click")});
    d->service->Initialize();
    // The waterfall is given again after the second Initialize, before an ad is requested.
    d->service->RewardedAds().SetWaterfallsData({Entry("a")});
    auto ad = Get<CP::Rewarded>();
    Watch(*ad);
    ad->Click();
    // The click has started but its chain is still pending, so clicked must wait; it is raised
    // once the chain yields true.
    EXPECT_TRUE(Events().empty());
    chain.SetResult(true);
    EXPECT_EQ(Events(), std::vector<std::string>{"clicked"});
    EXPECT_EQ(CP::NewAdIdentifier().size(), 36u);
    EXPECT_FALSE(CP::ParseEventFlag("yes"));
    EXPECT_TRUE(CP::ParseEventFlag("\tTrue\n"));
}

}  // namespace
}  // namespace cptest
