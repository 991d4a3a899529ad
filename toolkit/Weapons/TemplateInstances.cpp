/*
 * Keeps one live copy of each template per world, for code that needs an object instead of an
 * asset. The first request instantiates the template under a shared inactive holder; later ones
 * return the same object, or a new one if it was destroyed. A current world is required, otherwise
 * the request throws.
 */
#include "toolkit/Weapons/TemplateInstances.h"

#include <map>
#include <stdexcept>

#include "engine/assets/Instantiate.h"
#include "engine/core/World.h"

namespace Gearkit::Actors {
namespace {

// A world's copies: they go with it.
struct TemplateCopies {
    engine::Ref<engine::Object> holder;
    // Keyed by the template's address, not by its name.
    std::map<const engine::Template*, engine::Ref<engine::Object>> instances;
};

engine::Object& HolderOf(engine::World& world, TemplateCopies& copies) {
    if (engine::Object* o = copies.holder.Get()) return *o;
    engine::Object& holder = world.CreateObject("Templates");
    // Switched off before a copy is put under it, so the copies are not active in the world.
    holder.SetActive(false);
    // Without this, loading another scene could take the holder and its copies away.
    world.DontDestroyOnLoad(holder);
    copies.holder = holder;
    return holder;
}

}  // namespace

engine::Object& TemplateInstance(const engine::Template& t) {
    engine::World* world = engine::World::Current();
    if (!world) throw std::logic_error("TemplateInstance: no world");
    auto& copies = world->Context<TemplateCopies>();
    // References into a std::map survive later insertions, so the slot stays valid even if
    // instantiating adds other templates.
    auto& slot = copies.instances[&t];
    if (engine::Object* o = slot.Get()) return *o;
    engine::Object& copy = engine::Instantiate(t, &HolderOf(*world, copies).GetTransform());
    // Copies made from it then read "<name>(Clone)", as copies of the asset do.
    const std::string suffix = "(Clone)";
    // "Rocket(Clone)" has 13 characters; without the 7 of the suffix, "Rocket" remains. Other
    // names stay as they are.
    std::string name = copy.Name();
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        copy.SetName(name.substr(0, name.size() - suffix.size()));
    slot = copy;
    return copy;
}

}  // namespace Gearkit::Actors
