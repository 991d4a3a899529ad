/*
 * Keeps each world's drawables in a ComponentList that OnAttach fills and OnDetach empties, and
 * hands out filtered copies of it through ActiveIn.
 */
#include "engine/render/Drawable.h"

#include <algorithm>
#include "engine/core/World.h"
#include "engine/render/RegisterTypes.h"

namespace engine {

Drawable::Drawable() = default;
Drawable::~Drawable() = default;

void Drawable::OnAttach(World& world) {
    world.Context<ComponentList<Drawable>>().Add(this);
}

void Drawable::OnDetach(World& world) {
    world.Context<ComponentList<Drawable>>().Remove(this);
}

// The result follows list order and ignores sortingOrder, so a caller that needs layering must
// sort it. A world without a list gives an empty vector.
std::vector<Drawable*> Drawable::ActiveIn(const World& world) {
    std::vector<Drawable*> out;
    if (auto* list = world.FindContext<ComponentList<Drawable>>())
        for (auto* d : list->items)
            if (d->IsEffectivelyEnabled() && !d->IsDestroyed()) out.push_back(d);
    return out;
}

}  // namespace engine

namespace engine {

void RegisterDrawable(rt::TypeRegistry& reg) {
    RegisterComponent<Drawable>("Engine.Drawable", "Engine")
        .Base<Behaviour>()
        .Field("sortingOrder", &Drawable::sortingOrder);
}

}  // namespace engine
