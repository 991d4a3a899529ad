/*
 * Runs the screens at the end of a run, leaving the reward arithmetic to the BetweenRuns classes
 * and keeping display, timing and events here. The victory screen builds a new dial each time it
 * is enabled, feeds it real time until it stops swinging, pays through it on the ad's result and
 * leaves for the menu a second later. The vault screen prepares its payout on opening and pays it
 * on AwardMoney. Labels, images and events are optional: an unset one is skipped.
 */
#include "game/UI/RunEndScreens.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/assets/AssetError.h"
#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/Boons/BoonDefinition.h"
#include "game/Companions/CompanionData.h"
#include "game/RegisterTypes.h"

namespace {

// Plain digits without grouping, so 1500 becomes "$1500". The 64-bit parameter takes the int32
// amounts unchanged.
std::string Cash(int64_t amount) { return "$" + std::to_string(amount); }

void SetText(const engine::Ref<engine::Text>& text, std::string value) {
    if (engine::Text* t = text.Get()) t->SetText(std::move(value));
}

}  // namespace

// ---- VictoryDialData -------------------------------------------------------------

std::vector<BetweenRuns::AngleInterval> VictoryDialData::Intervals() const {
    std::vector<BetweenRuns::AngleInterval> out;
    for (const auto& iv : angleIntervals) out.push_back({iv.Interval.x, iv.Interval.y, iv.Multiplier});
    return out;
}

// Rejects bad data at load, so the screen can rely on the dial. The range is checked first because
// the coverage test below depends on it.
void VictoryDialData::OnLoaded() {
    // The isfinite test is needed for NaN, which would pass both comparisons after it.
    if (!std::isfinite(angleRange) || angleRange <= 0 || angleRange > 180)
        throw engine::AssetError(AssetPath(), 0, 0,
                                 "angleRange must lie in (0, 180], not " + std::to_string(angleRange));
    for (const auto& iv : angleIntervals)
        if (iv.Multiplier < 1)
            throw engine::AssetError(AssetPath(), 0, 0,
                                     "every multiplier must be at least 1, not " +
                                         std::to_string(iv.Multiplier));
    // Neighbours that only touch leave a gap: an interval ending at 10 and one starting at 10 both
    // exclude 10 itself. Starting the second at 9 closes it.
    if (!BetweenRuns::VictoryDial::CoversRange(Intervals(), angleRange))
        throw engine::AssetError(
            AssetPath(), 0, 0,
            "the angle intervals leave magnitudes between 0 and angleRange " +
                std::to_string(angleRange) +
                " without a multiplier (bounds are strict: let neighbours overlap)");
}

// ---- VictoryScreen -----------------------------------------------------------------

void VictoryScreen::OnEnable() {
    // Each victory swings afresh: nothing carried from the last one.
    leaveTimer_.Dispose();
    leaving_ = false;
    selectedMultiplier = 0;
    std::function<float(float)> curve;
    // The curve is copied into the function, so the dial does not point back into the asset.
    // Without keys the function stays empty, which means a linear swing.
    if (dial && !dial->arrowSpeedCurve.keys.empty())
        curve = [c = dial->arrowSpeedCurve](float p) { return c.Evaluate(p); };
    // Replacing the whole dial also drops the paid state and locked multiplier of the last
    // victory. Without an asset it gets no intervals and a range of 60.
    dial_.emplace(dial ? dial->Intervals() : std::vector<BetweenRuns::AngleInterval>{},
                  dial ? dial->angleRange : 60.f, rewardMoney, std::move(curve));
    // Set before the Update call below, which measures from it; that call then places the arrow
    // and fills the button text at once.
    openedAt_ = engine::Time::RealtimeSinceStartupAsDouble();
    SetText(rewardMoneyText, Cash(rewardMoney));
    Update();
}

// Only destruction and the next opening cancel a pending leave; hiding the screen does not.
void VictoryScreen::OnDestroy() { leaveTimer_.Dispose(); }

void VictoryScreen::Update() {
    if (!dial_ || !dial_->Swinging()) return;
    // The dial gets the total time since opening, not a frame step: opened at 12.0, it receives
    // 0.5 at 12.5. Real time keeps the arrow moving while the game is paused.
    dial_->Update(float(engine::Time::RealtimeSinceStartupAsDouble() - openedAt_));
    CurrentAngle = dial_->CurrentAngle();
    if (engine::RectTransform* arrow = arrowHolder.Get())
        arrow->GetTransform().SetLocalRotation(glm::angleAxis(glm::radians(CurrentAngle), glm::vec3(0, 0, 1)));
    ShowButtonReward();
}

// Uses the angle stored by the last Update, and falls back to 1, the plain reward, before a dial
// exists.
int32_t VictoryScreen::GetMultiplierFromAngle() const {
    return dial_ ? dial_->MultiplierAt(CurrentAngle) : 1;
}

void VictoryScreen::ShowButtonReward() {
    if (!dial_) return;
    SetText(rewardMultipliedBtnText, Cash(dial_->ShownReward()));
}

// Pays nothing yet: it takes over the multiplier the dial has locked and shows the matching
// reward. The money follows in OnRVSuccess or OnRVFailed.
void VictoryScreen::RVButtonPressed() {
    if (!dial_ || dial_->Paid()) return;
    dial_->RVButtonPressed();
    selectedMultiplier = dial_->LockedMultiplier();
    ShowButtonReward();
}

// Once the dial reports itself paid, a repeated result returns here, so it neither pays again nor
// restarts the leave timer.
void VictoryScreen::OnRVSuccess() {
    if (!dial_ || !walletVariable || dial_->Paid()) return;
    int32_t paid = dial_->OnRVSuccess(*walletVariable);
    engine::Debug::Log("[VictoryScreen] Paid " + std::to_string(paid), this);
    LeaveAfterPayment();
}

void VictoryScreen::OnRVFailed() {
    if (!dial_ || !walletVariable || dial_->Paid()) return;
    int32_t paid = dial_->OnRVFailed(*walletVariable);
    engine::Debug::Log("[VictoryScreen] Paid the base reward " + std::to_string(paid), this);
    // The button may still show the multiplied sum, so it is rewritten with what was really paid.
    SetText(rewardMultipliedBtnText, Cash(paid));
    LeaveAfterPayment();
}

void VictoryScreen::LeaveAfterPayment() {
    leaving_ = true;
    // The timer can outlive the screen, so it holds a reference that is checked when it fires
    // instead of a bare this.
    engine::Ref<VictoryScreen> self(this);
    // Real time: the screen has the game paused.
    leaveTimer_ = engine::Timers::Delay(
        1.0,
        [self] {
            VictoryScreen* s = self.Get();
            if (!s) return;
            s->leaving_ = false;
            // Hidden before the event is raised, so listeners that open the menu find this screen
            // already closed.
            s->SetVisible(false);
            Gearkit::Variables::RaiseIfSet(s->showMenuEvent);
        },
        engine::TimeKind::Real);
}

// ---- VaultScreen ---------------------------------------------------------------------

void VaultScreen::OnEnable() {
    if (!vaultVariable || !walletVariable) return;
    // OnShow returns the sum for the caption and is the only call that receives the vault.
    // AwardMoney passes just the wallet, so it relies on the screen having been opened first.
    SetText(buttonCaptionText, Cash(payout_.OnShow(*vaultVariable, *walletVariable)));
}

void VaultScreen::AwardMoney(int32_t multiplier) {
    if (walletVariable) payout_.AwardMoney(multiplier, *walletVariable);
}

// Meant to be called while the screen is hidden; showing it runs OnEnable, which prepares the
// payout. An empty vault leaves it closed.
void VaultScreen::ShowIfFilled() {
    if (vaultVariable && vaultVariable->Value() > 0) SetVisible(true);
}

// ---- CompanionScreen -------------------------------------------------------------------

void CompanionScreen::SetCompanionData(CompanionData* data) {
    if (!data) return;
    SetText(companionNameText, data->CompanionName());
    SetText(companionDescriptionText, data->Description());
    if (engine::Image* icon = companionIcon.Get()) icon->SetSprite(data->PopUpIcon());
    // A companion without a boon clears the sprite, or the icon of the one shown before would
    // remain. Null data, by contrast, leaves the whole pop-up as it was.
    if (engine::Image* icon = boonIcon.Get())
        icon->SetSprite(data->AppliedBoon() ? data->AppliedBoon()->Icon() : nullptr);
}

// ---- GameOverScreen ---------------------------------------------------------------------

namespace GameSystem::UI {

// Hidden first, so the game runs again before the stage reloads.
void GameOverScreen::Retry() {
    SetVisible(false);
    Gearkit::Variables::RaiseIfSet(retryEvent);
}

void GameOverScreen::BackToMenu() {
    SetVisible(false);
    Gearkit::Variables::RaiseIfSet(showMenuEvent);
}

}  // namespace GameSystem::UI

void RegisterRunEndScreens(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    using Dial = VictoryDialData;
    // The registered name puts this struct under VictoryScreen although it is nested in
    // VictoryDialData in C++; the string stands on its own and does not follow the nesting.
    reg.Register<Dial::AngleIntervalMultiplier>("VictoryScreen+AngleIntervalMultiplier", kModule)
        .Field("Interval", &Dial::AngleIntervalMultiplier::Interval)
        .Field("Multiplier", &Dial::AngleIntervalMultiplier::Multiplier);
    reg.Register<Dial>("VictoryDialData", kModule)
        .Base<engine::DataAsset>()
        .Field("angleRange", &Dial::angleRange)
        .Field("angleIntervals", &Dial::angleIntervals)
        .Field("arrowSpeedCurve", &Dial::arrowSpeedCurve);
    using V = VictoryScreen;
    engine::RegisterComponent<V>("VictoryScreen", kModule)
        .Base<UIVisualElement>()
        .Field("rewardMoneyText", &V::rewardMoneyText)
        .Field("rewardMultipliedBtnText", &V::rewardMultipliedBtnText)
        .Field("arrowHolder", &V::arrowHolder)
        .Field("dial", &V::dial)
        .Field("walletVariable", &V::walletVariable)
        .Field("showMenuEvent", &V::showMenuEvent)
        .Field("rewardMoney", &V::rewardMoney)
        .Field("CurrentAngle", &V::CurrentAngle)
        .Field("selectedMultiplier", &V::selectedMultiplier)
        .Method("RVButtonPressed", &V::RVButtonPressed)
        .Method("OnRVSuccess", &V::OnRVSuccess)
        .Method("OnRVFailed", &V::OnRVFailed)
        .Method("Continue", &V::Continue);
    engine::RegisterComponent<VaultScreen>("VaultScreen", kModule)
        .Base<UIVisualElement>()
        .Field("buttonCaptionText", &VaultScreen::buttonCaptionText)
        .Field("vaultVariable", &VaultScreen::vaultVariable)
        .Field("walletVariable", &VaultScreen::walletVariable)
        .Method("AwardMoney", &VaultScreen::AwardMoney)
        .Method("ShowIfFilled", &VaultScreen::ShowIfFilled);
    using C = CompanionScreen;
    engine::RegisterComponent<C>("CompanionScreen", kModule)
        .Base<UIVisualElement>()
        .Field("companionNameText", &C::companionNameText)
        .Field("companionDescriptionText", &C::companionDescriptionText)
        .Field("companionIcon", &C::companionIcon)
        .Field("boonIcon", &C::boonIcon)
        .Method("SetCompanionData", &C::SetCompanionData);
    using G = GameSystem::UI::GameOverScreen;
    engine::RegisterComponent<G>("GameSystem.UI.GameOverScreen", kModule)
        .Base<UIVisualElement>()
        .Field("retryEvent", &G::retryEvent)
        .Field("showMenuEvent", &G::showMenuEvent)
        .Method("Retry", &G::Retry)
        .Method("BackToMenu", &G::BackToMenu);
}
