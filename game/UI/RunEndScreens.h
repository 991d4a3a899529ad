#pragma once
// The screens that close a run: the victory dial that multiplies the stage
// reward through a rewarded ad, the cash vault's payout, the companion
// pop-up and the game-over screen with retry and menu. They meet the rest of
// the game only through variable assets and bound events. Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/animation/AnimationCurve.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "game/UI/BetweenRuns.h"
#include "game/UI/Screens.h"
#include "toolkit/Variables/Variables.h"

namespace engine {
class Image;
class RectTransform;
class Text;
}  // namespace engine
class CompanionData;

// The multiplier dial of the victory screen. Loading refuses a dial that
// leaves some magnitude in [0, angleRange] without a multiplier.
class VictoryDialData : public engine::DataAsset {
public:
    struct AngleIntervalMultiplier {
        glm::vec2 Interval{0, 0};  // x upper bound, y lower bound, both strict
        int32_t Multiplier = 0;
    };
    void OnLoaded() override;
    std::vector<BetweenRuns::AngleInterval> Intervals() const;

    float angleRange = 60;
    std::vector<AngleIntervalMultiplier> angleIntervals;
    // The swing's course over each half period; no keys is linear.
    engine::AnimationCurve arrowSpeedCurve;
};

class VictoryScreen : public UIVisualElement {
public:
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

    int32_t GetMultiplierFromAngle() const;
    void RVButtonPressed();
    void OnRVSuccess();
    // A failed or skipped ad, and the "no thanks" button: the base reward,
    // then on to the menu.
    void OnRVFailed();
    void Continue() { OnRVFailed(); }
    // Paid and on the way to the menu.
    bool Leaving() const { return leaving_; }

    engine::Ref<engine::Text> rewardMoneyText;
    engine::Ref<engine::Text> rewardMultipliedBtnText;
    engine::Ref<engine::RectTransform> arrowHolder;
    VictoryDialData* dial = nullptr;
    Gearkit::Variables::IntVariable* walletVariable = nullptr;
    Gearkit::Variables::VoidVariable* showMenuEvent = nullptr;
    int32_t rewardMoney = 400;
    float CurrentAngle = 0;
    int32_t selectedMultiplier = 0;

private:
    void ShowButtonReward();
    void LeaveAfterPayment();

    std::optional<BetweenRuns::VictoryDial> dial_;
    double openedAt_ = 0;
    bool leaving_ = false;
    engine::Disposable leaveTimer_;
};

class VaultScreen : public UIVisualElement {
public:
    void OnEnable() override;
    void AwardMoney(int32_t multiplier);
    // Opens the screen when the vault holds cash (the end of a run).
    void ShowIfFilled();

    engine::Ref<engine::Text> buttonCaptionText;
    Gearkit::Variables::IntVariable* vaultVariable = nullptr;
    Gearkit::Variables::IntVariable* walletVariable = nullptr;

private:
    BetweenRuns::VaultPayout payout_;
};

class CompanionScreen : public UIVisualElement {
public:
    void SetCompanionData(CompanionData* data);

    engine::Ref<engine::Text> companionNameText;
    engine::Ref<engine::Text> companionDescriptionText;
    engine::Ref<engine::Image> companionIcon;
    engine::Ref<engine::Image> boonIcon;
};

namespace GameSystem::UI {

// Shown when the player dies: retry plays the same stage again, menu goes
// back to the stage choice.
class GameOverScreen : public UIVisualElement {
public:
    void Retry();
    void BackToMenu();

    Gearkit::Variables::VoidVariable* retryEvent = nullptr;
    Gearkit::Variables::VoidVariable* showMenuEvent = nullptr;
};

}  // namespace GameSystem::UI
