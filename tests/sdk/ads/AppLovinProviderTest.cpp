/*
 * Drives the ad provider against a simulated mediation SDK on a manual clock and checks how loads,
 * shows and rewards become outcomes. Load and show results are queued as scripts before the
 * provider asks for them, and frames are then stepped until the outcome is raised. Rewarded and
 * interstitial outcomes are collected by the world's Watch, which must be attached before the show
 * whose result is wanted. Each test builds its own world, which resets the simulated SDKs, so
 * queued scripts and call counts do not carry over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AdsTestSupport.h"
#include "android/Classes.h"
#include "android/Java.h"
#include "android/Recorder.h"

namespace {

using adstest::AdsWorld;
using Vantorp::HyperCasual::AppLovinProvider;

sim::ShowScript Script(std::optional<double> rewardAfterHidden, bool displayFails = false) {
    sim::ShowScript s;
    s.displayDelay = 0.05;
    s.length = 1.0;
    s.rewardAfterHidden = rewardAfterHidden;
    s.displayFails = displayFails;
    return s;
}

// The delay is 2 to the power of half the failure count: 3 failures give 2^1.5 = 2.83 seconds.
// Twelve failures reach 2^6 = 64 exactly, and 13 would give about 90.5 but stay at 64.
TEST(AppLovinProvider, RetryDelayGrowsByHalfPowersOfTwoUpToItsCap) {
    struct Case {
        float failures, seconds;
    } cases[] = {{1, 1.41421f}, {2, 2}, {3, 2.82843f}, {4, 4}, {12, 64}, {13, 64}, {40, 64}};
    for (auto c : cases) EXPECT_NEAR(AppLovinProvider::RetryDelay(c.failures), c.seconds, 1e-3) << c.failures;
}

TEST(AppLovinProvider, FailedLoadsRetryAfterGrowingDelaysAndASuccessResetsThem) {
    AdsWorld w;
    auto& med = sim::Mediation::Instance();
    // The queue is used up in order: three failures, a success, then one more failure kept for the
    // load that follows the show.
    for (int i = 0; i < 3; ++i) med.QueueLoad("rewarded-unit", {false, 0});
    med.QueueLoad("rewarded-unit", {true, 0});
    med.QueueLoad("rewarded-unit", {false, 0});
    auto& p = w.AddProvider();
    std::vector<double> requests;
    p.GetVideoRequestEvent().Subscribe([&] { requests.push_back(w.Now()); });
    p.Initialize(true);
    // The three delays add up to about 6.2 seconds, so nine seconds is enough for the fourth
    // request, the one that succeeds.
    w.StepSeconds(9);
    ASSERT_GE(requests.size(), 4u);
    // A failure is reported one frame after its load; the retry then waits.
    const double expected[] = {1.41421, 2.0, 2.82843};
    // The delay is a lower bound, and the 0.08 seconds above it allow for about three frames of
    // 0.025 used in reporting the failure and noticing that the wait is over.
    for (int i = 0; i < 3; ++i) {
        double gap = requests[i + 1] - requests[i];
        EXPECT_GE(gap, expected[i]) << i;
        EXPECT_LE(gap, expected[i] + 0.08) << i;
    }
    EXPECT_EQ(p.RetryAttempt(), 0);
    ASSERT_TRUE(p.IsVideoAvailable("p"));
    // After a show the next load fails again: the delay starts over.
    p.ShowVideo("p");
    // The fifth request is the load after the show and takes the queued failure; the sixth is its
    // retry. Their gap is back to 1.41 seconds, where a delay that had not been reset would be 4
    // seconds after a fourth failure.
    w.StepUntil([&] { return requests.size() >= 6; });
    EXPECT_EQ(p.RetryAttempt(), 1);
    EXPECT_GE(requests[5] - requests[4], 1.41421);
    EXPECT_LE(requests[5] - requests[4], 1.41421 + 0.08);
}

// A late reward still counts if it comes soon after the close: 0.3 seconds is accepted and 0.7 is
// too late. The comparison with a single name also catches a show that raises both a cancel and a
// success.
TEST(AppLovinProvider, EachRewardedShowEndsInOneOutcomeByItsRewardTiming) {
    struct Case {
        const char* name;
        sim::ShowScript script;
        const char* outcome;
    } cases[] = {
        {"reward before hidden", Script(-0.3), "success"},
        {"reward 0.3 s after hidden", Script(0.3), "success"},
        {"reward 0.7 s after hidden", Script(0.7), "cancel"},
        {"no reward", Script(std::nullopt), "cancel"},
        {"display fails", Script(-0.3, true), "fail:reward_place"},
    };
    for (const auto& c : cases) {
        AdsWorld w;
        auto& p = w.AddProvider();
        w.Watch(p);
        p.Initialize(true);
        ASSERT_TRUE(w.StepUntil([&] { return p.IsVideoAvailable("reward_place"); })) << c.name;
        // The script has to be queued before ShowVideo, since the show takes the next one waiting.
        sim::Mediation::Instance().QueueShow("rewarded-unit", c.script);
        p.ShowVideo("reward_place");
        EXPECT_TRUE(p.IsVideoShowed()) << c.name;
        // Four seconds covers the close at about 1.05 and the latest reward at about 1.75, so an
        // extra outcome raised by that reward would be seen.
        w.StepSeconds(4);
        EXPECT_EQ(w.rewarded.names, std::vector<std::string>{c.outcome}) << c.name;
        EXPECT_FALSE(p.IsVideoShowed()) << c.name;
    }
}

// The first show is settled as a cancel before its reward arrives. If that late reward were kept
// for whichever show is current, the second one, which has none of its own, would end as
// "success".
TEST(AppLovinProvider, ARewardThatComesAfterTheOutcomeIsNotCreditedToTheNextShow) {
    AdsWorld w;
    auto& p = w.AddProvider();
    w.Watch(p);
    p.Initialize(true);
    auto& med = sim::Mediation::Instance();
    med.QueueShow("rewarded-unit", Script(2.0));  // reward long after the close
    med.QueueShow("rewarded-unit", Script(std::nullopt));
    ASSERT_TRUE(w.StepUntil([&] { return p.IsVideoAvailable("a"); }));
    p.ShowVideo("a");
    ASSERT_TRUE(w.StepUntil([&] { return w.rewarded.Size() == 1; }));
    EXPECT_EQ(w.rewarded.names[0], "cancel");
    ASSERT_TRUE(w.StepUntil([&] { return p.IsVideoAvailable("b"); }));
    p.ShowVideo("b");  // the first ad's reward arrives while this one is on screen
    w.StepSeconds(4);
    EXPECT_EQ(w.rewarded.names, (std::vector<std::string>{"cancel", "cancel"}));
}

TEST(AppLovinProvider, ShowsWithNothingReadyFailAtTheEndOfTheFrame) {
    sim::VendorSettings never;
    // The SDK never finishes starting, so nothing can be loaded and both shows have to fail. The
    // zero load count at the end confirms that no load is requested before start-up completes.
    never.mediation.init.mode = sim::InitScript::Mode::Never;
    AdsWorld w(never);
    auto& p = w.AddProvider();
    w.Watch(p);
    p.Initialize(true);
    w.Step(3);
    EXPECT_FALSE(p.IsVideoAvailable("p"));
    p.ShowVideo("first");
    p.ShowAdWithLocation("inter");
    // Failures are held back until the frame is stepped, so a caller can finish its own work after
    // ShowVideo before a handler runs.
    EXPECT_EQ(w.rewarded.Size(), 0u);  // never inside the call
    EXPECT_EQ(w.interstitial.Size(), 0u);
    w.Step();
    // The placement reported is the last one shown, none yet.
    EXPECT_EQ(w.rewarded.names, std::vector<std::string>{"fail:"});
    EXPECT_EQ(w.interstitial.names, std::vector<std::string>{"failed"});
    EXPECT_EQ(sim::Mediation::Instance().Calls().Count("LoadRewardedAd"), 0u);
}

TEST(AppLovinProvider, ManualCachingLoadsInterstitialsOnlyWhenAskedThenAfterEachClose) {
    AdsWorld w;
    auto& med = sim::Mediation::Instance();
    auto& p = w.AddProvider();
    w.Watch(p);
    // False turns off automatic loading for interstitials only; rewarded ads are still loaded at
    // start.
    p.Initialize(false);
    w.StepSeconds(1);
    EXPECT_EQ(med.Calls().Count("LoadInterstitial"), 0u);
    EXPECT_GE(med.Calls().Count("LoadRewardedAd"), 1u);
    p.StartCachingInterstitial();
    ASSERT_TRUE(w.StepUntil([&] { return p.IsInterstitialReady("i"); }));
    p.ShowAdWithLocation("level_end");
    ASSERT_TRUE(w.StepUntil([&] { return w.interstitial.Size() == 1; }));
    EXPECT_EQ(w.interstitial.names[0], "closed");
    EXPECT_TRUE(w.StepUntil([&] { return p.IsInterstitialReady("i"); }));
    // One load comes from StartCachingInterstitial and one from the close. After the first
    // request, caching keeps itself going without another call.
    EXPECT_EQ(med.Calls().Count("LoadInterstitial"), 2u);
    EXPECT_EQ(med.Calls().Last("ShowInterstitial"),
              (std::vector<std::string>{"interstitial-unit", "level_end"}));
}

TEST(AppLovinProvider, BannerIsCreatedOnceAtTheBottom) {
    AdsWorld w;
    auto& med = sim::Mediation::Instance();
    auto& p = w.AddProvider();
    int shows = 0, hides = 0;
    p.BannerShowEvent().Subscribe([&] { ++shows; });
    p.BannerHideEvent().Subscribe([&] { ++hides; });
    p.Initialize(true);
    p.ShowBanner();  // before the SDK is up: nothing
    EXPECT_EQ(shows, 0);
    w.Step(2);
    // The second show reuses the banner made by the first, so the show event is raised twice while
    // CreateBanner is called once. The call made before start-up leaves no trace: it is neither
    // remembered nor counted.
    p.ShowBanner();
    p.HideBanner();
    p.ShowBanner();
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(med.Calls().Count("CreateBanner"), 1u);
    EXPECT_EQ(med.Calls().Last("CreateBanner"), (std::vector<std::string>{"banner-unit", "BottomCenter"}));
    EXPECT_TRUE(med.Overlay().bannerVisible);
}

TEST(AppLovinProvider, InitializePassesConsentKeyAndDeviceId) {
    android::RegisterSimulatedClasses();
    for (bool consent : {true, false}) {
        // Clears the calls recorded in the previous round. Otherwise the call made with consent
        // would be counted again in the round without it, where none is expected.
        android::Bridge::Reset();
        AdsWorld w;
        auto& med = sim::Mediation::Instance();
        auto& p = w.AddProvider(consent);
        p.Initialize(true);
        EXPECT_EQ(med.ConsentGiven(), consent);
        // Do-not-sell is the inverse of consent, so both flags must change together.
        EXPECT_EQ(med.DoNotSell(), !consent);
        EXPECT_EQ(med.Calls().Last("SetSdkKey"), std::vector<std::string>{"test-sdk-key"});
        // The mediation user is the attribution device id, which lets the two services refer to
        // the same install.
        EXPECT_EQ(med.UserId(), sim::Attribution::Instance().GetDeviceId());
        EXPECT_FALSE(med.UserId().empty());
        // Consent clears the audience network's limited-data-use options.
        auto calls = android::Recorder::Of("com.facebook.ads.AdSettings", "setDataProcessingOptions");
        ASSERT_EQ(calls.size(), consent ? 1u : 0u);
        if (consent) {
            const auto& a = calls[0].args;
            ASSERT_EQ(a.size(), 3u);
            EXPECT_TRUE(std::get<std::vector<std::string>>(a[0]).empty());
            EXPECT_EQ(android::IntArg(a, 1), 0);
            EXPECT_EQ(android::IntArg(a, 2), 0);
        }
    }
    android::Bridge::Reset();
}

TEST(AppLovinProvider, AdOperationsWarnWithoutAdvertisingConsentAndGoOn) {
    AdsWorld w;
    auto& p = w.AddProvider();
    p.Initialize(true);
    ASSERT_TRUE(w.StepUntil([&] { return sim::Mediation::Instance().IsRewardedAdReady("rewarded-unit"); }));
    // Capture starts after loading, so the count of 2 covers just the two calls below, one warning
    // each. The warning does not block: the video is still reported as available.
    engine::LogCapture log;
    EXPECT_TRUE(p.IsVideoAvailable("p"));
    p.ShowBanner();
    EXPECT_EQ(log.Count(engine::LogType::Warning), 2u);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Advertising identifier consent not granted!"));
}

TEST(AppLovinProvider, RevenueOfEveryFormatReachesTheImpressionEvent) {
    AdsWorld w;
    auto& p = w.AddProvider();
    std::vector<std::string> units;
    p.ImpressionSuccessEvent().Subscribe(
        [&](std::string unit, sim::AdInfo info) { units.push_back(unit); });
    p.Initialize(true);
    w.Step(2);
    auto& med = sim::Mediation::Instance();
    // These unit names are not among the configured ones, so the event must pass on the name it
    // was given. Both formats arrive in the order they were sent once frames are stepped.
    med.SendRevenue(sim::AdFormat::Banner, "b", 0.001);
    med.SendRevenue(sim::AdFormat::RewardedInterstitial, "ri", 0.002);
    w.Step(2);
    EXPECT_EQ(units, (std::vector<std::string>{"b", "ri"}));
}

}  // namespace
