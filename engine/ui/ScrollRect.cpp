/*
 * Scrolls a content rectangle behind a view rectangle by rewriting its anchored position. Drag
 * handlers place the content from the pointer; LateUpdate springs, glides or clamps it when no
 * drag is on, learns a velocity while one is, and updates scrollbars and listeners. Both rest on
 * Bounds, which measures the two rectangles, and CalculateOffset, which gives the shift back into
 * range. Scrollbar events go the other way, through SetNormalized.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>
#include <glm/common.hpp>

#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/RegisterTypes.h"
#include "engine/ui/Scrollbar.h"

namespace engine {

namespace {
// How far content pulled past an end actually moves: less the further it goes.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    // The result grows ever more slowly and stays below viewSize: in a view of 100, a pull of 100
    // gives (1 - 1 / 1.55) * 100, about 35.5, and a pull of 200 about 52.4.
    return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize *
           Mathf::Sign(overStretching);
}
}  // namespace

RectTransform* ScrollRect::ViewRect() const {
    if (RectTransform* v = viewport.Get()) return v;
    return GetComponent<RectTransform>();
}

// Goes through world corners, so scale and rotation between the two are included. Without a view
// both results are empty; without content only view is filled.
void ScrollRect::Bounds(Rect& view, Rect& contentBounds) const {
    view = Rect();
    contentBounds = Rect();
    RectTransform* vr = ViewRect();
    RectTransform* c = content.Get();
    if (!vr) return;
    view = vr->GetRect();
    if (!c) return;
    glm::vec3 corners[4];
    c->GetWorldCorners(corners);
    glm::vec2 lo(INFINITY), hi(-INFINITY);
    for (auto& w : corners) {
        glm::vec3 l = vr->GetTransform().InverseTransformPoint(w);
        lo = glm::min(lo, glm::vec2(l));
        hi = glm::max(hi, glm::vec2(l));
    }
    glm::vec2 size = hi - lo, center = (lo + hi) * 0.5f;
    // Content smaller than the view is treated as view-sized around its pivot.
    glm::vec2 excess = view.Size() - size;
    for (int axis = 0; axis < 2; ++axis)
        if (excess[axis] > 0) {
            // Puts the added space on the side away from the pivot. For a view 100 wide and
            // content at 0..60 with pivot 0, the excess is 40 and the centre moves from 30 to 50,
            // giving 0..100: the left edge stays. With pivot 1 the right edge would.
            center[axis] -= excess[axis] * (c->pivot[axis] - 0.5f);
            size[axis] = view.Size()[axis];
        }
    contentBounds = Rect::MinMax(center - size * 0.5f, center + size * 0.5f);
}

// Returns what to add to a move of delta so that no gap opens at an end. With a view of 0..100 and
// content of 0..300, a delta of 20 puts the left edge at 20 and yields -20. Bounds makes content
// at least view-sized, so at most one end per axis can be off.
glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
    glm::vec2 offset(0);
    if (movementType == MovementType::Unrestricted) return offset;
    Rect view, cb;
    Bounds(view, cb);
    glm::vec2 lo = cb.Min() + delta, hi = cb.Max() + delta;
    if (horizontal) {
        float maxOffset = view.XMax() - hi.x, minOffset = view.XMin() - lo.x;
        if (minOffset < -0.001f)
            offset.x = minOffset;
        else if (maxOffset > 0.001f)
            offset.x = maxOffset;
    }
    if (vertical) {
        float maxOffset = view.YMax() - hi.y, minOffset = view.YMin() - lo.y;
        if (maxOffset > 0.001f)
            offset.y = maxOffset;
        else if (minOffset < -0.001f)
            offset.y = minOffset;
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(glm::vec2 p) {
    RectTransform* c = content.Get();
    if (!c) return;
    glm::vec2 cur = c->AnchoredPosition();
    if (!horizontal) p.x = cur.x;
    if (!vertical) p.y = cur.y;
    if (p != cur) c->SetAnchoredPosition(p);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& ev) {
    if (ev.button != InputButton::Left) return;
    // A press stops a glide at once, even if no drag follows.
    velocity_ = glm::vec2(0);
}

void ScrollRect::OnBeginDrag(PointerEventData& ev) {
    if (ev.button != InputButton::Left || !IsActiveAndEnabled()) return;
    RectTransform* vr = ViewRect();
    RectTransform* c = content.Get();
    if (!vr || !c) return;
    // OnDrag measures from this pair of start values, not from the previous event, so rounding
    // does not build up.
    pointerStartLocalCursor_ = glm::vec2(0);
    RectTransformUtility::ScreenPointToLocalPointInRectangle(
        *vr, ev.position, ev.PressEventCamera(), pointerStartLocalCursor_);
    contentStartPosition_ = c->AnchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& ev) {
    if (!dragging_ || ev.button != InputButton::Left || !IsActiveAndEnabled()) return;
    RectTransform* vr = ViewRect();
    RectTransform* c = content.Get();
    if (!vr || !c) return;
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*vr, ev.position,
                                                                  ev.PressEventCamera(), local))
        return;
    glm::vec2 position = contentStartPosition_ + (local - pointerStartLocalCursor_);
    glm::vec2 offset = CalculateOffset(position - c->AnchoredPosition());
    position += offset;
    // position now sits at the end it was pulled past. Elastic gives back a damped part of the
    // pull: an offset of -100 in a view of 100 leaves it about 35.5 beyond the end.
    if (movementType == MovementType::Elastic) {
        Rect view, cb;
        Bounds(view, cb);
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& ev) {
    if (ev.button != InputButton::Left) return;
    // velocity_ is left as it is, so LateUpdate can carry the glide on from it.
    dragging_ = false;
}

void ScrollRect::OnEnable() {
    Listen();
    // Without this, the first LateUpdate could take the content's starting position for a move and
    // notify listeners.
    if (RectTransform* c = content.Get()) prevPosition_ = c->AnchoredPosition();
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = glm::vec2(0);
    Unlisten();
}

void ScrollRect::OnDestroy() {
    // The listeners capture this, so they must be gone before the object is. After OnDisable the
    // references are already null and nothing is removed twice.
    Unlisten();
}

void ScrollRect::Unlisten() {
    if (Scrollbar* h = hListened_.Get()) h->onValueChanged.RemoveListener(hSub_);
    if (Scrollbar* v = vListened_.Get()) v->onValueChanged.RemoveListener(vSub_);
    hListened_ = nullptr;
    vListened_ = nullptr;
    hSub_ = vSub_ = {};
}

void ScrollRect::Listen() {
    // The scrollbars may be swapped at run time: follow the current ones.
    if (horizontalScrollbar != hListened_) {
        if (Scrollbar* old = hListened_.Get()) old->onValueChanged.RemoveListener(hSub_);
        hSub_ = {};
        if (Scrollbar* h = horizontalScrollbar.Get())
            hSub_ = h->onValueChanged.AddListener([this](float v) {
                // A notification raised while UpdateScrollbars is writing is an echo of the
                // content's own position, not a request to scroll.
                if (!updatingScrollbars_) SetNormalized(v, 0);
            });
        hListened_ = horizontalScrollbar;
    }
    if (verticalScrollbar != vListened_) {
        if (Scrollbar* old = vListened_.Get()) old->onValueChanged.RemoveListener(vSub_);
        vSub_ = {};
        if (Scrollbar* v = verticalScrollbar.Get())
            vSub_ = v->onValueChanged.AddListener([this](float x) {
                if (!updatingScrollbars_) SetNormalized(x, 1);
            });
        vListened_ = verticalScrollbar;
    }
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.Get();
    if (!c) return;
    Listen();
    float dt = Time::UnscaledDeltaTime();
    glm::vec2 offset = CalculateOffset(glm::vec2(0));
    if (dt > 0 && !dragging_ && (offset != glm::vec2(0) || velocity_ != glm::vec2(0))) {
        glm::vec2 position = c->AnchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                float speed = velocity_[axis];
                // The spring starts from the current glide speed and SmoothDamp writes the new
                // speed back, so passing from glide to spring causes no jolt.
                position[axis] = Mathf::SmoothDamp(position[axis], position[axis] + offset[axis],
                                                   speed, elasticity, Mathf::Infinity, dt);
                if (std::abs(speed) < 1) speed = 0;
                velocity_[axis] = speed;
            } else if (inertia) {
                // Raising the rate to the power dt makes the decay independent of frame length: at
                // 0.135, a speed of 1000 falls to 135 after one second, in one step or in many.
                velocity_[axis] *= std::pow(decelerationRate, dt);
                if (std::abs(velocity_[axis]) < 1) velocity_[axis] = 0;
                position[axis] += velocity_[axis] * dt;
            } else {
                velocity_[axis] = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            // offset was measured before this frame's glide, so the clamp needs a fresh one for
            // the new position.
            offset = CalculateOffset(position - c->AnchoredPosition());
            position += offset;
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && dt > 0) {
        // Uses how far the content really moved since the last frame, so rubber-band resistance is
        // included. The blend smooths it: a frame of 0.02 s takes 0.2 of the new value, one of 0.1
        // s or more takes it whole.
        glm::vec2 newVelocity = (c->AnchoredPosition() - prevPosition_) / dt;
        velocity_ = glm::mix(velocity_, newVelocity, std::min(dt * 10, 1.f));
    }
    glm::vec2 now = c->AnchoredPosition();
    if (now != prevPosition_) {
        // The earlier offset is out of date once the content has moved. prevPosition_ then takes
        // the position read before the listeners ran, so a move made by a listener is noticed next
        // frame.
        UpdateScrollbars(CalculateOffset(glm::vec2(0)));
        onValueChanged.Invoke(NormalizedPosition());
        prevPosition_ = now;
    } else {
        UpdateScrollbars(offset);
    }
}

void ScrollRect::UpdateScrollbars(glm::vec2 offset) {
    Rect view, cb;
    Bounds(view, cb);
    updatingScrollbars_ = true;
    if (Scrollbar* h = horizontalScrollbar.Get()) {
        // The handle covers the visible share of the content and shrinks on overshoot: view 100
        // and content 400 give 0.25, or 0.2 when pulled 20 past an end.
        h->SetSize(cb.width > 0 ? Mathf::Clamp01((view.width - std::abs(offset.x)) / cb.width) : 1);
        h->SetValueWithoutNotify(Normalized(0));
    }
    if (Scrollbar* v = verticalScrollbar.Get()) {
        v->SetSize(cb.height > 0 ? Mathf::Clamp01((view.height - std::abs(offset.y)) / cb.height)
                                 : 1);
        v->SetValueWithoutNotify(Normalized(1));
    }
    updatingScrollbars_ = false;
}

float ScrollRect::Normalized(int axis) const {
    Rect view, cb;
    Bounds(view, cb);
    float cs = cb.Size()[axis], vs = view.Size()[axis];
    if (cs <= vs || Mathf::Approximately(cs, vs))
        return view.Min()[axis] > cb.Min()[axis] ? 1.f : 0.f;
    // The share of the hidden length that lies before the view: view 0..100 and content -50..250
    // give 50 / 200 = 0.25. Overshoot gives values outside 0..1, which are not clamped here.
    return (view.Min()[axis] - cb.Min()[axis]) / (cs - vs);
}

void ScrollRect::SetNormalized(float v, int axis) {
    RectTransform* c = content.Get();
    if (!c || std::isnan(v)) return;
    Rect view, cb;
    Bounds(view, cb);
    float hidden = cb.Size()[axis] - view.Size()[axis];
    // The inverse of Normalized: v of 0.25 with 200 hidden puts the content's lower edge 50 before
    // the view's. A real move also ends any glide on that axis.
    float targetMin = view.Min()[axis] - v * hidden;
    glm::vec2 p = c->AnchoredPosition();
    float next = p[axis] + targetMin - cb.Min()[axis];
    if (std::abs(next - p[axis]) > 0.01f) {
        p[axis] = next;
        c->SetAnchoredPosition(p);
        velocity_[axis] = 0;
    }
}

glm::vec2 ScrollRect::NormalizedPosition() const {
    return {Normalized(0), Normalized(1)};
}
float ScrollRect::VerticalNormalizedPosition() const {
    return Normalized(1);
}
void ScrollRect::SetVerticalNormalizedPosition(float v) {
    SetNormalized(v, 1);
}

}  // namespace engine

namespace engine {

void RegisterScrollRect(rt::TypeRegistry& reg) {
    reg.Register<ScrollRect::MovementType>("Engine.UI.ScrollRect+MovementType", "Engine.UI")
        .Values({{"Unrestricted", 0}, {"Elastic", 1}, {"Clamped", 2}});
    RegisterComponent<ScrollRect>("Engine.UI.ScrollRect", "Engine.UI")
        .Base<Behaviour>()
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
        .Field("verticalScrollbar", &ScrollRect::verticalScrollbar)
        .Field("onValueChanged", &ScrollRect::onValueChanged);
}

}  // namespace engine
