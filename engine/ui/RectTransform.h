#pragma once
// The layout rectangle of a UI element, placed inside its parent's rectangle
// by anchors (normalised points of the parent), a pivot (normalised point of
// its own rectangle), an anchored position (of the pivot, from the anchors'
// reference point) and a size delta (size beyond the anchors' span). It lives
// beside the object's Transform and writes the Transform's local position;
// a local position set on the Transform directly is taken back into the
// anchored position.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Math.h"  // glm value types for the registry
#include "engine/core/Object.h"
#include "engine/render/Rect.h"

namespace engine {

class RectTransform : public Component {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0, 0};
    glm::vec2 sizeDelta{100, 100};
    glm::vec2 pivot{0.5f, 0.5f};

    glm::vec2 AnchorMin() const { return anchorMin; }
    void SetAnchorMin(glm::vec2 v);
    glm::vec2 AnchorMax() const { return anchorMax; }
    void SetAnchorMax(glm::vec2 v);
    glm::vec2 AnchoredPosition() const;
    void SetAnchoredPosition(glm::vec2 v);
    glm::vec2 SizeDelta() const { return sizeDelta; }
    void SetSizeDelta(glm::vec2 v);
    glm::vec2 Pivot() const { return pivot; }
    void SetPivot(glm::vec2 v);
    // Corners relative to the anchors (lower left and upper right).
    glm::vec2 OffsetMin() const;
    void SetOffsetMin(glm::vec2 v);
    glm::vec2 OffsetMax() const;
    void SetOffsetMax(glm::vec2 v);

    // The rectangle in its own local space (the pivot at the origin).
    Rect GetRect() const;
    glm::vec2 Size() const { return GetRect().Size(); }
    // Lower left, upper left, upper right, lower right in world space.
    void GetWorldCorners(glm::vec3 corners[4]) const;
    // The world-space bounds of the corners.
    Rect WorldRect() const;

    // The parent's rectangle (null parent: a root sized by its canvas).
    RectTransform* ParentRect() const;
    // Writes the Transform's local position from the anchoring (after taking
    // back a position set on the Transform directly).
    void ApplyLayout();
    // Lays out this element and everything below it, parents first.
    void ApplyLayoutRecursive();

    // A root's rectangle is set by its canvas: no parent to anchor in.
    void SetRootRect(glm::vec2 size) {
        rootSize_ = size;
        hasRootSize_ = true;
    }

    void Awake() override;

private:
    glm::vec2 ParentSize(Rect* parentRect) const;
    glm::vec2 ReferencePoint() const;  // in the parent's local space
    void Adopt() const;

    mutable glm::vec3 lastWritten_{0, 0, 0};
    mutable bool written_ = false;
    glm::vec2 rootSize_{0, 0};
    bool hasRootSize_ = false;
};

// Creates an object with a RectTransform under a parent (null: a root).
engine::Object& CreateUiObject(std::string name, Transform* parent = nullptr);

}  // namespace engine
