/*
 * Works out the results of the screens between runs and pays them into wallets passed by the
 * caller. The carousel functions share one mapping from item index to a 0 to 1 fraction. The dial
 * is opened, updated with the elapsed time, optionally locked by a press, and settled by the first
 * success or failure. The vault has to be shown with cash in it before an award can add to the
 * payout.
 */
#include "game/UI/BetweenRuns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace BetweenRuns {

int ClampedStageIndex(int storedLevel, int stageCount) {
    // Stored levels count from 1: with 5 stages, level 3 gives 2 and level 9 gives 4. The early
    // return also keeps the clamp's upper bound from falling below its lower one.
    if (stageCount <= 0) return 0;
    return std::clamp(storedLevel - 1, 0, stageCount - 1);
}

static float Fraction(int index, int numItems) {
    if (numItems <= 1) return 0.f;
    return std::clamp(static_cast<float>(index) / static_cast<float>(numItems - 1), 0.f, 1.f);
}

float ScrollTarget(int index, int numItems) { return 0.01f + 0.98f * Fraction(index, numItems); }

std::optional<int> SnapOnEndDrag(const std::vector<bool>& shown, float contentWidth,
                                 float scrollOffset, float scrollbarValue, float window) {
    // Written as a negated range test so that NaN is turned away too.
    if (!(scrollbarValue >= 0.f && scrollbarValue <= 1.f)) return std::nullopt;
    const int n = static_cast<int>(shown.size());
    for (int i = 0; i < n; ++i) {
        if (!shown[i]) continue;
        float target = contentWidth * Fraction(i, n);
        // The first match wins, not the nearest: with 5 items, a width of 1000 and a window of
        // 200, an offset of 190 gives item 0 although item 1 at 250 is closer.
        if (std::fabs(target - scrollOffset) < window) return i;
    }
    return std::nullopt;
}

VictoryDial::VictoryDial(std::vector<AngleInterval> intervals, float angleRange, int32_t rewardMoney,
                         std::function<float(float)> speedCurve)
    : intervals_(std::move(intervals)),
      range_(angleRange),
      reward_(rewardMoney),
      curve_(std::move(speedCurve)) {
    Open();
}

bool VictoryDial::CoversRange(const std::vector<AngleInterval>& intervals, float range) {
    // Walk up from 0: each step needs an interval strictly containing the
    // current magnitude (and, at a boundary, just above it).
    float covered = 0.f;
    // Each pass that goes on raises the covered value to another interval's upper bound, so the
    // passes cannot outnumber the intervals by more than one. Intervals that merely touch at 30
    // fail, because 30 itself lies in neither.
    for (size_t guard = 0; guard <= intervals.size(); ++guard) {
        float best = covered;
        for (const auto& iv : intervals)
            if (iv.lower < covered && iv.upper > covered) best = std::max(best, iv.upper);
        if (best > range) return true;
        if (best == covered) return false;
        covered = best;
    }
    return false;
}

void VictoryDial::Open() {
    swinging_ = true;
    paid_ = false;
    locked_ = 0;
    angle_ = -range_;
}

void VictoryDial::Update(float t) {
    if (!swinging_) return;
    // Folds time into a there-and-back phase: 0.5 and 1.5 both give 0.5, the middle of the swing
    // at angle 0 when the curve is linear.
    float m = std::fmod(std::max(t, 0.f), 2.f);
    float p = m <= 1.f ? m : 2.f - m;
    float a = curve_ ? curve_(p) : p;
    // The clamp below would let NaN through, so a curve that yields it falls back to the linear
    // phase.
    if (std::isnan(a)) a = p;
    angle_ = -range_ + 2.f * range_ * std::clamp(a, 0.f, 1.f);
}

int32_t VictoryDial::MultiplierAt(float angle) const {
    float mag = std::fabs(angle);
    const AngleInterval* nearest = nullptr;
    float bestGap = std::numeric_limits<float>::infinity();
    for (const auto& iv : intervals_) {
        if (mag > iv.lower && mag < iv.upper) return iv.multiplier;
        // A magnitude exactly on a bound has gap 0 and takes that interval; on equal gaps the
        // earlier one wins.
        float gap = mag <= iv.lower ? iv.lower - mag : mag - iv.upper;
        if (gap < bestGap) bestGap = gap, nearest = &iv;
    }
    return nearest ? nearest->multiplier : 1;
}

int32_t VictoryDial::ShownReward() const {
    return (locked_ ? locked_ : MultiplierAt(angle_)) * reward_;
}

void VictoryDial::RVButtonPressed() {
    // A press does not stop the swing, and another press before payment locks anew.
    if (!paid_) locked_ = MultiplierAt(angle_);
}

int32_t VictoryDial::OnRVSuccess(Gearkit::Variables::IntVariable& wallet) {
    // Success and failure share this flag, so whichever comes first pays and the other returns 0.
    if (paid_) return 0;
    int32_t mult = locked_ ? locked_ : MultiplierAt(angle_);
    int32_t pay = reward_ * mult;
    wallet.SetValue(wallet.Value() + pay);
    paid_ = true;
    swinging_ = false;
    return pay;
}

int32_t VictoryDial::OnRVFailed(Gearkit::Variables::IntVariable& wallet) {
    if (paid_) return 0;
    wallet.SetValue(wallet.Value() + reward_);
    paid_ = true;
    swinging_ = false;
    return reward_;
}

int32_t VaultPayout::OnShow(Gearkit::Variables::IntVariable& vault, Gearkit::Variables::IntVariable& wallet) {
    int32_t cash = vault.Value();
    // With an empty vault the last payout is kept, so showing again repeats the caption without
    // reopening the award.
    if (cash > 0) {
        wallet.SetValue(wallet.Value() + cash);
        vault.SetValue(0);
        paid_ = cash;
        awarded_ = false;
    }
    return 3 * paid_;
}

int32_t VaultPayout::AwardMoney(int multiplier, Gearkit::Variables::IntVariable& wallet) {
    if (awarded_ || multiplier <= 1) return 0;
    // OnShow has already paid the base amount, so only the difference is added: 50 with multiplier
    // 3 adds 100.
    int32_t extra = paid_ * (multiplier - 1);
    wallet.SetValue(wallet.Value() + extra);
    awarded_ = true;
    return extra;
}

}  // namespace BetweenRuns
