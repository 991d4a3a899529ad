#pragma once
// A scroll view: dragging moves the content inside the viewport. Elastic
// movement lets the content be pulled past its ends and springs it back,
// clamped movement stops it at them; with inertia it glides on after release.
// Scrollbars follow the position and move it.

#include <glm/vec2.hpp>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Math.h"  // glm value types for the registry
#include "engine/render/Rect.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class RectTransform;
class Scrollbar;

class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // none: this object's rectangle
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    Ref<Scrollbar> horizontalScrollbar;
    Ref<Scrollbar> verticalScrollbar;
    PersistentEvent<glm::vec2> onValueChanged;

    glm::vec2 Velocity() const { return velocity_; }
    void SetVelocity(glm::vec2 v) { velocity_ = v; }
    bool IsDragging() const { return dragging_; }

    // 0 shows the content's left (bottom) end, 1 its right (top) end.
    glm::vec2 NormalizedPosition() const;
    float VerticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    RectTransform* ViewRect() const;
    // The viewport's and the content's rectangles in the viewport's space.
    void Bounds(Rect& view, Rect& contentBounds) const;
    glm::vec2 CalculateOffset(glm::vec2 delta) const;
    void SetContentAnchoredPosition(glm::vec2 position);
    void SetNormalized(float v, int axis);
    float Normalized(int axis) const;
    void UpdateScrollbars(glm::vec2 offset);
    void Listen();

    glm::vec2 pointerStartLocalCursor_{0, 0};
    glm::vec2 contentStartPosition_{0, 0};
    glm::vec2 velocity_{0, 0};
    glm::vec2 prevPosition_{0, 0};
    bool dragging_ = false;
    bool updatingScrollbars_ = false;
    void Unlisten();
    rt::Subscription hSub_, vSub_;
    Ref<Scrollbar> hListened_, vListened_;
};

}  // namespace engine
