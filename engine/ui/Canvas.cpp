/*
 * Sizes root canvases to the screen and lays out the elements under them. Canvases enter a
 * per-world list on attach and leave it on detach; RootCanvases filters and sorts that list, and
 * ForceUpdateCanvases runs UpdateLayout on the result. Nested canvases take their event camera
 * from the outermost one and are laid out through it, not on their own.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

void Canvas::OnAttach(World& world) {
    world.Context<ComponentList<Canvas>>().Add(this);
}

void Canvas::OnDetach(World& world) {
    world.Context<ComponentList<Canvas>>().Remove(this);
}

void Canvas::Awake() {
    // Layout needs a rectangle, so a canvas created without one gets it here.
    if (!GetComponent<RectTransform>()) GetObject().AddComponent<RectTransform>();
}

float Canvas::ScaleFactor() const {
    // UpdateLayout divides by this factor, so zero or a negative setting falls back to 1.
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    // Blend in log space so that halving and doubling weigh the same.
    float logW = std::log2(float(Screen::Width()) / referenceResolution.x);
    // With a 1600x600 screen, an 800x600 reference and a match of 0.5, logW is 1 and logH is 0, so
    // the factor is 2^0.5, about 1.41. A match of 0 would give 2, and a match of 1 would give 1.
    float logH = std::log2(float(Screen::Height()) / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    return std::pow(2.f, logW + (logH - logW) * m);
}

Canvas* Canvas::RootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    // The walk goes on past the first canvas found, so the last one assigned is the outermost.
    for (const engine::Object* o = GetObject().ParentObject(); o; o = o->ParentObject())
        if (auto* c = o->GetComponent<Canvas>()) root = c;
    return root;
}

Camera* Canvas::EventCamera() const {
    const Canvas* root = RootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
    if (Camera* c = root->worldCamera.Get()) return c;
    return Camera::Main();
}

RectTransform* Canvas::GetRectTransform() const {
    return GetComponent<RectTransform>();
}

void Canvas::UpdateLayout() {
    // A nested canvas returns here, because the recursive layout of its root covers its subtree.
    if (!IsRootCanvas()) return;
    RectTransform* rt = GetRectTransform();
    if (!rt) rt = GetObject().AddComponent<RectTransform>();
    if (!rt) return;
    if (renderMode == RenderMode::ScreenSpaceOverlay) {
        float k = ScaleFactor();
        glm::vec2 screen{float(Screen::Width()), float(Screen::Height())};
        // The size is in canvas units: a 1600x1200 screen with a factor of 2 gives 800x600, and
        // the scale of 2 set below stretches that back to the full screen.
        glm::vec2 size = screen / k;
        rt->anchorMin = rt->anchorMax = glm::vec2(0);
        rt->pivot = glm::vec2(0.5f);
        rt->sizeDelta = size;
        rt->SetRootRect(size);
        Transform& t = GetTransform();
        // The pivot is the middle of the rectangle, so the canvas sits at the screen centre.
        glm::vec3 pos(screen * 0.5f, 0);
        // Each transform value is written only when it differs, so an unchanged screen leaves the
        // transform alone.
        if (t.Position() != pos) t.SetPosition(pos);
        if (t.Rotation() != glm::quat(1, 0, 0, 0)) t.SetRotation(glm::quat(1, 0, 0, 0));
        glm::vec3 scale(k, k, 1);
        if (t.LocalScale() != scale) t.SetLocalScale(scale);
    }
    rt->ApplyLayoutRecursive();
}

std::vector<Canvas*> Canvas::RootCanvases(const World& world) {
    std::vector<Canvas*> out;
    if (auto* list = world.FindContext<ComponentList<Canvas>>())
        for (auto* c : list->items)
            if (c->IsEffectivelyEnabled() && !c->IsDestroyed() && c->IsRootCanvas())
                out.push_back(c);
    // Stable, so canvases of the same kind and sorting order keep their order in the world's list.
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        bool aw = a->renderMode == RenderMode::WorldSpace,
             bw = b->renderMode == RenderMode::WorldSpace;
        if (aw != bw) return aw;
        return a->sortingOrder < b->sortingOrder;
    });
    return out;
}

void Canvas::ForceUpdateCanvases(const World& world) {
    for (auto* c : RootCanvases(world)) c->UpdateLayout();
}

void Canvas::ForceUpdateCanvases() {
    if (World* w = World::Current()) ForceUpdateCanvases(*w);
}

}  // namespace engine

namespace engine {

void RegisterCanvas(rt::TypeRegistry& reg) {
    reg.Register<RenderMode>("Engine.RenderMode", "Engine")
        .Values({{"ScreenSpaceOverlay", 0}, {"WorldSpace", 2}});
    reg.Register<ScaleMode>("Engine.UI.CanvasScaler+ScaleMode", "Engine.UI")
        .Values({{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
    RegisterComponent<Canvas>("Engine.Canvas", "Engine")
        .Base<Behaviour>()
        .Field("renderMode", &Canvas::renderMode)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("uiScaleMode", &Canvas::uiScaleMode)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
}

}  // namespace engine
