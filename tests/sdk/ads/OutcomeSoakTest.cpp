// Drives many rewarded and interstitial shows through the mediation stand-in
// with random scripts and checks what the game relies on: every show ends in
// exactly one outcome, never inside the show call, and a reward is never
// credited to a show other than its own.

#include <gtest/gtest.h>

#include <random>

#include "AdsTestSupport.h"

namespace {

using adstest::AdsWorld;

enum class Kind { NothingReady, DisplayFails, RewardBefore, RewardWithin, RewardPast, NoReward };

TEST(OutcomeSoak, TenThousandShowsEachEndInExactlyOneOutcome) {
    constexpr int kShows = 10000;
    sim::VendorSettings settings;
    settings.mediation.loadLatency = 0.05;
    settings.mediation.thread = sim::CallbackThread::Foreign;
    AdsWorld w(settings, 0.05);
    engine::LogCapture quiet;  // late rewards are logged; thousands of them
    auto& med = sim::Mediation::Instance();
    auto& p = w.AddProvider();

    // Each outcome is checked against the show it arrives for.
    int current = -1;
    bool inCall = false;
    std::vector<int> outcomes(kShows, 0);
    std::vector<std::string> got(kShows);
    int stray = 0, insideCall = 0;
    auto record = [&](const std::string& name) {
        if (inCall) ++insideCall;
        if (current < 0) {
            ++stray;
            return;
        }
        ++outcomes[current];
        got[current] = name;
    };
    p.VideoSuccessEvent().Subscribe([&] { record("success"); });
    p.VideoCaneceledEvent().Subscribe([&] { record("cancel"); });
    p.VideoFailEvent().Subscribe([&](std::string) { record("fail"); });
    p.EndOfAdEvent().Subscribe([&] { record("closed"); });
    p.AdFailEvent().Subscribe([&] { record("fail"); });
    p.Initialize(true);

    std::mt19937 random(20260);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const sim::CallbackThread threads[] = {sim::CallbackThread::Caller,
                                           sim::CallbackThread::Foreign,
                                           sim::CallbackThread::ForeignAsync};
    int wrong = 0, hung = 0, shownRewarded = 0, shownInterstitial = 0;
    std::string firstWrong;
    for (int i = 0; i < kShows; ++i) {
        const bool rewarded = pick(2) == 0;
        const Kind kind = rewarded ? Kind(pick(6)) : Kind(pick(3));  // interstitials: 0..2
        sim::ShowScript s;
        s.displayDelay = 0.05;
        s.length = 0.2 + 0.1 * pick(5);
        s.thread = threads[pick(3)];
        s.displayFails = kind == Kind::DisplayFails;
        switch (kind) {
            case Kind::RewardBefore:
                s.rewardAfterHidden = -0.1;
                break;
            case Kind::RewardWithin:
                s.rewardAfterHidden = 0.2;
                break;
            case Kind::RewardPast:
                s.rewardAfterHidden = 0.9 + 0.1 * pick(10);
                break;
            default:
                s.rewardAfterHidden.reset();
        }
        // Now and then a load finds no fill, so that retries run too.
        if (pick(20) == 0) med.QueueLoad(rewarded ? "rewarded-unit" : "interstitial-unit", {false, 0.05});
        if (kind != Kind::NothingReady) {
            bool ready = w.StepUntil([&] {
                return rewarded ? p.IsVideoAvailable("soak") : p.IsInterstitialReady("soak");
            });
            ASSERT_TRUE(ready) << "show " << i << " never got an ad; retries " << p.RetryAttempt()
                               << "/" << p.RetryInterstitialAttempt() << " showing "
                               << p.IsVideoShowed() << " pending " << med.Time().Pending();
            med.QueueShow(rewarded ? "rewarded-unit" : "interstitial-unit", s);
        } else if (rewarded ? p.IsVideoAvailable("soak") : p.IsInterstitialReady("soak")) {
            // Something is ready after all: show it as an ordinary ad.
            s.rewardAfterHidden.reset();
            med.QueueShow(rewarded ? "rewarded-unit" : "interstitial-unit", s);
        }
        current = i;
        inCall = true;
        if (rewarded) {
            p.ShowVideo("soak");
            ++shownRewarded;
        } else {
            p.ShowAdWithLocation("soak");
            ++shownInterstitial;
        }
        inCall = false;
        if (!w.StepUntil([&] { return outcomes[i] > 0; }, 60)) {
            ++hung;
            continue;
        }

        // What the outcome must be; a show without a reward of its own must
        // never succeed.
        std::vector<std::string> allowed;
        const std::string& o = got[i];
        if (!rewarded)
            allowed = {kind == Kind::RewardBefore ? "closed" : "fail"};
        if (rewarded) switch (kind) {
                case Kind::NothingReady:
                    allowed = {"fail", "cancel"};  // "cancel": an ad was ready after all
                    break;
                case Kind::DisplayFails:
                    allowed = {"fail"};
                    break;
                case Kind::RewardBefore:
                    allowed = {"success"};
                    break;
                case Kind::RewardWithin:
                    allowed = {"success"};
                    break;
                case Kind::RewardPast:
                    allowed = {"cancel"};
                    break;
                case Kind::NoReward:
                    allowed = {"cancel"};
                    break;
            }
        if (!rewarded && kind == Kind::NothingReady) allowed = {"fail", "closed"};
        if (std::find(allowed.begin(), allowed.end(), o) == allowed.end()) {
            if (wrong++ == 0)
                firstWrong = "show " + std::to_string(i) + " kind " + std::to_string(int(kind)) +
                             (rewarded ? " rewarded" : " interstitial") + " got " + o +
                             " thread " + std::to_string(int(s.thread));

        }
        // Sometimes start the next show at once, sometimes after a pause in
        // which a late reward of this show arrives.
        if (pick(3) == 0) w.StepSeconds(1.5);
    }
    current = -2;
    w.StepSeconds(5);  // any late second outcome would show up as stray
    int missing = 0, doubled = 0;
    for (int n : outcomes) {
        missing += n == 0;
        doubled += n > 1;
    }
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(insideCall, 0);
    EXPECT_EQ(wrong, 0) << firstWrong;
    EXPECT_EQ(shownRewarded + shownInterstitial, kShows);
}

}  // namespace
