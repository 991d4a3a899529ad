#include "game/Boons/BoonDefinition.h"

#include <unordered_set>

#include "engine/core/Debug.h"

namespace BoonSystem {

std::set<BoonTrait*> BoonTrait::Subtypes() const {
    std::set<BoonTrait*> out;
    for (BoonTrait* t : _subtypes)
        if (t) out.insert(t);
    return out;
}

bool BoonTrait::IsASuperTypeOf(const BoonTrait* trait) const {
    if (!trait) return false;
    // Breadth over the subtree; a cycle in data must not recurse forever.
    std::vector<const BoonTrait*> open{this};
    std::unordered_set<const BoonTrait*> seen{this};
    for (size_t i = 0; i < open.size(); ++i) {
        for (const BoonTrait* sub : open[i]->_subtypes) {
            if (!sub) continue;
            if (sub == trait) return true;
            if (seen.insert(sub).second) open.push_back(sub);
        }
    }
    return false;
}

bool BoonTrait::IsASubtypeOf(const BoonTrait* trait) const {
    std::unordered_set<const BoonTrait*> seen{this};
    for (const BoonTrait* up = superType; up && seen.insert(up).second; up = up->superType)
        if (up == trait) return true;
    engine::Debug::Log(Name() + " is not a " + (trait ? trait->Name() : std::string("null")));
    return false;
}

void BoonTrait::OnLoaded() {
    for (BoonTrait* sub : _subtypes)
        if (sub && sub != this) sub->superType = this;
}

}  // namespace BoonSystem

void ActorBoonDefinition::OnLoaded() {
    size_t need = _stackLimit < 1 ? 1 : size_t(_stackLimit);
    size_t have = boonType == BoonType::Active ? templateBehaviours.size() : actorEffects.size();
    if (have < need)
        engine::Debug::LogError("[ActorBoonDefinition] " + Name() + " has " + std::to_string(have) +
                                " levels for a stack limit of " + std::to_string(_stackLimit));
}
