#pragma once
// A value between a minimum and a maximum, set by pressing or dragging along
// the slider; the fill rectangle grows to the value and the handle sits at it.

#include <glm/vec2.hpp>

#include "engine/assets/PersistentEvent.h"
#include "engine/ui/Selectable.h"

namespace engine {

class RectTransform;

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    float value = 0;
    PersistentEvent<float> onValueChanged;

    float Value() const { return value; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float NormalizedValue() const;
    void SetNormalizedValue(float v);

    // Places the fill and the handle for the current value.
    void UpdateVisuals();

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnEnable() override;

private:
    void Set(float v, bool notify);
    float Clamp(float v) const;
    int Axis() const;
    bool Reversed() const;
    void UpdateDrag(const PointerEventData& ev);
    glm::vec2 offset_{0, 0};
};

}  // namespace engine
