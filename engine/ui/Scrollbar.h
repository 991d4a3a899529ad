#pragma once
// A handle that slides along a track: its value (0..1) is the handle's
// position, its size (0..1) the part of the track the handle covers.

#include <glm/vec2.hpp>

#include "engine/assets/PersistentEvent.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"

namespace engine {

class RectTransform;

class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
public:
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;
    float value = 0;
    float size = 0.2f;
    int numberOfSteps = 0;  // 0 or 1: continuous
    PersistentEvent<float> onValueChanged;

    float Value() const { return value; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float Size() const { return size; }
    void SetSize(float s);

    void UpdateVisuals();

    void OnPointerDown(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnEnable() override;

private:
    void Set(float v, bool notify);
    int Axis() const;
    bool Reversed() const;
    // Moves the handle so that the pointer (less the grab offset) holds it.
    void DragTo(const PointerEventData& ev);
    glm::vec2 offset_{0, 0};
};

}  // namespace engine
