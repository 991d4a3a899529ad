#pragma once
// The level-up screen: up to three boon cards, of which the player takes
// one (or every one, after a rewarded ad); rows of icons for the weapons,
// passive upgrades and companions held. It closes half a second of real
// time after a pick and asks for a paced interstitial each time it closes.

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Color.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "engine/tween/Tween.h"
#include "game/Boons/BoonEvents.h"
#include "game/Companions/CompanionData.h"
#include "game/GameData.h"
#include "game/UI/Screens.h"
#include "toolkit/Variables/VariableEventListener.h"

namespace engine {
class Button;
class CanvasGroup;
class Image;
class Slider;
class Sprite;
class Text;
}  // namespace engine
class BoonHolder;

class ImageSlotsLayoutController : public engine::Behaviour {
public:
    int32_t TotalSlots() const { return int32_t(slotImages.size()); }
    // The first slot without a sprite; -1 when every slot is filled.
    int32_t GetFirstEmptySlot() const;
    void AddImageSprite(engine::Sprite* sprite);
    void SetImageSprite(engine::Sprite* sprite, int32_t index);
    // The slot looks taken but holds no icon.
    void AddEmptySlot(int32_t index);
    void ClearImageSprite(int32_t index);
    void ClearImages();

    engine::Sprite* nullBackgroundSprite = nullptr;
    engine::Sprite* occupiedBackgroundSprite = nullptr;
    std::vector<engine::Ref<engine::Image>> slotImages;
    std::vector<engine::Ref<engine::Image>> slotBackgrounds;
    engine::Tween punchTween;
    engine::Tween colorTween;

private:
    engine::Image* SlotImage(int32_t index) const;
    engine::Image* SlotBackground(int32_t index) const;
};

class CompanionLayoutController : public engine::Behaviour {
public:
    void AddCompanion(CompanionData* data);
    void ClearCompanions();

    engine::Ref<ImageSlotsLayoutController> companionIconController;
    engine::Ref<ImageSlotsLayoutController> activeImageController;
    engine::Ref<ImageSlotsLayoutController> passiveImageController;
    int32_t companionAmount = 0;
};

class BoonUpgradeButton : public engine::Behaviour {
public:
    void Start() override;

    void SetData(ActorBoonDefinition* data, BoonHolder* holder);
    void ResetState();
    void BoonButtonPress();
    void Disable();
    void UpdateLevel();

    engine::Button* Button() const;
    BoonSystem::BoonDefinition* CurrentBoon() const { return currentBoon_; }
    BoonHolder* TargetHolder() const { return targetHolder_.Get(); }
    bool Selected() const { return selected_; }

    engine::Ref<engine::Button> button;
    engine::Ref<engine::Image> background;
    engine::Ref<engine::Image> header;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    engine::Ref<engine::Object> checkMark;
    engine::Ref<engine::Image> boonIcon;
    engine::Ref<engine::Image> boonIconShadow;
    engine::Ref<engine::Text> displayName;
    engine::Ref<engine::Text> description;
    engine::Ref<engine::Slider> levelSlider;
    engine::Ref<engine::Image> levelSliderBG;
    engine::Ref<engine::Image> levelSliderForeground;
    engine::Color levelSliderActiveBgColor = engine::Color::White();
    engine::Color levelSliderPassiveBgColor = engine::Color::White();
    engine::Sprite* activeBGSprite = nullptr;
    engine::Sprite* activeHeaderSprite = nullptr;
    engine::Sprite* passiveBGSprite = nullptr;
    engine::Sprite* passiveHeaderSprite = nullptr;
    float selectedAlpha = 0.5f;
    engine::PersistentEvent<BoonSystem::BoonDefinition*> OnBoonAdded;

private:
    BoonSystem::BoonDefinition* currentBoon_ = nullptr;
    engine::Ref<BoonHolder> targetHolder_;
    bool selected_ = false;
    bool clickRegistered_ = false;
};

class ActorBoonSelectionScreen : public UIVisualElement {
public:
    void Init() override;
    void OnVisibilityChanged(bool state) override;
    void OnDestroy() override;

    void OnBoonOptionsReceived(const BoonSystem::EventBoonsRequestFulfilled& offer);
    void OnBoonAdded(const BoonSystem::EventBoonAdded& added);
    void OnCompanionAdded(CompanionData* data);
    void OnBoonRVSuccessfull();
    void DelayedClose();
    void SetBoonViews(const std::vector<BoonSystem::BoonDefinition*>& boons, BoonHolder* holder);
    void ClearAllLayouts();

    // Offers that came while another was on screen, shown in turn.
    size_t QueuedOffers() const { return queued_.size(); }
    bool ClosePending() const { return !closeTimer_.IsDisposed(); }

    ADEventVariable* interstitialEventVar = nullptr;
    AdKey* interstitialKey = nullptr;
    engine::Ref<engine::Image> backgroundImage;
    engine::Ref<ImageSlotsLayoutController> weaponsLayout;
    engine::Ref<ImageSlotsLayoutController> modsLayout;
    engine::Ref<CompanionLayoutController> companionLayoutController;
    engine::Ref<ImageSlotsLayoutController> extraWeaponsLayout;
    engine::Ref<ImageSlotsLayoutController> extraPassivesLayout;
    engine::Ref<engine::Object> rvButton;
    std::vector<engine::Ref<BoonUpgradeButton>> boonButtons;
    engine::Color originalBGColor = engine::Color::White();
    bool ignoreNextBoon = false;

private:
    struct Offer {
        std::vector<BoonSystem::BoonDefinition*> boons;
        engine::Ref<BoonHolder> holder;
    };
    void Show(const Offer& offer);
    void Unsubscribe();
    BoonSystem::BoonEvents& Channels() {
        return BoonSystem::BoonEvents::Of(GetObject().GetWorld());
    }

    uint64_t offersToken_ = 0;
    uint64_t addedToken_ = 0;
    std::deque<Offer> queued_;
    engine::Disposable closeTimer_;
    engine::Tween backdropFade_;
    // The announced visibility; none before the first.
    int announced_ = -1;
    // What the companion flag lets pass: the companion's own boon, added in
    // the same frame it joined.
    const BoonSystem::BoonDefinition* ignoredBoon_ = nullptr;
    int64_t ignoreFrame_ = -1;
};

class CompanionVariableListener
    : public Gearkit::Variables::VariableEventListener<CompanionVariable, CompanionData*> {};
