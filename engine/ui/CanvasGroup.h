#pragma once
// Settings shared by a UI subtree: its opacity, whether its controls take
// input, and whether its graphics can be hit at all. Groups multiply down
// the hierarchy unless one ignores its parents.

#include "engine/core/Object.h"

namespace engine {

class CanvasGroup : public Behaviour {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    float Alpha() const { return alpha; }
    void SetAlpha(float a) { alpha = a < 0 ? 0 : (a > 1 ? 1 : a); }
    bool Interactable() const { return interactable; }
    void SetInteractable(bool v) { interactable = v; }

    // What the groups above and on an object allow (disabled groups count for nothing).
    static float AlphaAt(const engine::Object& object);
    static bool InteractableAt(const engine::Object& object);
    static bool BlocksRaycastsAt(const engine::Object& object);
};

// Clips the drawing and the hit-testing of everything under it to its rectangle.
class RectMask2D : public Behaviour {};

}  // namespace engine
