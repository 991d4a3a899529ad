/*
 * Exercises ADEventManager against a fake ad service: when interstitials may appear, how rewarded
 * requests turn into results, and how remote settings change both. A test creates the manager with
 * Pacing(), moves the clock with Elapse, requests an ad and plays the service's part by raising
 * its events. Shown ads are read from the fake, and results arrive through a shared variable whose
 * changes are collected in `written`. Showing an ad sets the global time scale to 0 and its
 * outcome brings it back, so a test that never raises an outcome may have to restore it itself.
 */
#include <string>
#include <vector>

#include "FlowTestSupport.h"
#include "GameTestSupport.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"
#include "game/Ads/ADEventManager.h"
#include "game/UI/Screens.h"

namespace game_test {
namespace {

using flow_test::FakeServices;
using Mode = ADEventManager::ADIntervalDependency;
using Result = ADResult::AdResultType;

class AdPacingTest : public GameTest {
protected:
    AdPacingTest() {
        // Remote settings are static, so values from an earlier test are dropped here and again at
        // the end.
        GameManager::ResetRemoteConfig();
        engine::Debug::SetEnabled(false);
        key.adKey = "boon_screen";
        rv.adKey = "take_all";
        // Keeps each value in order, so tests can check both how many results were written and
        // what they were.
        results.OnValueChanged.Subscribe([this](ADResult::ADResultData d) { written.push_back(d); });
    }
    ~AdPacingTest() override {
        // World objects point at the keys and variables declared in this class, which are
        // destroyed before the base fixture. Unloading first means no object is left holding them.
        UnloadAll();
        engine::Debug::SetEnabled(true);
        GameManager::ResetRemoteConfig();
    }
    ADEventManager& Pacing() {
        auto* m = W().CreateObject("Ads").AddComponent<ADEventManager>();
        m->adResultVariable = &results;
        m->playerLevelVariable = &level;
        // Tests therefore start with a manager that is already running; the order of this frame
        // and later events matters to the banner and configuration tests.
        hw.Step();  // its first frame
        return *m;
    }
    // Moves the clock without running a frame, so pacing has to be judged from the time at the
    // moment of the request.
    void Elapse(double seconds) { hw.GetClock().Advance(seconds); }

    FakeServices sdk;
    AdKey key, rv;
    ADResultVariable results;
    Gearkit::Variables::IntVariable level;
    std::vector<ADResult::ADResultData> written;
};

TEST_F(AdPacingTest, InterstitialsFollowTheTimeAndLevelTriggers) {
    struct Case {
        Mode mode;
        int level;
        double seconds;
        bool shown;
    } cases[] = {
        {Mode::OR, 8, 30, true},   {Mode::OR, 9, 30, false},  {Mode::OR, 9, 95, true},
        {Mode::OR, 7, 200, false}, {Mode::AND, 16, 60, false}, {Mode::AND, 16, 95, true},
        {Mode::AND, 9, 95, false},
    };
    // Levels 8 and 16 are due and 9 is not; the time trigger needs 90 s. OR at level 9 thus fails
    // at 30 s and passes at 95 s, while AND at level 16 fails at 60 s because the time is short.
    // Level 7 is refused even after 200 s, as it is below the first show level of 8.
    for (const Case& c : cases) {
        ADEventManager& m = Pacing();
        m.intervalDependency = c.mode;
        level.SetValue(c.level);
        Elapse(c.seconds);
        // The fake is shared by all cases, so the list is emptied to count this request alone.
        sdk.interstitialsShown.clear();
        m.ExecuteInterstitial(&key);
        EXPECT_EQ(sdk.interstitialsShown.size(), c.shown ? 1u : 0u)
            << int(c.mode) << " level " << c.level << " at " << c.seconds << " s";
        if (c.shown) EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
        // No outcome is raised here, so the pause is undone by hand. The manager is destroyed at
        // once, so the next case starts with a new timer and a single manager.
        engine::Time::SetTimeScale(1);
        engine::DestroyImmediate(m.GetObject());
    }
}

TEST_F(AdPacingTest, ADecisionRestartsThePacingAndTheOutcomeRestoresTheGame) {
    ADEventManager& m = Pacing();
    // Level 9 does not meet the level trigger, which leaves the decisions in this test to the
    // timer.
    level.SetValue(9);
    Elapse(95);
    m.ExecuteInterstitial(&key);
    ASSERT_EQ(sdk.interstitialsShown.size(), 1u);
    // Straight after, neither trigger holds: the timer was zeroed.
    Elapse(30);
    m.ExecuteInterstitial(&key);
    EXPECT_EQ(sdk.interstitialsShown.size(), 1u);
    sdk.interstitialClose.Raise();
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
    EXPECT_EQ(key.TimesCalled(), 1);
    EXPECT_TRUE(written.empty());  // interstitials write no result
    // Not ready: nothing shown, and the timer waits at zero for the next outcome.
    sdk.interstitialReady = false;
    Elapse(95);
    m.ExecuteInterstitial(&key);
    Elapse(95);
    sdk.interstitialReady = true;
    m.ExecuteInterstitial(&key);
    // The last 95 s would have been enough had the timer been running, but the attempt without a
    // ready ad zeroed it and it resumes with an outcome, which never came.
    EXPECT_EQ(sdk.interstitialsShown.size(), 1u);
}

TEST_F(AdPacingTest, ARewardedRequestWaitsForAnAdAndReportsOneResultUnderItsKey) {
    ADEventManager& m = Pacing();
    m.ExecuteRV(&rv);
    hw.Step(5);
    EXPECT_TRUE(sdk.rewardedShown.empty());
    // The request keeps asking as frames pass, rather than giving up after the first refusal.
    EXPECT_GE(sdk.rewardedReadyAsked, 4);
    EXPECT_FALSE(sdk.lastWithCP);
    sdk.rewardedReady = true;
    hw.Step(2);
    // The ad is shown under the key's adKey text, while the result further down carries the key's
    // address.
    ASSERT_EQ(sdk.rewardedShown, (std::vector<std::string>{"take_all"}));
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
    hw.Step(3);
    EXPECT_EQ(sdk.rewardedShown.size(), 1u);  // the wait ended with the show
    sdk.videoCancel.Raise();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].Key, &rv);
    // Cancelling the video is reported as Skipped, distinct from Failed, and still counts as a
    // call of the key.
    EXPECT_EQ(written[0].Result, Result::Skipped);
    EXPECT_EQ(rv.TimesCalled(), 1);
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
    // An outcome nobody asked for (another caller's ad) grants nothing.
    sdk.videoSuccess.Raise();
    sdk.videoFail.Raise();
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(rv.TimesCalled(), 1);
}

TEST_F(AdPacingTest, AFirstFreeKeyPaysOnceWithoutAnAdThenAsksTheFacade) {
    ADEventManager& m = Pacing();
    rv.firstFree = true;
    m.ExecuteRV(&rv);
    // The free reward is written during the call itself, with no frame in between.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].Result, Result::Success);
    EXPECT_TRUE(sdk.rewardedShown.empty());
    sdk.rewardedReady = true;
    m.ExecuteRV(&rv);
    hw.Step(2);
    EXPECT_EQ(sdk.rewardedShown.size(), 1u);
    // The second request did show an ad, but no outcome has been raised, so there is still just
    // the free result.
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(AdPacingTest, ReviewModeGrantsEveryRewardAndShowsNoInterstitial) {
    ADEventManager& m = Pacing();
    m.ReadRemoteConfig({{"REVIEW_MODE", "1"}, {"INTERSTITIALS_ACTIVE", "TRUE"}});
    level.SetValue(8);
    // Level 8 and 200 s meet both triggers, so pacing is not what holds the interstitial back.
    Elapse(200);
    m.ExecuteInterstitial(&key);
    m.ExecuteRV(&rv);
    m.ExecuteRV(&rv);
    EXPECT_TRUE(sdk.interstitialsShown.empty());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].Result, Result::Success);
    // A loaded configuration without the key is normal play, not free rewards.
    m.ReadRemoteConfig({{"INTERSTITIALS_ACTIVE", "TRUE"}});
    EXPECT_FALSE(m.InReviewMode());
    m.ExecuteRV(&rv);
    // Outside review mode the request has to wait for a real ad, so nothing is written
    // immediately.
    EXPECT_EQ(written.size(), 2u);
    m.ExecuteInterstitial(&key);
    EXPECT_EQ(sdk.interstitialsShown.size(), 1u);
}

TEST_F(AdPacingTest, RemoteTuningReadsAsItsTableSays) {
    ADEventManager& m = Pacing();
    // Before any configuration: the defaults.
    EXPECT_EQ(m.interstitialTimeInterval, 90);
    EXPECT_EQ(m.firstShowLevel, 8);
    EXPECT_TRUE(m.interstitialsEnabled && m.bannersEnabled && m.resetIntQueue);
    m.ReadRemoteConfig({{"INTERSTITIAL_AD_TIME_INTERVAL", "45"},
                        {"INTERSTITIAL_AD_INTERVAL_DEPENDENCY", "AND"},
                        {"INTERSTITIALS_ACTIVE", "TRUE"},
                        {"BANNERS_ACTIVE", "true"},
                        {"RV_RESET_INT_QUEUE", "TRUE"},
                        {"INTERSTITIAL_FIRST_SHOW_AT_PLACEMENT", "3"}});
    EXPECT_EQ(m.interstitialTimeInterval, 45);
    EXPECT_EQ(m.intervalDependency, Mode::AND);
    EXPECT_TRUE(m.interstitialsEnabled);
    EXPECT_FALSE(m.bannersEnabled);  // exact, case-sensitive
    EXPECT_TRUE(m.resetIntQueue);
    EXPECT_EQ(m.firstShowLevel, 3);
    // Text that is not a number keeps the value; the other keys still read.
    m.ReadRemoteConfig({{"INTERSTITIAL_AD_TIME_INTERVAL", "soon"},
                        {"INTERSTITIAL_AD_INTERVAL_DEPENDENCY", "and"}});
    // Three rules meet in this second load: a number that cannot be read keeps its old value (45),
    // a missing first show level becomes 0, and a missing switch turns off. The dependency is
    // matched exactly, so "and" falls back to OR.
    EXPECT_EQ(m.interstitialTimeInterval, 45);
    EXPECT_EQ(m.intervalDependency, Mode::OR);
    EXPECT_EQ(m.firstShowLevel, 0);  // loaded without the key
    EXPECT_FALSE(m.interstitialsEnabled);
}

TEST_F(AdPacingTest, ConfigurationArrivingAfterTheFirstFrameStillApplies) {
    ADEventManager& m = Pacing();
    // The game manager's fetch lands a while later.
    auto* gm = W().CreateObject("Game").AddComponent<GameManager>();
    flow_test::FakeScenes scenes(W());
    // The fake scenes are handed over before the step below, which runs the game manager's first
    // frame and registers the callback for loaded settings.
    gm->SetSceneFlow(&scenes);
    hw.Step();
    ASSERT_TRUE(sdk.onLoaded);
    sdk.onLoaded({{"INTERSTITIAL_FIRST_SHOW_AT_PLACEMENT", "2"}, {"INTERSTITIALS_ACTIVE", "TRUE"}});
    // The ad manager had its first frame before the settings existed, so it must pick them up on
    // arrival and not just at start.
    EXPECT_EQ(m.firstShowLevel, 2);
}

TEST_F(AdPacingTest, WithTheQueueResetARewardedRequestPostponesTheLevelTrigger) {
    ADEventManager& m = Pacing();
    m.intervalDependency = Mode::AND;
    sdk.rewardedReady = true;
    m.ExecuteRV(&rv);
    // The offset is set by the request itself, before the ad is shown or its outcome known.
    EXPECT_EQ(m.nextLevelTriggerOffset, 8);
    hw.Step(2);
    sdk.videoSuccess.Raise();  // the timer starts again from zero
    Elapse(95);
    level.SetValue(8);
    m.ExecuteInterstitial(&key);
    // With an offset of 8, level 8 is no longer due and 16 is the next that is. In AND mode the 95
    // s alone do not help.
    EXPECT_TRUE(sdk.interstitialsShown.empty());
    level.SetValue(16);
    m.ExecuteInterstitial(&key);
    // No time passes between the two requests, so the refusal at level 8 must have left the timer
    // untouched. Showing the ad clears the offset.
    EXPECT_EQ(sdk.interstitialsShown.size(), 1u);
    EXPECT_EQ(m.nextLevelTriggerOffset, 0);
    // A level period of 0 never falls due (and never divides by zero).
    m.interstitialLevelInterval = 0;
    m.intervalDependency = Mode::OR;
    m.ExecuteInterstitial(&key);
    // The interstitial just shown zeroed the timer, so in OR mode the level trigger alone could
    // allow another, and a period of 0 must not.
    EXPECT_EQ(sdk.interstitialsShown.size(), 1u);
}

TEST_F(AdPacingTest, AnOutcomeWhileAPausingScreenIsOpenLeavesTheGamePaused) {
    engine::TweenSystem tweens(W());
    auto& screen = W().CreateObject("Boon Screen");
    auto* element = screen.AddComponent<UIVisualElement>();
    W().CreateObject("UI").AddComponent<UIManager>()->timeStoppingScreens = {
        engine::Ref<engine::Object>(&screen)};
    ADEventManager& m = Pacing();
    element->SetVisible(true);
    sdk.rewardedReady = true;
    m.ExecuteRV(&rv);
    hw.Step(2);
    ASSERT_EQ(sdk.rewardedShown.size(), 1u);
    sdk.videoSuccess.Raise();
    // The outcome would normally resume the game, but the open screen still needs it stopped. The
    // reward is written all the same, and time runs again once the screen is hidden.
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
    EXPECT_EQ(written.back().Result, Result::Success);
    element->SetVisible(false);
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

TEST_F(AdPacingTest, ResultListenersHearOnlyTheirKey) {
    auto& o = W().CreateObject("Listeners");
    o.SetActive(false);  // wired before it wakes, as data is
    auto* forRv = o.AddComponent<AdResultVariableListener>();
    forRv->variable = &results;
    forRv->key = &rv;
    int success = 0, failed = 0, skipped = 0, any = 0;
    forRv->OnSuccess.AddListener([&] { ++success; });
    forRv->OnFailed.AddListener([&] { ++failed; });
    forRv->OnSkipped.AddListener([&] { ++skipped; });
    forRv->Response.AddListener([&](ADResult::ADResultData) { ++any; });
    o.SetActive(true);
    results.SetValue({&key, Result::Success});
    results.SetValue({&rv, Result::Failed});
    results.SetValue({&rv, Result::Skipped});
    results.SetValue({&rv, Result::Success});
    // Response is raised for all four values, including the one for the other key. The filter by
    // key applies to the three specific events: the first Success belongs to `key`, so the success
    // count is 1 and not 2.
    EXPECT_EQ(any, 4);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(skipped, 1);
}

TEST_F(AdPacingTest, TheBannerIsAskedForOnlyWhenTheFacadeStartsAfterTheFirstFrame) {
    sdk.initStart.Raise();  // before the ad manager exists
    ADEventManager& m = Pacing();
    hw.Step(2);
    // A start raised before the manager existed is not caught up on later.
    EXPECT_EQ(sdk.bannersShown, 0);
    sdk.initStart.Raise();
    EXPECT_EQ(sdk.bannersShown, 0);  // the next frame
    hw.Step();
    EXPECT_EQ(sdk.bannersShown, 1);
    m.bannersEnabled = false;
    sdk.initStart.Raise();
    hw.Step();
    // The switch is read when the service starts again, so turning it off stops further requests;
    // the count stays at 1.
    EXPECT_EQ(sdk.bannersShown, 1);
}

TEST_F(AdPacingTest, TheGameplayButtonShowsAfterItsDelayInGameTime) {
    auto& holder = W().CreateObject("RV Gameplay");
    // Kept inactive while the button and delay are set, so the component wakes with its final
    // values.
    holder.SetActive(false);
    auto& button = W().CreateObject("Button");
    auto* rvb = holder.AddComponent<RVGameplayButton>();
    rvb->button = engine::Ref<engine::Object>(&button);
    rvb->activationDelay = 2;
    holder.SetActive(true);
    // Enabling the holder hides the button at once; the delay then decides when it returns.
    EXPECT_FALSE(button.ActiveSelf());
    engine::Time::SetTimeScale(0);
    hw.StepSeconds(5);
    EXPECT_FALSE(button.ActiveSelf());  // paused: no game time
    engine::Time::SetTimeScale(1);
    hw.StepSeconds(1.9);
    EXPECT_FALSE(button.ActiveSelf());
    // The 5 s spent paused do not count, so the running total goes from 1.9 s to 2.1 s here and
    // passes the delay of 2 s.
    hw.StepSeconds(0.2);
    EXPECT_TRUE(button.ActiveSelf());
    // Each enable starts again.
    holder.SetActive(false);
    holder.SetActive(true);
    EXPECT_FALSE(button.ActiveSelf());
}

}  // namespace
}  // namespace game_test
