/*
 * Registers the ability asset and the structs it is built from with the type registry, binding
 * each member to a string name.
 */
#include "toolkit/Abilities/AbilityBase.h"

#include "toolkit/Abilities/AnimationEventSO.h"
#include "toolkit/Actors/ActorResource.h"
#include "toolkit/Effects/Effects.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

// The strings are independent of the C++ names. Renaming a member leaves its string as it was, and
// changing a string changes the name under which the registry knows the field.
void RegisterAbilityBase(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<ResourceCost>("Gearkit.Actors.ResourceCost", kModule)
        .Field("Resource", &ResourceCost::Resource)
        .Field("Amount", &ResourceCost::Amount);
    // The plus sign in the name marks a type nested in AbilityBase.
    reg.Register<AbilityBase::EventEffect>("Gearkit.Actors.AbilityBase+EventEffect", kModule)
        .Field("EventName", &AbilityBase::EventEffect::EventName)
        .Field("Event", &AbilityBase::EventEffect::Event)
        .Field("Effect", &AbilityBase::EventEffect::Effect);
    // A wrapper around a list of entries; the ability's own eventEffects field holds the vector
    // directly.
    reg.Register<AbilityBase::EventEffectList>("Gearkit.Actors.AbilityBase+EventEffectList",
                                               kModule)
        .Field("EventEffects", &AbilityBase::EventEffectList::EventEffects);
    reg.Register<AbilityBase>("Gearkit.Actors.AbilityBase", kModule)
        .Base<engine::DataAsset>()
        .Field("abilityName", &AbilityBase::abilityName)
        .Field("cooldown", &AbilityBase::cooldown)
        .Field("initialAnimatorEffect", &AbilityBase::initialAnimatorEffect)
        .Field("subjectCanMove", &AbilityBase::subjectCanMove)
        .Field("resourceCosts", &AbilityBase::resourceCosts)
        .Field("eventEffects", &AbilityBase::eventEffects);
}

}  // namespace Gearkit
