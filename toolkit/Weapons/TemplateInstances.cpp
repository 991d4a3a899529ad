#include "toolkit/Weapons/TemplateInstances.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "engine/assets/Instantiate.h"
#include "engine/core/World.h"

namespace Gearkit::Actors {
namespace {

struct Cache {
    std::map<const engine::World*, engine::Ref<engine::Object>> holders;
    std::map<std::pair<const engine::World*, const engine::Template*>, engine::Ref<engine::Object>>
        instances;
};
Cache& TheCache() {
    static Cache cache;
    return cache;
}

// Entries of worlds that are gone read empty; drop them.
void Prune(Cache& cache) {
    std::erase_if(cache.holders, [](const auto& e) { return !e.second; });
    std::erase_if(cache.instances, [](const auto& e) { return !e.second; });
}

engine::Object& HolderOf(engine::World& world) {
    auto& slot = TheCache().holders[&world];
    // A handle from a world that is gone (or another one at the same
    // address) reads empty or names an object of another world.
    if (engine::Object* o = slot.Get(); o && &o->GetWorld() == &world) return *o;
    engine::Object& holder = world.CreateObject("Templates");
    holder.SetActive(false);
    world.DontDestroyOnLoad(holder);
    slot = holder;
    return holder;
}

}  // namespace

engine::Object& TemplateInstance(const engine::Template& t) {
    engine::World* world = engine::World::Current();
    if (!world) throw std::logic_error("TemplateInstance: no world");
    Cache& cache = TheCache();
    if (auto it = cache.instances.find({world, &t}); it != cache.instances.end())
        if (engine::Object* o = it->second.Get(); o && &o->GetWorld() == world) return *o;
    Prune(cache);
    auto& slot = cache.instances[{world, &t}];
    engine::Object& copy = engine::Instantiate(t, &HolderOf(*world).GetTransform());
    // Copies made from it then read "<name>(Clone)", as copies of the asset do.
    const std::string suffix = "(Clone)";
    std::string name = copy.Name();
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        copy.SetName(name.substr(0, name.size() - suffix.size()));
    slot = copy;
    return copy;
}

}  // namespace Gearkit::Actors
