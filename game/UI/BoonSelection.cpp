/*
 * Runs the boon choice screen and the icon rows beside it. An offer arrives on a channel and fills
 * the cards; pressing a card adds its boon to the holder. When the BoonAdded event reaches the
 * screen it is matched to a pressed card, which locks the cards and starts a delayed close, and a
 * new boon's icon goes into the weapon or passive row. Offers that come while cards are up or
 * closing wait in a queue that is served when the screen hides. Companions fill rows of their own
 * and mute the matching event.
 */
#include "game/UI/BoonSelection.h"

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/Boons/BoonHolder.h"
#include "game/RegisterTypes.h"
#include "runtime/format/CompositeFormat.h"
#include "toolkit/Variables/VariableRegistration.h"

namespace {

// Counts 0 when either side is missing, so a card can be filled without a holder or a boon.
int32_t StackCount(const BoonHolder* holder, const BoonSystem::BoonDefinition* boon) {
    return holder && boon ? holder->GetBoonStackCount(boon) : 0;
}

void SetShown(const engine::Ref<engine::Object>& o, bool shown) {
    if (engine::Object* p = o.Get()) p->SetActive(shown);
}

}  // namespace

// ---- ImageSlotsLayoutController ------------------------------------------------

engine::Image* ImageSlotsLayoutController::SlotImage(int32_t index) const {
    // Any index is allowed, including the -1 of a full row; outside the list the answer is null.
    // Images and backgrounds are separate lists, so a valid slot may still lack a background.
    return index >= 0 && index < int32_t(slotImages.size()) ? slotImages[size_t(index)].Get()
                                                             : nullptr;
}

engine::Image* ImageSlotsLayoutController::SlotBackground(int32_t index) const {
    return index >= 0 && index < int32_t(slotBackgrounds.size())
               ? slotBackgrounds[size_t(index)].Get()
               : nullptr;
}

// The sprite itself records whether a slot is taken: the first image without one is free. Entries
// with no image are skipped, and -1 means the row is full.
int32_t ImageSlotsLayoutController::GetFirstEmptySlot() const {
    for (int32_t i = 0; i < TotalSlots(); ++i) {
        engine::Image* image = SlotImage(i);
        if (image && !image->Sprite()) return i;
    }
    return -1;
}

// Fills the first free slot. A null sprite leaves that slot counted as free, so the next call uses
// it again.
void ImageSlotsLayoutController::AddImageSprite(engine::Sprite* sprite) {
    const int32_t index = GetFirstEmptySlot();
    if (index < 0) {
        engine::Debug::LogError(
            "[ImageSlotsLayoutController] Cannot add additional icon slot. Slots Full.", this);
        return;
    }
    SetImageSprite(sprite, index);
}

void ImageSlotsLayoutController::SetImageSprite(engine::Sprite* sprite, int32_t index) {
    engine::Image* image = SlotImage(index);
    if (!image) return;
    image->SetSprite(sprite);
    if (engine::Image* bg = SlotBackground(index); bg && occupiedBackgroundSprite) {
        // ClearImageSprite may have left the background transparent, so its colour is restored
        // along with the sprite.
        bg->SetColor(engine::Color::White());
        bg->SetSprite(occupiedBackgroundSprite);
    }
    engine::Ref<engine::Image> target(image);
    // The row has a single colour tween for its slots. Completing the old one first brings the
    // previous icon to full white; replacing it midway could leave that icon half faded when two
    // are added in quick succession.
    colorTween.Complete();
    // Fades from the image's present colour, which is clear after ClearImageSprite, to white in
    // 0.2 seconds. Real time keeps it moving while game time is stopped.
    colorTween = engine::Tween::ColorTo(
                     engine::Ref<engine::Component>(image),
                     [target] { return target ? target->Color() : engine::Color::White(); },
                     [target](engine::Color c) {
                         if (target) target->SetColor(c);
                     },
                     engine::Color::White(), 0.2f)
                     .SetTimeKind(engine::TimeKind::Real);
    punchTween.Complete();
    punchTween =
        engine::Tween::PunchScale(image->GetTransform(), glm::vec3(0.3f), 0.4f, 5, 1.0f)
            .SetTimeKind(engine::TimeKind::Real);
}

// Changes the background and nothing else. The image still has no sprite, so GetFirstEmptySlot
// goes on treating the slot as free.
void ImageSlotsLayoutController::AddEmptySlot(int32_t index) {
    engine::Image* bg = SlotBackground(index);
    if (!bg || !occupiedBackgroundSprite) return;
    bg->SetColor(engine::Color::White());
    bg->SetSprite(occupiedBackgroundSprite);
}

void ImageSlotsLayoutController::ClearImageSprite(int32_t index) {
    // The tweens have to end before the colour is cleared, or a running fade would write its own
    // colour over the clear one and show the emptied slot.
    colorTween.Complete();
    punchTween.Complete();
    if (engine::Image* image = SlotImage(index)) {
        image->SetSprite(nullptr);
        image->SetColor(engine::Color::Clear());
    }
    if (engine::Image* bg = SlotBackground(index)) {
        // With a sprite for empty slots the frame stays visible; without one the background is
        // hidden by making it transparent.
        if (nullBackgroundSprite) {
            bg->SetSprite(nullBackgroundSprite);
        } else {
            bg->SetColor(engine::Color::Clear());
        }
    }
}

void ImageSlotsLayoutController::ClearImages() {
    for (int32_t i = 0; i < TotalSlots(); ++i) ClearImageSprite(i);
}

// ---- CompanionLayoutController -------------------------------------------------

void CompanionLayoutController::AddCompanion(CompanionData* data) {
    if (!data) return;
    if (auto* icons = companionIconController.Get()) icons->AddImageSprite(data->BoonScreenIcon());
    // A companion without an applied boon gets no entry in the active row.
    if (auto* active = activeImageController.Get(); active && data->AppliedBoon())
        active->AddImageSprite(data->AppliedBoon()->Icon());
    // This row is addressed by the running count, while the other two use their first free slot.
    // The count is raised afterwards, so the first companion marks slot 0.
    if (auto* passive = passiveImageController.Get()) passive->AddEmptySlot(companionAmount);
    ++companionAmount;
}

void CompanionLayoutController::ClearCompanions() {
    // Reset together with the rows; otherwise the next companion would mark a passive slot further
    // along instead of slot 0.
    companionAmount = 0;
    for (auto* row :
         {companionIconController.Get(), activeImageController.Get(), passiveImageController.Get()})
        if (row) row->ClearImages();
}

// ---- BoonUpgradeButton ---------------------------------------------------------

engine::Button* BoonUpgradeButton::Button() const {
    return button.Get();
}

void BoonUpgradeButton::Start() {
    engine::Button* b = button.Get();
    // Registers the click once. A second listener would make one click add the boon twice.
    if (!b || clickRegistered_) return;
    clickRegistered_ = true;
    engine::Ref<BoonUpgradeButton> self(this);
    b->onClick.AddListener([self] {
        if (BoonUpgradeButton* card = self.Get()) card->BoonButtonPress();
    });
}

// Fills the card for one boon. Anything but a passive boon, null included, gets the active look,
// and null data also clears the icon and texts, so nothing of an earlier offer remains.
void BoonUpgradeButton::SetData(ActorBoonDefinition* data, BoonHolder* holder) {
    const bool passive = data && data->Type() == ActorBoonDefinition::BoonType::Passive;
    if (engine::Image* bg = background.Get()) bg->SetSprite(passive ? passiveBGSprite : activeBGSprite);
    if (engine::Image* h = header.Get()) h->SetSprite(passive ? passiveHeaderSprite : activeHeaderSprite);
    const engine::Color sliderColor = passive ? levelSliderPassiveBgColor : levelSliderActiveBgColor;
    if (engine::Image* i = levelSliderBG.Get()) i->SetColor(sliderColor);
    if (engine::Image* i = levelSliderForeground.Get()) i->SetColor(sliderColor);
    engine::Sprite* icon = data ? data->Icon() : nullptr;
    if (engine::Image* i = boonIcon.Get()) i->SetSprite(icon);
    if (engine::Image* i = boonIconShadow.Get()) i->SetSprite(icon);
    if (engine::Text* t = displayName.Get()) t->SetText(data ? data->DisplayName() : std::string());
    if (engine::Text* t = description.Get()) t->SetText(data ? data->Description() : std::string());
    // Set without notification, so that filling a card does not look like a slider change to
    // listeners.
    if (engine::Slider* s = levelSlider.Get()) s->SetValueWithoutNotify(float(StackCount(holder, data)));
    // Both are kept for the press, and for the screen, which compares them with the BoonAdded
    // event.
    targetHolder_ = engine::Ref<BoonHolder>(holder);
    currentBoon_ = data;
}

// Undoes what Disable and BoonButtonPress did, since the same cards are used for one offer after
// another.
void BoonUpgradeButton::ResetState() {
    selected_ = false;
    if (engine::Button* b = button.Get()) b->SetInteractable(true);
    if (engine::CanvasGroup* g = canvasGroup.Get()) g->SetAlpha(1.0f);
    SetShown(checkMark, false);
    if (engine::Text* t = description.Get()) t->GetObject().SetActive(true);
}

// Leaves the selected flag alone, because the screen also calls this on cards that were not
// picked.
void BoonUpgradeButton::Disable() {
    if (engine::Button* b = button.Get()) b->SetInteractable(false);
    if (engine::CanvasGroup* g = canvasGroup.Get()) g->SetAlpha(selectedAlpha);
}

void BoonUpgradeButton::BoonButtonPress() {
    Disable();
    // Set before AddBoon: the screen accepts a BoonAdded event as a choice only from a selected
    // card, so an event raised during the call must already find the flag.
    selected_ = true;
    if (engine::Text* t = description.Get()) t->GetObject().SetActive(false);
    SetShown(checkMark, true);
    if (BoonHolder* holder = targetHolder_.Get(); holder && currentBoon_) {
        holder->AddBoon(currentBoon_);
        OnBoonAdded.Invoke(currentBoon_);
    }
    // Comes after the add, so the slider and the log show the new stack count.
    UpdateLevel();
}

void BoonUpgradeButton::UpdateLevel() {
    const int32_t count = StackCount(targetHolder_.Get(), currentBoon_);
    if (engine::Slider* s = levelSlider.Get()) s->SetValueWithoutNotify(float(count));
    engine::Debug::Log(rt::Format("[{0}] Updating boon level: {1} | {2}", "BoonUpgradeButton",
                                  currentBoon_ ? currentBoon_->DisplayName() : std::string(),
                                  count),
                       this);
}

// ---- ActorBoonSelectionScreen --------------------------------------------------

void ActorBoonSelectionScreen::Init() {
    UIVisualElement::Init();
    // Read before Show first turns the background clear; this colour is where each fade ends.
    if (engine::Image* bg = backgroundImage.Get()) originalBGColor = bg->Color();
    SetShown(rvButton, true);
    // Drops subscriptions from an earlier Init, so that a repeated call does not handle each event
    // twice.
    Unsubscribe();
    engine::Ref<ActorBoonSelectionScreen> self(this);
    offersToken_ = Channels().BoonsRequestFulfilled.Subscribe(
        [self](const BoonSystem::EventBoonsRequestFulfilled& offer) {
            if (auto* s = self.Get()) s->OnBoonOptionsReceived(offer);
        });
    // The rows are emptied before BoonAdded is subscribed, so this call cannot wipe an icon placed
    // by an event.
    ClearAllLayouts();
    addedToken_ = Channels().BoonAdded.Subscribe([self](const BoonSystem::EventBoonAdded& added) {
        if (auto* s = self.Get()) s->OnBoonAdded(added);
    });
}

void ActorBoonSelectionScreen::Unsubscribe() {
    if (offersToken_) Channels().BoonsRequestFulfilled.Unsubscribe(offersToken_);
    if (addedToken_) Channels().BoonAdded.Unsubscribe(addedToken_);
    // Zero stands for no subscription, which makes a second Unsubscribe do nothing.
    offersToken_ = addedToken_ = 0;
}

void ActorBoonSelectionScreen::OnDestroy() {
    Unsubscribe();
    backdropFade_.Kill();
    closeTimer_.Dispose();
}

void ActorBoonSelectionScreen::OnBoonOptionsReceived(
    const BoonSystem::EventBoonsRequestFulfilled& offer) {
    // An empty offer would open a screen without a card to press.
    if (offer.boons.empty()) return;
    Offer o{offer.boons, engine::Ref<BoonHolder>(offer.holder)};
    // A second level-up while cards are up waits its turn instead of
    // replacing them.
    if (IsVisible() || ClosePending()) {
        queued_.push_back(std::move(o));
        return;
    }
    Show(o);
}

void ActorBoonSelectionScreen::Show(const Offer& offer) {
    SetBoonViews(offer.boons, offer.holder.Get());
    // OnBoonAdded hides this button after a choice, so each offer has to bring it back.
    SetShown(rvButton, true);
    if (engine::Image* bg = backgroundImage.Get()) {
        bg->SetColor(engine::Color::Clear());
        engine::Ref<engine::Image> target(bg);
        // The old fade is killed, not completed, because completing it would jump the background
        // just cleared to its final colour.
        backdropFade_.Kill();
        backdropFade_ = engine::Tween::ColorTo(
            engine::Ref<engine::Component>(bg),
            [target] { return target ? target->Color() : engine::Color::Clear(); },
            [target](engine::Color c) {
                if (target) target->SetColor(c);
            },
            originalBGColor, 0.25f);
    }
    // Comes last, so that listeners to the opening find the cards already filled.
    SetVisible(true);
}

void ActorBoonSelectionScreen::SetBoonViews(const std::vector<BoonSystem::BoonDefinition*>& boons,
                                            BoonHolder* holder) {
    // Hides every card first: when two boons follow an offer of three, the third card must not
    // stay up.
    for (const auto& card : boonButtons)
        if (BoonUpgradeButton* c = card.Get()) c->GetObject().SetActive(false);
    for (size_t i = 0; i < boons.size() && i < boonButtons.size(); ++i) {
        BoonUpgradeButton* c = boonButtons[i].Get();
        if (!c) continue;
        c->GetObject().SetActive(true);
        c->ResetState();
        // A boon of another kind casts to null and gives a blank card whose press adds nothing.
        c->SetData(dynamic_cast<ActorBoonDefinition*>(boons[i]), holder);
    }
    if (boons.size() > boonButtons.size())
        engine::Debug::LogWarning("[ActorBoonSelectionScreen] More boons offered than cards.", this);
}

void ActorBoonSelectionScreen::OnVisibilityChanged(bool state) {
    // Only real changes: hiding a hidden screen asks for no interstitial.
    if (announced_ == int(state)) return;
    // Stored before the events are raised, so a nested call with the same state stops at the check
    // above.
    announced_ = int(state);
    if (state) {
        Channels().SelectionScreenOpened.Raise();
        return;
    }
    // The close is announced before a queued offer is shown, so listeners see a closing between
    // two openings.
    Channels().SelectionScreenClosed.Raise();
    if (interstitialEventVar) interstitialEventVar->SetValue(interstitialKey);
    if (!queued_.empty() && _initialized) {
        // Taken off the queue before Show, because Show makes the screen visible again from within
        // this hide callback.
        Offer next = std::move(queued_.front());
        queued_.pop_front();
        if (next.holder) Show(next);
    }
}

void ActorBoonSelectionScreen::OnBoonAdded(const BoonSystem::EventBoonAdded& added) {
    // The mute set by OnCompanionAdded works once, for the same boon in the same frame. The flag
    // is cleared even when the event does not match, so an old mute cannot swallow a later choice.
    // A muted event neither closes the offer nor adds an icon.
    if (ignoreNextBoon) {
        const bool sameFrame = ignoreFrame_ == engine::Time::FrameCount();
        ignoreNextBoon = false;
        if (sameFrame && added.BoonDefinition == ignoredBoon_) return;
    }
    // Only a boon taken with a card ends the offer: the starting boons added
    // as the stage begins, say, must not close it before the player chose.
    bool fromOffer = false;
    if (IsVisible())
        for (const auto& card : boonButtons)
            if (BoonUpgradeButton* c = card.Get();
                c && c->Selected() && c->CurrentBoon() == added.BoonDefinition &&
                c->TargetHolder() == added.Holder)
                fromOffer = true;
    if (fromOffer) {
        SetShown(rvButton, false);
        // The cards that were not picked are locked too, so no second boon can be clicked while
        // the close is pending.
        for (const auto& card : boonButtons)
            if (BoonUpgradeButton* c = card.Get()) c->Disable();
        DelayedClose();
    }
    auto* boon = dynamic_cast<ActorBoonDefinition*>(added.BoonDefinition);
    // The count already includes this addition, so above 1 means another stack of a boon whose
    // icon is in place.
    if (!boon || StackCount(added.Holder, boon) > 1) return;
    if (boon->Type() == ActorBoonDefinition::BoonType::Active) {
        if (auto* l = weaponsLayout.Get()) l->AddImageSprite(boon->Icon());
        return;
    }
    // Counts the distinct passives in the registry to choose the row. With 6 slots in the mods row
    // the sixth passive still goes there, since 6 > 6 is false, and the seventh goes to the extra
    // row.
    int32_t passives = 0;
    if (added.Holder)
        for (auto* b : added.Holder->BoonRegistry())
            if (auto* ab = dynamic_cast<ActorBoonDefinition*>(b);
                ab && ab->Type() == ActorBoonDefinition::BoonType::Passive)
                ++passives;
    ImageSlotsLayoutController* mods = modsLayout.Get();
    ImageSlotsLayoutController* row =
        mods && passives > mods->TotalSlots() ? extraPassivesLayout.Get() : mods;
    if (row) row->AddImageSprite(boon->Icon());
}

void ActorBoonSelectionScreen::DelayedClose() {
    // One close at a time: a take-all of three cards closes once.
    if (ClosePending()) return;
    engine::Ref<ActorBoonSelectionScreen> self(this);
    // Waits half a second of real time, so the close also comes while game time is stopped. AddTo
    // ties the timer to this screen.
    closeTimer_ = engine::Timers::Delay(
                      0.5,
                      [self] {
                          if (auto* s = self.Get()) {
                              // The handle is cleared before hiding, because hiding may show a
                              // queued offer at once. Left in place, it could make that offer's
                              // own close look already pending and be refused.
                              s->closeTimer_ = {};
                              s->SetVisible(false);
                          }
                      },
                      engine::TimeKind::Real)
                      .AddTo(*this);
}

void ActorBoonSelectionScreen::OnCompanionAdded(CompanionData* data) {
    if (auto* row = companionLayoutController.Get()) row->AddCompanion(data);
    // Arms the mute for the companion's own boon. This has to run before that boon's BoonAdded
    // event and in the same frame to have an effect.
    ignoreNextBoon = true;
    ignoredBoon_ = data ? data->AppliedBoon() : nullptr;
    ignoreFrame_ = engine::Time::FrameCount();
}

void ActorBoonSelectionScreen::OnBoonRVSuccessfull() {
    for (const auto& card : boonButtons) {
        BoonUpgradeButton* c = card.Get();
        // Takes every card still on offer: hidden cards are not part of it, and selected ones have
        // already given their boon. The first press may lock the others through OnBoonAdded, but
        // that blocks clicks only, not this direct call.
        if (c && c->GetObject().ActiveSelf() && !c->Selected()) c->BoonButtonPress();
    }
    // Closes the screen even if no press led to a matching event; when one did, the pending close
    // makes this call do nothing.
    DelayedClose();
}

void ActorBoonSelectionScreen::ClearAllLayouts() {
    if (auto* l = weaponsLayout.Get()) l->ClearImages();
    if (auto* l = modsLayout.Get()) l->ClearImages();
    if (auto* l = companionLayoutController.Get()) l->ClearCompanions();
}

void RegisterBoonSelectionTypes(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    using L = ImageSlotsLayoutController;
    // Besides the fields, methods are registered by name, so a renamed method needs its string
    // here kept in step with whatever refers to it.
    engine::RegisterComponent<L>("ImageSlotsLayoutController", kModule)
        .Base<engine::Behaviour>()
        .Field("nullBackgroundSprite", &L::nullBackgroundSprite)
        .Field("occupiedBackgroundSprite", &L::occupiedBackgroundSprite)
        .Field("slotImages", &L::slotImages)
        .Field("slotBackgrounds", &L::slotBackgrounds)
        .Method("ClearImages", &L::ClearImages);
    using C = CompanionLayoutController;
    engine::RegisterComponent<C>("CompanionLayoutController", kModule)
        .Base<engine::Behaviour>()
        .Field("companionIconController", &C::companionIconController)
        .Field("activeImageController", &C::activeImageController)
        .Field("passiveImageController", &C::passiveImageController)
        .Field("companionAmount", &C::companionAmount)
        .Method("AddCompanion", &C::AddCompanion)
        .Method("ClearCompanions", &C::ClearCompanions);
    using B = BoonUpgradeButton;
    engine::RegisterComponent<B>("BoonUpgradeButton", kModule)
        .Base<engine::Behaviour>()
        .Field("button", &B::button)
        .Field("background", &B::background)
        .Field("header", &B::header)
        .Field("canvasGroup", &B::canvasGroup)
        .Field("checkMark", &B::checkMark)
        .Field("boonIcon", &B::boonIcon)
        .Field("boonIconShadow", &B::boonIconShadow)
        .Field("displayName", &B::displayName)
        .Field("description", &B::description)
        .Field("levelSlider", &B::levelSlider)
        .Field("levelSliderBG", &B::levelSliderBG)
        .Field("levelSliderForeground", &B::levelSliderForeground)
        .Field("levelSliderActiveBgColor", &B::levelSliderActiveBgColor)
        .Field("levelSliderPassiveBgColor", &B::levelSliderPassiveBgColor)
        .Field("activeBGSprite", &B::activeBGSprite)
        .Field("activeHeaderSprite", &B::activeHeaderSprite)
        .Field("passiveBGSprite", &B::passiveBGSprite)
        .Field("passiveHeaderSprite", &B::passiveHeaderSprite)
        .Field("selectedAlpha", &B::selectedAlpha)
        .Field("OnBoonAdded", &B::OnBoonAdded)
        .Method("BoonButtonPress", &B::BoonButtonPress);
    using S = ActorBoonSelectionScreen;
    // The method strings repeat the spelling of the members, including OnBoonRVSuccessfull, and
    // that spelling is the name under which the method is found.
    engine::RegisterComponent<S>("ActorBoonSelectionScreen", kModule)
        .Base<UIVisualElement>()
        .Field("interstitialEventVar", &S::interstitialEventVar)
        .Field("interstitialKey", &S::interstitialKey)
        .Field("backgroundImage", &S::backgroundImage)
        .Field("weaponsLayout", &S::weaponsLayout)
        .Field("modsLayout", &S::modsLayout)
        .Field("companionLayoutController", &S::companionLayoutController)
        .Field("extraWeaponsLayout", &S::extraWeaponsLayout)
        .Field("extraPassivesLayout", &S::extraPassivesLayout)
        .Field("rvButton", &S::rvButton)
        .Field("boonButtons", &S::boonButtons)
        .Field("originalBGColor", &S::originalBGColor)
        .Field("ignoreNextBoon", &S::ignoreNextBoon)
        .Method("OnCompanionAdded", &S::OnCompanionAdded)
        .Method("OnBoonRVSuccessfull", &S::OnBoonRVSuccessfull)
        .Method("DelayedClose", &S::DelayedClose)
        .Method("ClearAllLayouts", &S::ClearAllLayouts);
    Gearkit::Variables::RegisterVariableListenerKind<CompanionVariableListener>(
        "CompanionVariableListener");
}
