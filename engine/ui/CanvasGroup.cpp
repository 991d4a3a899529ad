/*
 * Works out the opacity, interactability and hit-testing that CanvasGroups impose on an object.
 * The three queries share WalkGroups, which climbs from the object through its parents and hands
 * each enabled group to a visitor. With no groups, the answers are 1, true and true.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/Transform.h"
#include "engine/ui/RegisterTypes.h"

namespace engine {

namespace {
// Visits the enabled groups from the object up; the visitor returns false to stop.
template <class F>
void WalkGroups(const engine::Object& object, F&& visit) {
    for (const engine::Object* o = &object; o; o = o->ParentObject()) {
        bool stop = false;
        for (auto* g : o->GetComponents<CanvasGroup>()) {
            if (!g->IsActiveAndEnabled()) continue;
            if (!visit(*g)) return;
            // The stop takes effect after the loop, so other groups on this same object still
            // count and only the parents are cut off.
            if (g->ignoreParentGroups) stop = true;
        }
        if (stop) return;
    }
}
}  // namespace

float CanvasGroup::AlphaAt(const engine::Object& object) {
    float a = 1;
    WalkGroups(object, [&](const CanvasGroup& g) {
        // An alpha of 0.5 under a parent's 0.8 gives 0.4, or 0.5 if the inner group ignores its
        // parents.
        a *= g.alpha;
        return true;
    });
    return a;
}

bool CanvasGroup::InteractableAt(const engine::Object& object) {
    bool ok = true;
    WalkGroups(object, [&](const CanvasGroup& g) {
        if (!g.interactable) ok = false;
        // The first group that says no settles the answer, so the walk ends there.
        return ok;
    });
    return ok;
}

bool CanvasGroup::BlocksRaycastsAt(const engine::Object& object) {
    bool ok = true;
    WalkGroups(object, [&](const CanvasGroup& g) {
        if (!g.blocksRaycasts) ok = false;
        return ok;
    });
    return ok;
}

}  // namespace engine

namespace engine {

void RegisterCanvasGroup(rt::TypeRegistry& reg) {
    RegisterComponent<CanvasGroup>("Engine.CanvasGroup", "Engine")
        .Base<Behaviour>()
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    RegisterComponent<RectMask2D>("Engine.UI.RectMask2D", "Engine.UI").Base<Behaviour>();
}

}  // namespace engine
