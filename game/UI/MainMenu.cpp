/*
 * Lets the player pick a stage from a carousel of cards and publishes the choice. A selection is
 * stored in the carousel and announced through SelectionChanged; the menu screen turns the index
 * into stage data, writes it to the shared variable and redraws its texts, and the scrollbar then
 * glides to the card. Card order and stage order must agree, because the same index is used for
 * both. On enabling, the screen shows the cards up to the stored level and, after a short delay,
 * selects the highest of them.
 */
#include "game/UI/MainMenu.h"

#include <algorithm>

#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/BackButton.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "game/Flow/GameManager.h"
#include "game/RegisterTypes.h"
#include "game/UI/BetweenRuns.h"
#include "runtime/format/CompositeFormat.h"

// ---- CarouselSelection -----------------------------------------------------------

void CarouselSelection::Awake() {
    RebuildItems();
}

// Card i is the i-th child of contentParent. The menu screen also calls this when it finds the
// list empty, so it must not depend on Awake having run.
void CarouselSelection::RebuildItems() {
    // With inertia the content would keep gliding after release and work against the snap tween.
    if (engine::ScrollRect* s = scrollRect.Get()) s->inertia = false;
    engine::RectTransform* parent = contentParent.Get();
    if (!parent) return;
    items.clear();
    const engine::Object& o = parent->GetObject();
    for (size_t i = 0, n = o.ChildObjectCount(); i < n; ++i)
        items.emplace_back(o.ChildObject(i));
}

void CarouselSelection::OnDisable() {
    tweenRoutine.Kill();
}

// The index is stored before the event goes out, because the menu's listener reads it back from
// the carousel for the stage number. The event is raised even if the index has not changed.
void CarouselSelection::SetSelection(int32_t index) {
    selection = index;
    SelectionChanged.Invoke(index);
}

// Listeners hear of the choice before the scroll begins, so the selected stage does not wait for
// the animation. The index is not range-checked here.
void CarouselSelection::SelectItem(int32_t index) {
    SetSelection(index);
    TweenToValue(BetweenRuns::ScrollTarget(index, NumItems()), kTweenSeconds);
}

void CarouselSelection::TweenToValue(float endValue, float duration) {
    // The old tween goes first, even when there is no scrollbar, so that two tweens never pull the
    // bar to different places.
    tweenRoutine.Kill();
    engine::Ref<engine::Scrollbar> bar = scrollbar;
    if (!bar) return;
    // Starts from wherever the bar is now, so a snap after a drag continues without a jump. It
    // runs on real time and does not depend on the game's time scale.
    tweenRoutine = engine::Tween::FloatTo(
                       engine::Ref<engine::Component>(this),
                       [bar] { return bar ? bar->Value() : 0.0f; },
                       [bar](float v) {
                           if (engine::Scrollbar* b = bar.Get()) b->SetValue(v);
                       },
                       endValue, duration)
                       .SetTimeKind(engine::TimeKind::Real);
}

void CarouselSelection::ToggleItem(int32_t index, bool state) {
    if (index < 0 || index >= NumItems()) return;
    if (engine::Object* item = items[size_t(index)].Get()) item->SetActive(state);
}

void CarouselSelection::OnBeginDrag(engine::PointerEventData&) {
    // The finger holds the carousel now, not the last snap.
    tweenRoutine.Kill();
}

// Finds the card to snap to after a left-button drag, and selects it or returns to the current
// one.
void CarouselSelection::OnEndDrag(engine::PointerEventData& eventData) {
    if (eventData.button != engine::InputButton::Left) return;
    engine::ScrollRect* scroll = scrollRect.Get();
    engine::RectTransform* parent = contentParent.Get();
    engine::RectTransform* content = scroll ? scroll->content.Get() : nullptr;
    if (!scroll || !parent || !content) return;
    // Hidden cards stay in the list as false, so that the picked index is still an index into
    // items. A destroyed card counts as hidden.
    std::vector<bool> shown;
    for (const auto& item : items) shown.push_back(item && item->ActiveSelf());
    // The scroll position as the scroll view sets it on its scrollbar, before
    // the bar clamps it: beyond [0, 1] while the carousel is pulled past an end.
    const float position = scroll->NormalizedPosition().x;
    // The content's x is negated to give the distance scrolled: an anchored x of -300 is passed as
    // 300.
    std::optional<int> picked =
        BetweenRuns::SnapOnEndDrag(shown, parent->Size().x, -content->AnchoredPosition().x,
                                   position, selectionWindowWidth);
    if (picked) {
        SelectItem(*picked);
        return;
    }
    // Nothing selected: the carousel goes back to the stage that still is,
    // rather than resting on an empty spot or on another stage's card.
    TweenToValue(BetweenRuns::ScrollTarget(selection, NumItems()), kTweenSeconds);
}

// ---- MainMenuScreen --------------------------------------------------------------

void MainMenuScreen::Awake() {
    // The subscription comes before the first selection, and the Ref guards against a call after
    // the screen is gone.
    if (CarouselSelection* c = carousel.Get()) {
        engine::Ref<MainMenuScreen> self(this);
        selectionSub_ = c->SelectionChanged.AddListener([self](int32_t sel) {
            if (MainMenuScreen* m = self.Get()) m->OnCarouselSelectionChange(sel);
        });
    }
    // Sets the first stage straight away, so that one is chosen before the delayed selection in
    // OnEnable arrives.
    OnCarouselSelectionChange(0);
    // Still needed when there is no stage data: the call above then returns early without drawing
    // the texts.
    UpdateSelectedStageInfo();
}

// The limit is the number of cards, or the number of stages when there is no carousel.
int32_t MainMenuScreen::HighestUnlockedItem() const {
    const int count = carousel ? carousel->NumItems() : int(stageDataList.size());
    return BetweenRuns::ClampedStageIndex(engine::Prefs::GetInt(PrefKeys::INT_STAGELEVEL, 0),
                                          count);
}

void MainMenuScreen::OnEnable() {
    CarouselSelection* c = carousel.Get();
    if (c) {
        if (c->items.empty()) c->RebuildItems();
        // Stages up to the stored level; the first one even when the level
        // was never stored, so the menu always has a stage to play.
        const int32_t highest = HighestUnlockedItem();
        // Runs over all the cards, so it also hides those above the level: with highest at 2 and
        // five cards, 0 to 2 show and 3 and 4 do not.
        for (int32_t i = 0; i < c->NumItems(); ++i) c->ToggleItem(i, i <= highest);
        engine::Ref<CarouselSelection> ref(c);
        // Enabling again replaces a pending selection instead of adding a second one. The level is
        // read now, not when the delay ends.
        selectTimer_.Dispose();
        selectTimer_ = engine::Timers::Delay(kSelectDelay, [ref, highest] {
                           if (CarouselSelection* s = ref.Get()) s->SelectItem(highest);
                       }).AddTo(*this);
    }
    // From the menu the back button leaves the game, whatever a stage or a
    // screen behind it would do with it.
    if (engine::BackButton* back = engine::BackButton::Of(GetObject().GetWorld())) {
        // The earlier handler is dropped first, so the menu holds at most one.
        backButton_.Dispose();
        backButton_ = back->Add([] {
                              if (engine::Player* p = engine::Player::Current()) p->Quit();
                              return true;
                          }).AddTo(*this);
    }
}

// A disabled menu must neither change the selection late nor quit the game on the back button.
void MainMenuScreen::OnDisable() {
    selectTimer_.Dispose();
    backButton_.Dispose();
}

void MainMenuScreen::OnCarouselSelectionChange(int32_t sel) {
    if (stageDataList.empty()) return;
    // A card beyond the stage data falls back to the last stage: with three stages, index 4 gives
    // stage 2.
    const int32_t index = std::clamp<int32_t>(sel, 0, int32_t(stageDataList.size()) - 1);
    selectedStage = stageDataList[size_t(index)];
    // Published after selectedStage is set, so that listeners who look at the screen find the same
    // stage there.
    if (selectedStageVariable) selectedStageVariable->SetValue(selectedStage);
    UpdateSelectedStageInfo();
}

// Without a stage the name is blank. The number is the zero-based selection plus one, so index 0,
// or no carousel, reads "Stage 1".
void MainMenuScreen::UpdateSelectedStageInfo() {
    if (engine::Text* t = stageNameText.Get())
        t->SetText(selectedStage ? selectedStage->StageName() : std::string());
    if (engine::Text* t = stageNumberText.Get())
        t->SetText(rt::Format("Stage {0}", (carousel ? carousel->Selection() : 0) + 1));
}

void RegisterMainMenuTypes(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    using C = CarouselSelection;
    engine::RegisterComponent<C>("CarouselSelection", kModule)
        .Base<engine::Behaviour>()
        .Field("scrollRect", &C::scrollRect)
        .Field("scrollbar", &C::scrollbar)
        .Field("contentParent", &C::contentParent)
        .Field("selectionWindowWidth", &C::selectionWindowWidth)
        .Field("SelectionChanged", &C::SelectionChanged)
        .Field("items", &C::items)
        .Field("selection", &C::selection)
        .Method("SelectItem", &C::SelectItem);
    using M = MainMenuScreen;
    // The two methods are registered with the fields so that they can be reached by name; timers,
    // the subscription and the back-button handler are runtime state and stay out.
    engine::RegisterComponent<M>("MainMenuScreen", kModule)
        .Base<UIVisualElement>()
        .Field("selectedStageVariable", &M::selectedStageVariable)
        .Field("stageNameText", &M::stageNameText)
        .Field("stageNumberText", &M::stageNumberText)
        .Field("carousel", &M::carousel)
        .Field("stageDataList", &M::stageDataList)
        .Field("selectedStage", &M::selectedStage)
        .Method("OnCarouselSelectionChange", &M::OnCarouselSelectionChange)
        .Method("UpdateSelectedStageInfo", &M::UpdateSelectedStageInfo);
    engine::RegisterComponent<VoidVariableRaiser>("VoidVariableRaiser", kModule)
        .Base<engine::Behaviour>()
        .Field("variable", &VoidVariableRaiser::variable)
        .Method("Raise", &VoidVariableRaiser::Raise);
}
