#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/UI/BetweenRuns.h"

using namespace BetweenRuns;
using Gearkit::Variables::IntVariable;

TEST(StageIndex, ClampsLevelsOutsideTheAuthoredStages) {
    struct Case { int level, stages, want; };
    for (auto c : {Case{0, 3, 0}, Case{1, 3, 0}, Case{3, 3, 2}, Case{7, 3, 2}, Case{-4, 3, 0}, Case{2, 0, 0}})
        EXPECT_EQ(ClampedStageIndex(c.level, c.stages), c.want) << c.level << "/" << c.stages;
}

TEST(Carousel, ScrollTargetsStayInsideTheEndsAndNeverNaN) {
    EXPECT_FLOAT_EQ(ScrollTarget(0, 5), 0.01f);
    EXPECT_FLOAT_EQ(ScrollTarget(1, 5), 0.01f + 0.98f * 0.25f);
    EXPECT_FLOAT_EQ(ScrollTarget(4, 5), 0.99f);
    EXPECT_FLOAT_EQ(ScrollTarget(9, 5), 0.99f);
    // One item: 0 / 0 would make the scrollbar NaN.
    EXPECT_FLOAT_EQ(ScrollTarget(0, 1), 0.01f);
    EXPECT_FALSE(std::isnan(ScrollTarget(0, 0)));
}

TEST(Carousel, DragSnapsToAShownItemWithinTheWindow) {
    std::vector<bool> shown{true, true, true, false, false};  // stage_level 3 of 5
    const float width = 1600;  // item i targets 400 * i
    EXPECT_EQ(SnapOnEndDrag(shown, width, 430, 0.3f), 1);
    EXPECT_EQ(SnapOnEndDrag(shown, width, 10, 0.01f), 0);
    // Item 3 is hidden: a drag onto it selects nothing rather than a locked stage.
    EXPECT_EQ(SnapOnEndDrag(shown, width, 1200, 0.75f), std::nullopt);
    // Between two items, farther than the window from both.
    EXPECT_EQ(SnapOnEndDrag(shown, width, 600, 0.4f), std::nullopt);
    // Pulled past either end.
    EXPECT_EQ(SnapOnEndDrag(shown, width, -20, -0.05f), std::nullopt);
    EXPECT_EQ(SnapOnEndDrag({true, true}, 400, 420, 1.02f), std::nullopt);
    // A single item never divides by zero.
    EXPECT_EQ(SnapOnEndDrag({true}, 0, 5, 0.5f), 0);
}

namespace {
// The authored dial: overlapping ends cover every magnitude in [0, 60].
std::vector<AngleInterval> AuthoredDial() { return {{61, 39, 2}, {41, 14, 3}, {16, -1, 5}}; }
}  // namespace

TEST(VictoryDial, AuthoredIntervalsCoverTheRangeAndGapsAreFound) {
    EXPECT_TRUE(VictoryDial::CoversRange(AuthoredDial(), 60));
    // Strict bounds that merely touch leave 0, 15, 40 and 60 unmatched.
    EXPECT_FALSE(VictoryDial::CoversRange({{61, 40, 2}, {40, 15, 3}, {15, -1, 5}}, 60));
    EXPECT_FALSE(VictoryDial::CoversRange({{60, 40, 2}, {40, 15, 3}, {15, 0, 5}}, 60));
    EXPECT_FALSE(VictoryDial::CoversRange({{61, 40, 2}, {15, -1, 5}}, 60));
}

TEST(VictoryDial, MultiplierLockedAtThePressIsWhatTheAdPays) {
    VictoryDial dial(AuthoredDial(), 60, 400);
    IntVariable wallet;
    wallet.SetValue(100);
    dial.Update(0.5f);  // the middle of the swing: angle 0
    EXPECT_NEAR(dial.CurrentAngle(), 0.f, 1e-4);
    EXPECT_EQ(dial.ShownReward(), 2000);
    dial.Update(0.4f);  // -12 degrees: x5
    dial.RVButtonPressed();
    EXPECT_EQ(dial.LockedMultiplier(), 5);
    dial.Update(0.0f);  // the arrow swings on to the x2 end while the ad plays
    EXPECT_EQ(dial.OnRVSuccess(wallet), 2000);
    EXPECT_EQ(wallet.Value(), 2100);
    EXPECT_FALSE(dial.Swinging());
    // A second success report pays nothing more.
    EXPECT_EQ(dial.OnRVSuccess(wallet), 0);
    EXPECT_EQ(wallet.Value(), 2100);
}

TEST(VictoryDial, TheSpeedCurveShapesTheSwingWithinTheRange) {
    struct Case {
        const char* name;
        std::function<float(float)> curve;
        float t, angle;
    } cases[] = {
        {"none is linear", {}, 0.25f, -30.f},
        {"squared", [](float p) { return p * p; }, 0.5f, -30.f},
        {"ping-pong phase is what the curve sees", [](float p) { return p * p; }, 1.5f, -30.f},
        {"above 1 is clamped", [](float) { return 2.f; }, 0.3f, 60.f},
        {"below 0 is clamped", [](float) { return -1.f; }, 0.3f, -60.f},
        {"NaN falls back to linear", [](float) { return std::nanf(""); }, 0.25f, -30.f},
    };
    for (const Case& c : cases) {
        VictoryDial dial(AuthoredDial(), 60, 400, c.curve);
        dial.Update(c.t);
        EXPECT_NEAR(dial.CurrentAngle(), c.angle, 1e-3) << c.name;
    }
}

TEST(VictoryDial, PressAtX3PaysTwelveHundred) {
    VictoryDial dial(AuthoredDial(), 60, 400);
    IntVariable wallet;
    dial.Update(0.25f);  // -30 degrees
    dial.RVButtonPressed();
    EXPECT_EQ(dial.OnRVSuccess(wallet), 1200);
    EXPECT_EQ(wallet.Value(), 1200);
}

TEST(VictoryDial, UnmatchedMagnitudesFallBackToTheNearestInterval) {
    // Strict, touching bounds: 0, 15 and 60 match nothing.
    VictoryDial dial({{60, 40, 2}, {40, 15, 3}, {15, 0, 5}}, 60, 400);
    struct Case { float angle; int32_t want; };
    for (auto c : {Case{0, 5}, Case{-60, 2}, Case{60, 2}, Case{75, 2}})
        EXPECT_EQ(dial.MultiplierAt(c.angle), c.want) << c.angle;
    EXPECT_GT(dial.MultiplierAt(15), 0);
    // No press seen before the ad paid: the arrow's multiplier, never 0.
    IntVariable wallet;
    dial.Update(0.f);
    EXPECT_EQ(dial.OnRVSuccess(wallet), 800);
}

TEST(VictoryDial, ReopeningSwingsAgainAfterAPaidVictory) {
    VictoryDial dial(AuthoredDial(), 60, 400);
    IntVariable wallet;
    dial.Update(0.5f);
    dial.RVButtonPressed();
    dial.OnRVSuccess(wallet);
    dial.Update(0.1f);
    EXPECT_NEAR(dial.CurrentAngle(), 0.f, 1e-4);  // frozen
    dial.Open();
    dial.Update(0.1f);
    EXPECT_NEAR(dial.CurrentAngle(), -48.f, 1e-3);
    EXPECT_EQ(dial.LockedMultiplier(), 0);
    dial.RVButtonPressed();
    EXPECT_EQ(dial.OnRVSuccess(wallet), 800);
    EXPECT_EQ(wallet.Value(), 2000 + 800);
}

TEST(VictoryDial, FailedAdStillPaysTheBaseRewardOnce) {
    VictoryDial dial(AuthoredDial(), 60, 400);
    IntVariable wallet;
    dial.RVButtonPressed();
    EXPECT_EQ(dial.OnRVFailed(wallet), 400);
    EXPECT_EQ(dial.OnRVSuccess(wallet), 0);  // a late success after the failure
    EXPECT_EQ(wallet.Value(), 400);
}

TEST(Vault, PaysOnceAndTheAwardTopsUpToTheMultiplier) {
    IntVariable vault, wallet;
    vault.SetValue(50);
    VaultPayout payout;
    EXPECT_EQ(payout.OnShow(vault, wallet), 150);
    EXPECT_EQ(wallet.Value(), 50);
    EXPECT_EQ(vault.Value(), 0);
    // Shown again: nothing more is paid.
    EXPECT_EQ(payout.OnShow(vault, wallet), 150);
    EXPECT_EQ(wallet.Value(), 50);
    EXPECT_EQ(payout.AwardMoney(3, wallet), 100);
    EXPECT_EQ(payout.AwardMoney(3, wallet), 0);
    EXPECT_EQ(wallet.Value(), 150);
    // A new vault pays again.
    vault.SetValue(20);
    EXPECT_EQ(payout.OnShow(vault, wallet), 60);
    EXPECT_EQ(wallet.Value(), 170);
}
