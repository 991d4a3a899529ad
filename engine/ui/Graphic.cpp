/*
 * Gives UI elements their shared colour, geometry and hit testing, and walks a canvas for callers
 * that draw or test it. DrawColor and PixelCorners combine an element's own state with the draw
 * context, while Raycast hands the rectangle test to RectTransformUtility. ForEachGraphic starts a
 * Walker at the root, which passes group alpha and raycast blocking down by value and keeps the
 * masks in force on one shared stack.
 */
#include "engine/ui/Graphic.h"

#include <glm/vec4.hpp>

#include "engine/core/Transform.h"
#include "engine/render/ColorUtil.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

void Graphic::Awake() {
    if (!GetComponent<RectTransform>()) GetObject().AddComponent<RectTransform>();
}

RectTransform* Graphic::GetRectTransform() const {
    return GetComponent<RectTransform>();
}

Canvas* Graphic::GetCanvas() const {
    return GetComponentInParent<Canvas>(true);
}

engine::Color Graphic::DrawColor(const UiDrawContext& ctx) const {
    engine::Color c = Tint(color, tint_);
    c.a *= ctx.alpha;
    return c;
}

void Graphic::PixelCorners(const UiDrawContext& ctx, glm::vec2 out[4]) const {
    glm::vec3 world[4];
    if (auto* rt = GetRectTransform()) {
        rt->GetWorldCorners(world);
    } else {
        // Without a rectangle all four corners fall on one point, so the shape has no area.
        for (auto& w : world) w = GetTransform().Position();
    }
    for (int i = 0; i < 4; ++i) {
        glm::vec4 p = ctx.worldToPixels * glm::vec4(world[i], 1);
        out[i] = glm::vec2(p.x, p.y);
    }
}

bool Graphic::Raycast(glm::vec2 screenPoint, const Camera* eventCamera) const {
    auto* rt = GetRectTransform();
    return rt && RectTransformUtility::RectangleContainsScreenPoint(*rt, screenPoint, eventCamera);
}

namespace {

struct Walker {
    const std::function<void(const GraphicVisit&)>& visit;
    std::vector<RectTransform*> masks;
    int depth = 0;

    void Visit(engine::Object& o, float alpha, bool blocks) {
        // An inactive object ends its whole branch, whereas a disabled component is skipped alone.
        if (!o.ActiveInHierarchy()) return;
        for (auto* g : o.GetComponents<CanvasGroup>()) {
            if (!g->IsActiveAndEnabled()) continue;
            // With 0.5 from above and a group alpha of 0.8, the result is 0.4, or 0.8 when the
            // group ignores its parents.
            if (g->ignoreParentGroups) {
                alpha = g->alpha;
                blocks = g->blocksRaycasts;
            } else {
                alpha *= g->alpha;
                blocks = blocks && g->blocksRaycasts;
            }
        }
        bool masked = false;
        if (auto* m = o.GetComponent<RectMask2D>(); m && m->IsActiveAndEnabled()) {
            if (auto* rt = o.GetComponent<RectTransform>()) {
                // Pushed before the object's own graphics are visited, so they see this mask too.
                // Visitors receive a pointer to this live stack and must copy it to keep its
                // contents past the call.
                masks.push_back(rt);
                masked = true;
            }
        }
        for (auto* g : o.GetComponents<Graphic>()) {
            if (!g->IsActiveAndEnabled()) continue;
            GraphicVisit v{g, depth++, alpha, blocks, &masks};
            visit(v);
        }
        // Copy: a visitor may change the hierarchy.
        auto children = o.GetTransform().Children();
        for (Transform* child : children) Visit(child->GetObject(), alpha, blocks);
        // Siblings visited next must not see this mask.
        if (masked) masks.pop_back();
    }
};

}  // namespace

void ForEachGraphic(Canvas& root, const std::function<void(const GraphicVisit&)>& visit) {
    Walker w{visit, {}, 0};
    // Groups above the canvas object count too.
    float alpha = 1;
    bool blocks = true;
    if (auto* parent = root.GetObject().ParentObject()) {
        alpha = CanvasGroup::AlphaAt(*parent);
        blocks = CanvasGroup::BlocksRaycastsAt(*parent);
    }
    w.Visit(root.GetObject(), alpha, blocks);
}

}  // namespace engine

namespace engine {

void RegisterGraphic(rt::TypeRegistry& reg) {
    RegisterComponent<Graphic>("Engine.UI.Graphic", "Engine.UI")
        .Base<Behaviour>()
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget);
}

}  // namespace engine
