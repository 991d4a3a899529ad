/*
 * Computes each rectangle from its parent's and keeps the anchored position and the Transform's
 * local position in agreement. GetRect climbs through the parents for sizes, and ReferencePoint
 * turns the anchors into a point in the parent's space. ApplyLayout writes the resulting position
 * and records it, so Adopt can later tell when the Transform was moved by other code. Setters call
 * Adopt before changing a value and lay out afterwards, an order that keeps such a move from being
 * lost.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

RectTransform* RectTransform::ParentRect() const {
    Transform* p = GetTransform().Parent();
    return p ? p->GetComponent<RectTransform>() : nullptr;
}

glm::vec2 RectTransform::ParentSize(Rect* parentRect) const {
    if (RectTransform* p = ParentRect()) {
        Rect r = p->GetRect();
        if (parentRect) *parentRect = r;
        return r.Size();
    }
    if (parentRect) *parentRect = Rect();
    return glm::vec2(0);
}

Rect RectTransform::GetRect() const {
    glm::vec2 size;
    if (ParentRect()) {
        // In a parent 200 wide, anchors at 0.25 and 0.75 span 100, so a size delta of 10 gives a
        // width of 110.
        size = ParentSize(nullptr) * (anchorMax - anchorMin) + sizeDelta;
    } else {
        size = hasRootSize_ ? rootSize_ : sizeDelta;
    }
    // Puts the pivot at the origin: width 100 with pivot 0.5 runs from -50 to 50.
    return Rect(-pivot.x * size.x, -pivot.y * size.y, size.x, size.y);
}

glm::vec2 RectTransform::ReferencePoint() const {
    Rect pr;
    ParentSize(&pr);
    glm::vec2 lo = pr.Min() + anchorMin * pr.Size();
    glm::vec2 hi = pr.Min() + anchorMax * pr.Size();
    // For a parent spanning -100 to 100 and anchors at 0.25 and 0.75, the anchors lie at -50 and
    // 50. Pivot 0.5 gives 0, and pivot 0 gives -50.
    return lo + (hi - lo) * pivot;
}

void RectTransform::Adopt() const {
    // Before the first layout there is no written position to compare with, and adopting would
    // overwrite the anchored position with the Transform's.
    if (!written_ || !ParentRect()) return;
    glm::vec3 local = GetTransform().LocalPosition();
    if (local.x == lastWritten_.x && local.y == lastWritten_.y) return;
    // Someone moved the Transform itself: that is the new anchored position.
    auto* self = const_cast<RectTransform*>(this);
    // Uses the current anchors and pivot, which is why setters must adopt before changing them.
    self->anchoredPosition = glm::vec2(local.x, local.y) - ReferencePoint();
    lastWritten_ = local;
}

void RectTransform::ApplyLayout() {
    Adopt();
    if (!ParentRect()) return;
    glm::vec2 p = ReferencePoint() + anchoredPosition;
    Transform& t = GetTransform();
    glm::vec3 local = t.LocalPosition();
    // Depth is not part of the layout, so the Transform's z is kept.
    if (local.x != p.x || local.y != p.y) t.SetLocalPosition(glm::vec3(p.x, p.y, local.z));
    // Read back from the Transform, so the exact comparison in Adopt sees what it really holds.
    lastWritten_ = t.LocalPosition();
    written_ = true;
}

void RectTransform::ApplyLayoutRecursive() {
    ApplyLayout();
    // A child without a RectTransform ends the descent on its branch.
    for (Transform* child : GetTransform().Children())
        if (auto* rt = child->GetComponent<RectTransform>()) rt->ApplyLayoutRecursive();
}

void RectTransform::Awake() {
    ApplyLayout();
}

glm::vec2 RectTransform::AnchoredPosition() const {
    Adopt();
    return anchoredPosition;
}

void RectTransform::SetAnchoredPosition(glm::vec2 v) {
    Adopt();
    anchoredPosition = v;
    // Moving changes no size, so the children's local positions still hold and need no new layout.
    ApplyLayout();
}

void RectTransform::SetAnchorMin(glm::vec2 v) {
    Adopt();
    anchorMin = v;
    ApplyLayoutRecursive();
}

void RectTransform::SetAnchorMax(glm::vec2 v) {
    Adopt();
    anchorMax = v;
    ApplyLayoutRecursive();
}

void RectTransform::SetSizeDelta(glm::vec2 v) {
    Adopt();
    sizeDelta = v;
    ApplyLayoutRecursive();
}

void RectTransform::SetPivot(glm::vec2 v) {
    Adopt();
    pivot = v;
    ApplyLayoutRecursive();
}

glm::vec2 RectTransform::OffsetMin() const {
    return AnchoredPosition() - sizeDelta * pivot;
}

glm::vec2 RectTransform::OffsetMax() const {
    return AnchoredPosition() + sizeDelta * (glm::vec2(1) - pivot);
}

void RectTransform::SetOffsetMin(glm::vec2 v) {
    // OffsetMin also adopts any direct move before the fields change. From position 0, size delta
    // 100 and pivot 0.5, setting -70 gives an offset of -20, size delta 120 and position -10. The
    // upper offset stays at 50.
    glm::vec2 offset = v - OffsetMin();
    sizeDelta -= offset;
    anchoredPosition += offset * (glm::vec2(1) - pivot);
    ApplyLayoutRecursive();
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
    glm::vec2 offset = v - OffsetMax();
    sizeDelta += offset;
    // The mirror of SetOffsetMin: shifting by the pivot's share keeps the lower left offset fixed.
    anchoredPosition += offset * pivot;
    ApplyLayoutRecursive();
}

void RectTransform::GetWorldCorners(glm::vec3 corners[4]) const {
    Adopt();
    Rect r = GetRect();
    const Transform& t = GetTransform();
    corners[0] = t.TransformPoint({r.XMin(), r.YMin(), 0});
    corners[1] = t.TransformPoint({r.XMin(), r.YMax(), 0});
    corners[2] = t.TransformPoint({r.XMax(), r.YMax(), 0});
    corners[3] = t.TransformPoint({r.XMax(), r.YMin(), 0});
}

Rect RectTransform::WorldRect() const {
    glm::vec3 c[4];
    GetWorldCorners(c);
    // Starts from a real corner, and checks all four because rotation can make any of them the
    // extreme.
    glm::vec2 lo(c[0]), hi(c[0]);
    for (auto& p : c) {
        lo = glm::min(lo, glm::vec2(p));
        hi = glm::max(hi, glm::vec2(p));
    }
    return Rect::MinMax(lo, hi);
}

engine::Object& CreateUiObject(std::string name, Transform* parent) {
    World* w = parent ? &parent->GetObject().GetWorld() : World::Current();
    Scene* scene = parent ? parent->GetObject().GetScene() : nullptr;
    engine::Object& o = w ? w->CreateObject(std::move(name), scene) : CreateObject(std::move(name));
    // The parent is set before the component is added, so its Awake can lay out against the
    // parent's rectangle.
    if (parent) o.GetTransform().SetParent(parent, false);
    o.AddComponent<RectTransform>();
    return o;
}

}  // namespace engine

namespace engine {

void RegisterRectTransform(rt::TypeRegistry& reg) {
    RegisterComponent<RectTransform>("Engine.RectTransform", "Engine")
        .Base<Component>()
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("pivot", &RectTransform::pivot);
}

}  // namespace engine
