/*
 * Places a handle on its parent track through anchors, and turns presses and drags back into a
 * value. Pointer events lead to DragTo, which calls SetValue; Set then limits the value, moves the
 * handle and notifies listeners if it changed. OnBeginDrag has to come before OnDrag, since it
 * records where the handle was grabbed.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Math.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

int Scrollbar::Axis() const {
    return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft
               ? 0
               : 1;
}

bool Scrollbar::Reversed() const {
    return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

void Scrollbar::Set(float v, bool notify) {
    if (std::isnan(v)) v = 0;
    v = Mathf::Clamp01(v);
    // With 5 steps, 0.3 becomes round(1.2) / 4 = 0.25. The comparison comes after this, so a drag
    // within one step sends no event.
    if (numberOfSteps > 1)
        v = Mathf::RoundHalfEven(v * (numberOfSteps - 1)) / float(numberOfSteps - 1);
    bool changed = v != value;
    value = v;
    UpdateVisuals();
    if (changed && notify) onValueChanged.Invoke(value);
}

void Scrollbar::SetSize(float s) {
    size = Mathf::Clamp01(std::isnan(s) ? 0 : s);
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    RectTransform* handle = handleRect.Get();
    if (!handle) return;
    int axis = Axis();
    // value runs over the part of the track the handle leaves free: 0.5 with size 0.2 gives a
    // movement of 0.4 and anchors 0.4..0.6, and 1 gives 0.8..1. Reversed directions mirror this,
    // so 0 gives 0.8..1.
    float movement = Mathf::Clamp01(value) * (1 - size);
    glm::vec2 lo(0), hi(1);
    if (Reversed()) {
        lo[axis] = 1 - movement - size;
        hi[axis] = 1 - movement;
    } else {
        lo[axis] = movement;
        hi[axis] = movement + size;
    }
    handle->SetAnchorMin(lo);
    handle->SetAnchorMax(hi);
}

void Scrollbar::DragTo(const PointerEventData& ev) {
    RectTransform* handle = handleRect.Get();
    RectTransform* track = handle ? handle->ParentRect() : nullptr;
    if (!track) return;
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*track, ev.position,
                                                                  ev.PressEventCamera(), local))
        return;
    int axis = Axis();
    Rect r = track->GetRect();
    float handleSpan = r.Size()[axis] * size;
    float remaining = r.Size()[axis] - handleSpan;
    // A handle that fills the track has nowhere to go, and the division below would be by zero.
    if (remaining <= 0) return;
    // Where the handle's lower edge goes for the pointer to hold it at the offset.
    float corner = local[axis] - offset_[axis] - r.Min()[axis] - handleSpan * 0.5f;
    // On a track of 200 with size 0.2 the handle spans 40 and 160 remain; a pointer 100 along it
    // with no offset gives corner 80 and v 0.5. Values outside 0..1 are clamped in Set.
    float v = corner / remaining;
    SetValue(Reversed() ? 1 - v : v);
}

void Scrollbar::OnPointerDown(PointerEventData& ev) {
    Selectable::OnPointerDown(ev);
    if (ev.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    RectTransform* handle = handleRect.Get();
    if (handle && !RectTransformUtility::RectangleContainsScreenPoint(*handle, ev.position,
                                                                      ev.PressEventCamera())) {
        // A press on the track brings the handle's centre under the pointer.
        offset_ = glm::vec2(0);
        DragTo(ev);
    }
}

void Scrollbar::OnBeginDrag(PointerEventData& ev) {
    if (ev.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    offset_ = glm::vec2(0);
    RectTransform* handle = handleRect.Get();
    glm::vec2 local;
    // Measured at the press position, not the current one, so the point first grabbed stays under
    // the pointer. Otherwise the offset stays zero, which holds the handle by its centre.
    if (handle &&
        RectTransformUtility::RectangleContainsScreenPoint(*handle, ev.pressPosition,
                                                           ev.PressEventCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, ev.pressPosition,
                                                                 ev.PressEventCamera(), local))
        offset_ = local - handle->GetRect().Center();
}

void Scrollbar::OnDrag(PointerEventData& ev) {
    if (ev.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    DragTo(ev);
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& ev) {
    // Opts out of the drag threshold, so that small moves of the handle count too.
    ev.useDragThreshold = false;
}

void Scrollbar::OnEnable() {
    Selectable::OnEnable();
    // value and size may have been set through their fields, which does not move the handle.
    UpdateVisuals();
}

}  // namespace engine

namespace engine {

void RegisterScrollbar(rt::TypeRegistry& reg) {
    RegisterComponent<Scrollbar>("Engine.UI.Scrollbar", "Engine.UI")
        .Base<Selectable>()
        .Field("handleRect", &Scrollbar::handleRect)
        .Field("direction", &Scrollbar::direction)
        .Field("value", &Scrollbar::value)
        .Field("size", &Scrollbar::size)
        .Field("numberOfSteps", &Scrollbar::numberOfSteps)
        .Field("onValueChanged", &Scrollbar::onValueChanged)
        .Method("SetValue", &Scrollbar::SetValue);
}

}  // namespace engine
