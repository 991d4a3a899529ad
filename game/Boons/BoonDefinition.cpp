/*
 * Implements the trait tree queries, the checks made when boon assets load, and the registration
 * of both asset kinds with their fields and enum values. Traits are linked downwards by _subtypes
 * and upwards by superType; BoonTrait::OnLoaded derives the upward link from the downward one, so
 * IsASubtypeOf depends on it wherever data gives only the lists. Both searches tolerate cycles in
 * the data.
 */
#include "game/Boons/BoonDefinition.h"

#include <unordered_set>

#include "engine/core/Debug.h"
#include "engine/render/Sprite.h"
#include "game/RegisterTypes.h"
#include "toolkit/Effects/EffectBase.h"

namespace BoonSystem {

// Direct children only; empty slots and repeated entries drop out.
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
    // Walked by index because push_back may reallocate open. The inner loop runs over the trait's
    // own list, which that growth does not touch.
    for (size_t i = 0; i < open.size(); ++i) {
        for (const BoonTrait* sub : open[i]->_subtypes) {
            if (!sub) continue;
            // Only entries below the start are compared, so a trait is not its own supertype
            // unless a cycle leads back to it.
            if (sub == trait) return true;
            if (seen.insert(sub).second) open.push_back(sub);
        }
    }
    return false;
}

bool BoonTrait::IsASubtypeOf(const BoonTrait* trait) const {
    std::unordered_set<const BoonTrait*> seen{this};
    // Climbs one parent at a time and stops at the root or at the first trait seen before, which
    // ends a cycle.
    for (const BoonTrait* up = superType; up && seen.insert(up).second; up = up->superType)
        if (up == trait) return true;
    engine::Debug::Log(Name() + " is not a " + (trait ? trait->Name() : std::string("null")));
    return false;
}

void BoonTrait::OnLoaded() {
    // A trait listed under several parents ends up with the one loaded last. A trait that lists
    // itself is skipped, so it does not become its own parent.
    for (BoonTrait* sub : _subtypes)
        if (sub && sub != this) sub->superType = this;
}

}  // namespace BoonSystem

void ActorBoonDefinition::OnLoaded() {
    // At least one level is needed even for a limit of 0, because the holder's first AddBoon does
    // not test the limit. With a limit of 3 and two templates, 2 < 3 is logged, but the asset
    // stays usable for stacks 1 and 2.
    size_t need = _stackLimit < 1 ? 1 : size_t(_stackLimit);
    size_t have = boonType == BoonType::Active ? templateBehaviours.size() : actorEffects.size();
    if (have < need)
        engine::Debug::LogError("[ActorBoonDefinition] " + Name() + " has " + std::to_string(have) +
                                " levels for a stack limit of " + std::to_string(_stackLimit));
}

void RegisterBoonDefinition(rt::TypeRegistry& reg) {
    using namespace BoonSystem;
    constexpr const char* kModule = "Game";
    reg.Register<BoonTrait>("BoonSystem.BoonTrait", kModule)
        .Base<engine::DataAsset>()
        .Field("superType", &BoonTrait::superType)
        .Field("_subtypes", &BoonTrait::_subtypes);
    // These numbers repeat those of the enum in the header; the two must change together.
    reg.Register<BoonDefinition::BoonRarity>("BoonSystem.BoonDefinition+BoonRarity", kModule)
        .Values({{"Common", 1}, {"Uncommon", 2}, {"Rare", 3}, {"Epic", 4}});
    reg.Register<BoonDefinition>("BoonSystem.BoonDefinition", kModule)
        .Base<engine::DataAsset>()
        .Field("_icon", &BoonDefinition::_icon)
        .Field("_displayName", &BoonDefinition::_displayName)
        .Field("_description", &BoonDefinition::_description)
        .Field("_prerequisite", &BoonDefinition::_prerequisite)
        .Field("_stackLimit", &BoonDefinition::_stackLimit)
        .Field("_rarity", &BoonDefinition::_rarity)
        .Field("_requiredTraits", &BoonDefinition::_requiredTraits);
    reg.Register<ActorBoonDefinition::BoonType>("ActorBoonDefinition+BoonType", kModule)
        .Values({{"Active", 0}, {"Passive", 1}});
    reg.Register<ActorBoonDefinition::ActorEffectsLevel>("ActorBoonDefinition+ActorEffectsLevel",
                                                         kModule)
        .Field("Effects", &ActorBoonDefinition::ActorEffectsLevel::Effects);
    reg.Register<ActorBoonDefinition>("ActorBoonDefinition", kModule)
        .Base<BoonDefinition>()
        .Field("boonType", &ActorBoonDefinition::boonType)
        .Field("templateBehaviours", &ActorBoonDefinition::templateBehaviours)
        .Field("actorEffects", &ActorBoonDefinition::actorEffects)
        .Field("ID", &ActorBoonDefinition::id);
}
