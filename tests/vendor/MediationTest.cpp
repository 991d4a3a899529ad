/*
 * Drives the ad mediation simulator on a hand-moved clock and compares the callbacks it raises
 * with expected lists. The fixture's Start resets the shared instance, attaches the recorder,
 * initialises the SDK and pumps once at time 0. A test then queues scripts, loads or shows an ad
 * and moves time on with Pump or RunTo. Callbacks arrive while time is pumped, not inside the load
 * or show call, which is why several tests expect an empty list right after a call.
 */
#include "vendor/Mediation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using sim::AdInfo;
using sim::CallbackThread;
using sim::Mediation;

// Records the rewarded callbacks as short names with their time.
struct Recorder {
    // Entry i here belongs to entry i of threads; Add pushes both under one lock so they stay
    // paired even when callbacks come from another thread.
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    std::mutex mutex;
    void Add(const std::string& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
        threads.push_back(std::this_thread::get_id());
    }
    // The lambdas drop the ad unit name, so rewarded and interstitial events land in one list that
    // cannot tell them apart. They also keep a pointer to this recorder, which must outlive the
    // subscriptions.
    void Attach(sim::FormatCallbacks& cb) {
        cb.OnAdLoaded.Subscribe([this](std::string, AdInfo) { Add("loaded"); });
        // The code becomes part of the name, so a test can tell a scripted failure (204) from a
        // missing network (-1009).
        cb.OnAdLoadFailed.Subscribe([this](std::string, sim::ErrorInfo e) {
            Add("loadfailed:" + std::to_string(e.Code));
        });
        cb.OnAdDisplayed.Subscribe([this](std::string, AdInfo i) { Add("displayed:" + i.Placement); });
        cb.OnAdDisplayFailed.Subscribe(
            [this](std::string, sim::ErrorInfo, AdInfo) { Add("displayfailed"); });
        cb.OnAdHidden.Subscribe([this](std::string, AdInfo) { Add("hidden"); });
        cb.OnAdReceivedReward.Subscribe([this](std::string, sim::Reward, AdInfo) { Add("reward"); });
        cb.OnAdClicked.Subscribe([this](std::string, AdInfo) { Add("clicked"); });
        cb.OnAdRevenuePaid.Subscribe([this](std::string, AdInfo) { Add("revenue"); });
    }
};

class MediationTest : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    // The mediation instance outlives the fixture, while its callbacks point into rec; resetting
    // here comes before rec is destroyed.
    void TearDown() override { med.Reset(); }
    // Tests that need other settings call this a second time after SetUp. Exact event lists then
    // rely on Reset having dropped the first subscriptions, or each event would be recorded twice.
    void Start(sim::MediationSettings s) {
        med.Reset(s);
        rec.Attach(med.Rewarded);
        rec.Attach(med.Interstitial);
        med.InitializeSdk();
        Pump(0);
    }
    // RunTo counts its 0.05 steps from now, so time has to move through here. Its 1e-9 allowance
    // keeps the last step when summed steps land a hair past the target.
    void Pump(double t) {
        now = t;
        med.Time().Pump(t);
    }
    // Pumps in small steps up to t.
    void RunTo(double t) {
        while (now + 0.05 <= t + 1e-9) Pump(now + 0.05);
    }
    Mediation& med = Mediation::Instance();
    Recorder rec;
    double now = 0;
};

// With a delay of 2 the SDK is still down at 1.9 and up at 2.0. In Never mode even time 100
// changes nothing, and a load then fails with code -1 instead of staying silent.
TEST_F(MediationTest, InitialisationFollowsItsScript) {
    EXPECT_TRUE(med.IsInitialized());
    sim::MediationSettings later;
    later.init = {sim::InitScript::Mode::Later, 2};
    Start(later);
    EXPECT_FALSE(med.IsInitialized());
    RunTo(1.9);
    EXPECT_FALSE(med.IsInitialized());
    RunTo(2.0);
    EXPECT_TRUE(med.IsInitialized());

    sim::MediationSettings never;
    never.init.mode = sim::InitScript::Mode::Never;
    Start(never);
    RunTo(100);
    EXPECT_FALSE(med.IsInitialized());
    med.LoadRewardedAd("r");
    RunTo(101);
    EXPECT_EQ(rec.events.back(), "loadfailed:-1");
}

TEST_F(MediationTest, LoadsFollowTheQueueThenTheFillRate) {
    // Queued scripts are used up in order, one for each load. The first fails 0.3 after its call;
    // the second load is called at 0.3 and takes 1.0, so the ad is missing at 1.2 and ready at
    // 1.3.
    med.QueueLoad("r", {false, 0.3});
    med.QueueLoad("r", {true, 1.0});
    med.LoadRewardedAd("r");
    EXPECT_TRUE(rec.events.empty());  // never inside the call
    RunTo(0.25);
    EXPECT_TRUE(rec.events.empty());
    RunTo(0.3);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"loadfailed:204"}));
    med.LoadRewardedAd("r");
    RunTo(1.2);
    EXPECT_FALSE(med.IsRewardedAdReady("r"));
    RunTo(1.3);
    EXPECT_TRUE(med.IsRewardedAdReady("r"));
    EXPECT_EQ(med.Calls().Count("LoadRewardedAd"), 2u);

    // Without scripts the fill rate decides, reproducibly for a seed.
    auto draw = [&](uint32_t seed) {
        // Each draw restarts with the same seed and no queued scripts, so the 40 results depend
        // only on the seed and the fill rate.
        sim::MediationSettings s;
        s.fillRate = 0.5;
        s.seed = seed;
        s.loadLatency = 0;
        Start(s);
        std::string fills;
        for (int i = 0; i < 40; ++i) {
            rec.events.clear();
            med.LoadInterstitial("i");
            Pump(now + 0.01);
            // With zero latency one small pump delivers the result; at(0) throws if nothing
            // arrived, so a lost callback cannot pass as a failed load.
            fills += rec.events.at(0) == "loaded" ? '1' : '0';
            // A filled ad is shown and run to its end, so the next round starts without one.
            if (med.IsInterstitialReady("i")) {
                med.ShowInterstitial("i", "p");
                RunTo(now + 3);
            }
        }
        return fills;
    };
    std::string a = draw(7);
    EXPECT_EQ(a, draw(7));
    // Both outcomes must occur, otherwise a simulator that always gives the same answer would pass
    // the comparison above.
    EXPECT_NE(a.find('0'), std::string::npos);
    EXPECT_NE(a.find('1'), std::string::npos);
}

TEST_F(MediationTest, ShowReportsDisplayRewardAndHiddenAtTheScriptedTimes) {
    struct Case {
        const char* name;
        // The fourth value places the reward relative to hidden: -0.5 is before it, 0.7 after it,
        // and nullopt means no reward. The fifth adds the click.
        sim::ShowScript script;
        std::vector<std::string> expected;
    } cases[] = {
        {"reward before hidden",
         {false, 0.1, 1.0, -0.5, false, 0.02},
         {"displayed:p", "revenue", "reward", "hidden"}},
        {"reward after hidden",
         {false, 0.1, 1.0, 0.7, true, 0.02},
         {"displayed:p", "revenue", "clicked", "hidden", "reward"}},
        {"no reward", {false, 0.1, 1.0, std::nullopt, false, 0.02}, {"displayed:p", "revenue", "hidden"}},
        {"display fails", {true, 0.1, 1.0, -0.5, false, 0.02}, {"displayfailed"}},
    };
    for (const auto& c : cases) {
        Start({});
        med.LoadRewardedAd("r");
        // The default load has finished by 0.5. The latest event is the late reward at 0.5 + 0.1 +
        // 1.0 + 0.7 = 2.3, well before the check at 3.0.
        RunTo(0.5);
        rec.events.clear();
        med.QueueShow("r", c.script);
        med.ShowRewardedAd("r", "p");
        EXPECT_TRUE(rec.events.empty()) << c.name;
        // The show call uses up the ad at once, before any callback and even when the script makes
        // the display fail.
        EXPECT_FALSE(med.IsRewardedAdReady("r")) << c.name;
        RunTo(3.0);
        EXPECT_EQ(rec.events, c.expected) << c.name;
    }
}

TEST_F(MediationTest, ShowWithoutAReadyAdFailsToDisplay) {
    med.ShowInterstitial("i", "p");
    EXPECT_TRUE(rec.events.empty());
    Pump(0.01);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"displayfailed"}));
    EXPECT_EQ(med.Calls().Last("ShowInterstitial"), (std::vector<std::string>{"i", "p"}));
}

TEST_F(MediationTest, ForeignCallbacksRunOnTheSdkThread) {
    sim::MediationSettings s;
    // Load and show callbacks have separate thread settings, so both are switched.
    s.thread = s.show.thread = CallbackThread::Foreign;
    Start(s);
    med.LoadRewardedAd("r");
    RunTo(0.5);
    med.ShowRewardedAd("r", "p");
    RunTo(4);
    // Fatal on a wrong count, since the loop below would pass without checking anything on an
    // empty list.
    ASSERT_EQ(rec.events.size(), 5u);  // loaded, displayed, revenue, reward, hidden
    for (auto id : rec.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(MediationTest, NoNetworkFailsEveryLoad) {
    sim::MediationSettings s;
    s.noNetwork = true;
    Start(s);
    med.LoadRewardedAd("r");
    RunTo(1);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"loadfailed:-1009"}));
}

TEST_F(MediationTest, InteractiveAdWaitsForCloseAndRewardsAfterItsCountdown) {
    med.SetInteractive(true);
    med.LoadRewardedAd("r");
    RunTo(0.5);
    med.QueueShow("r", {false, 0.1, 2.0, -0.5, false, 0.02});
    med.ShowRewardedAd("r", "p");
    RunTo(1.0);
    auto o = med.Overlay();
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.format, sim::AdFormat::Rewarded);
    // Shown at 0.5, displayed 0.1 later and 2.0 long, the countdown ends at 2.6, which leaves 1.6
    // at time 1.0. The tolerance covers one 0.05 step.
    EXPECT_NEAR(o.rewardCountdown, 1.6, 0.06);
    RunTo(10);  // stays up: no close in a window until the button
    EXPECT_TRUE(med.Overlay().fullscreen);
    EXPECT_EQ(rec.events.back(), "reward");
    med.CloseFullscreenAd();
    // Closing only requests the end; the hidden callback comes with the next pump.
    Pump(now + 0.01);
    EXPECT_EQ(rec.events.back(), "hidden");
    EXPECT_FALSE(med.Overlay().fullscreen);

    // Closed before the countdown ends: no reward.
    rec.events.clear();
    med.LoadRewardedAd("r");
    RunTo(now + 0.5);
    med.ShowRewardedAd("r", "p");
    RunTo(now + 0.5);
    med.CloseFullscreenAd();
    // Running on for 5 more shows that the reward is dropped, not merely late.
    RunTo(now + 5);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"loaded", "displayed:p", "revenue", "hidden"}));
}

TEST_F(MediationTest, BannerIsCreatedShownAndHidden) {
    med.CreateBanner("b", sim::BannerPosition::BottomCenter);
    EXPECT_TRUE(med.BannerCreated("b"));
    // Creating a banner does not show it; visibility follows ShowBanner and HideBanner alone.
    EXPECT_FALSE(med.Overlay().bannerVisible);
    med.ShowBanner("b");
    EXPECT_TRUE(med.Overlay().bannerVisible);
    med.HideBanner("b");
    EXPECT_FALSE(med.Overlay().bannerVisible);
    EXPECT_EQ(med.Calls().Last("CreateBanner"), (std::vector<std::string>{"b", "BottomCenter"}));
}

}  // namespace
