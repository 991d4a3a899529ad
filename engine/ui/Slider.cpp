/*
 * Turns a pointer position into a value between two limits and shows that value by moving the
 * anchors of the fill and handle rectangles. A press or drag goes through UpdateDrag,
 * SetNormalizedValue and Set, where the value is clamped, stored, drawn and then announced. A
 * press on the handle changes nothing by itself: it records the grab point in offset_, which the
 * following drags subtract.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

// Index into a glm vector: 0 for x, 1 for y.
int Slider::Axis() const {
    return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft
               ? 0
               : 1;
}

bool Slider::Reversed() const {
    return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

float Slider::Clamp(float v) const {
    // The limits may be entered the wrong way round; std::clamp needs them in order.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN compares false with everything and would slip through the clamp, so it becomes the lower
    // limit.
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = Mathf::RoundHalfEven(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    float c = Clamp(v);
    // Compared after clamping, so dragging on past an end raises no more events. The visuals are
    // still refreshed, since the limits or direction may have changed.
    if (c == value) {
        UpdateVisuals();
        return;
    }
    // Stored and drawn before the event, so a handler reading the slider sees the new state.
    value = c;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value);
}

float Slider::NormalizedValue() const {
    // An empty range has no meaningful position and counts as the start.
    if (Mathf::Approximately(minValue, maxValue)) return 0;
    return Mathf::InverseLerp(minValue, maxValue, value);
}

void Slider::SetNormalizedValue(float v) {
    // With limits 0 and 200, 0.25 gives 50. Goes through SetValue, so it rounds and notifies like
    // any other change.
    SetValue(Mathf::LerpUnclamped(minValue, maxValue, Mathf::Clamp01(v)));
}

void Slider::UpdateVisuals() {
    int axis = Axis();
    float nv = NormalizedValue();
    if (RectTransform* fill = fillRect.Get()) {
        // Across the axis the anchors stay at 0 and 1. At 0.25 the fill spans 0 to 0.25 along it,
        // or 0.75 to 1 when reversed.
        glm::vec2 lo(0), hi(1);
        if (Reversed())
            lo[axis] = 1 - nv;
        else
            hi[axis] = nv;
        fill->SetAnchorMin(lo);
        fill->SetAnchorMax(hi);
    }
    if (RectTransform* handle = handleRect.Get()) {
        glm::vec2 lo(0), hi(1);
        // Equal anchors pin the handle to one point of its parent.
        lo[axis] = hi[axis] = Reversed() ? 1 - nv : nv;
        handle->SetAnchorMin(lo);
        handle->SetAnchorMax(hi);
    }
}

void Slider::UpdateDrag(const PointerEventData& ev) {
    RectTransform* container = nullptr;
    // The track is the handle's parent, or the fill's parent when there is no handle.
    if (RectTransform* h = handleRect.Get()) container = h->ParentRect();
    if (!container)
        if (RectTransform* f = fillRect.Get()) container = f->ParentRect();
    if (!container) return;
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*container, ev.position,
                                                                  ev.PressEventCamera(), local))
        return;
    Rect r = container->GetRect();
    int axis = Axis();
    float lo = r.Min()[axis], size = r.Size()[axis];
    if (size <= 0) return;
    // With a track from -100 that is 200 long, local 50 gives (50 + 100) / 200 = 0.75, or 0.25
    // when reversed.
    float t = Mathf::Clamp01((local[axis] - offset_[axis] - lo) / size);
    SetNormalizedValue(Reversed() ? 1 - t : t);
}

void Slider::OnPointerDown(PointerEventData& ev) {
    Selectable::OnPointerDown(ev);
    if (ev.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    // Clears the last grab, which would otherwise shift a press on the track.
    offset_ = glm::vec2(0);
    RectTransform* handle = handleRect.Get();
    if (handle && RectTransformUtility::RectangleContainsScreenPoint(*handle, ev.position,
                                                                     ev.PressEventCamera())) {
        // Grabbing the handle keeps it under the finger instead of jumping.
        glm::vec2 local;
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, ev.position,
                                                                     ev.PressEventCamera(), local))
            offset_ = local - handle->GetRect().Center();
    } else {
        UpdateDrag(ev);
    }
}

void Slider::OnDrag(PointerEventData& ev) {
    if (ev.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    UpdateDrag(ev);
}

void Slider::OnInitializePotentialDrag(PointerEventData& ev) {
    ev.useDragThreshold = false;
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // The value is a public field and may have been set without Set. This corrects it without
    // raising the event.
    value = Clamp(value);
    UpdateVisuals();
}

}  // namespace engine

namespace engine {

void RegisterSlider(rt::TypeRegistry& reg) {
    reg.Register<SliderDirection>("Engine.UI.Slider+Direction", "Engine.UI")
        .Values({{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});
    RegisterComponent<Slider>("Engine.UI.Slider", "Engine.UI")
        .Base<Selectable>()
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("direction", &Slider::direction)
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("value", &Slider::value)
        .Field("onValueChanged", &Slider::onValueChanged)
        .Method("SetValue", &Slider::SetValue);
}

}  // namespace engine
