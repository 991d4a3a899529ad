#pragma once
// The main menu: a horizontal carousel of the unlocked stages that snaps to
// the stage nearest to where a drag ends, the selected stage's number and
// name, and a play button that starts it. The menu writes its selection into
// the selected-stage variable, which the game manager's level load plays.
// Main thread only.

#include <cstdint>
#include <vector>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventSystem.h"
#include "game/GameData.h"
#include "game/UI/Screens.h"
#include "toolkit/Variables/Variables.h"

namespace engine {
class RectTransform;
class ScrollRect;
class Scrollbar;
class Text;
}  // namespace engine

// Sits beside the scroll view on the object that takes the drags.
class CarouselSelection : public engine::Behaviour,
                          public engine::IBeginDragHandler,
                          public engine::IEndDragHandler {
public:
    void Awake() override;
    void OnDisable() override;

    int32_t NumItems() const { return int32_t(items.size()); }
    int32_t Selection() const { return selection; }
    // Raises SelectionChanged with the new index.
    void SetSelection(int32_t index);
    std::vector<engine::Ref<engine::Object>> Items() const { return items; }

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void SelectItem(int32_t index);
    // Eases the scrollbar from where it is to endValue over `duration` real
    // seconds, stopping a running ease where it stands.
    void TweenToValue(float endValue, float duration);
    void ToggleItem(int32_t index, bool state);
    // What loading does in place of the editor's check: no inertia, and the
    // items are the children of contentParent, in order.
    void RebuildItems();

    engine::Ref<engine::ScrollRect> scrollRect;
    engine::Ref<engine::Scrollbar> scrollbar;
    engine::Ref<engine::RectTransform> contentParent;
    float selectionWindowWidth = 200;
    engine::PersistentEvent<int32_t> SelectionChanged;
    std::vector<engine::Ref<engine::Object>> items;
    engine::Tween tweenRoutine;
    int32_t selection = 0;

    static constexpr float kTweenSeconds = 0.35f;
};

class MainMenuScreen : public UIVisualElement {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void OnCarouselSelectionChange(int32_t sel);
    void UpdateSelectedStageInfo();
    // The item the menu selects once it has been open for kSelectDelay.
    int32_t HighestUnlockedItem() const;

    StageDataVariable* selectedStageVariable = nullptr;
    engine::Ref<engine::Text> stageNameText;
    engine::Ref<engine::Text> stageNumberText;
    engine::Ref<CarouselSelection> carousel;
    std::vector<StageData*> stageDataList;
    StageData* selectedStage = nullptr;

    static constexpr double kSelectDelay = 0.5;

private:
    engine::Disposable selectTimer_;
    engine::Disposable backButton_;
    rt::Subscription selectionSub_;
};

// Raises a void variable when data calls Raise (a button's click): how the
// menu's play button asks the game manager for the level load.
class VoidVariableRaiser : public engine::Behaviour {
public:
    void Raise() { Gearkit::Variables::RaiseIfSet(variable); }
    Gearkit::Variables::VoidVariable* variable = nullptr;
};
