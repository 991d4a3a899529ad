#pragma once
// The rules of the screens between runs, kept apart from their widgets so
// they run headless: the stage carousel's scroll targets and drag snap, the
// victory dial and its locked multiplier, the vault payout, the stage index
// the menu may use. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "toolkit/Variables/Variables.h"

namespace BetweenRuns {

// The carousel item of the highest unlocked stage. A stored level of 0 (first
// launch never recorded) or one past the authored stages still names a stage.
int ClampedStageIndex(int storedLevel, int stageCount);

// Scrollbar value for an item: 0.01 + 0.98 * clamp01(index / (n - 1)). A
// single item sits at the start instead of dividing by zero.
float ScrollTarget(int index, int numItems);

// The item a drag ends on: the first shown item whose target offset
// (contentWidth * clamp01(i / (n - 1))) lies within `window` of the current
// scroll offset. Nothing when the carousel is pulled past an end (scrollbar
// outside [0, 1]) or no item is close enough.
std::optional<int> SnapOnEndDrag(const std::vector<bool>& shown, float contentWidth,
                                 float scrollOffset, float scrollbarValue,
                                 float window = 200.f);

struct AngleInterval {
    float upper = 0;  // x: the magnitude must be below it
    float lower = 0;  // y: and above it
    int32_t multiplier = 0;
};

// The swinging arrow of the victory screen and its multiplier dial.
class VictoryDial {
public:
    // speedCurve maps the ping-pong phase (0 to 1) to the swing's course;
    // none is linear. Its values are clamped to [0, 1].
    VictoryDial(std::vector<AngleInterval> intervals, float angleRange, int32_t rewardMoney = 400,
                std::function<float(float)> speedCurve = {});

    // Dial intervals must leave no magnitude in [0, range] unmatched.
    static bool CoversRange(const std::vector<AngleInterval>& intervals, float range);

    // The screen opens again: the swing restarts and nothing is locked.
    void Open();
    // Real seconds since the screen opened.
    void Update(float realSeconds);
    float CurrentAngle() const { return angle_; }
    // The multiplier at an angle; a magnitude matching no interval falls back
    // to the nearest one, so an ad never pays 0.
    int32_t MultiplierAt(float angle) const;
    int32_t ShownReward() const;

    // The rewarded button: locks the multiplier the arrow points at now.
    void RVButtonPressed();
    // The ad paid: adds the locked reward (the current one when no press was
    // seen) to the wallet once, and stops the swing. Returns what was paid.
    int32_t OnRVSuccess(Gearkit::Variables::IntVariable& wallet);
    // The ad failed or was skipped: the base reward is paid once so the
    // player is never left without a way on.
    int32_t OnRVFailed(Gearkit::Variables::IntVariable& wallet);
    bool Swinging() const { return swinging_; }
    bool Paid() const { return paid_; }
    int32_t LockedMultiplier() const { return locked_; }
    int32_t RewardMoney() const { return reward_; }

private:
    std::vector<AngleInterval> intervals_;
    float range_;
    int32_t reward_;
    std::function<float(float)> curve_;
    float angle_ = 0;
    int32_t locked_ = 0;
    bool swinging_ = true;
    bool paid_ = false;
};

// The cash vault: paid out once per vault, tripled by a rewarded ad.
class VaultPayout {
public:
    // Pays the vault into the wallet and empties it; returns the caption
    // value (three times what was paid). Showing again pays nothing more.
    int32_t OnShow(Gearkit::Variables::IntVariable& vault, Gearkit::Variables::IntVariable& wallet);
    // The rewarded ad: adds paid * (multiplier - 1), once per payout.
    int32_t AwardMoney(int multiplier, Gearkit::Variables::IntVariable& wallet);

private:
    int32_t paid_ = 0;
    bool awarded_ = true;
};

}  // namespace BetweenRuns
