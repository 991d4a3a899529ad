/*
 * Registers the weapon asset with its name, model template, equip effects and ability sequence, so
 * that weapons can be described as data.
 */
#include "toolkit/Weapons/ActorWeapon.h"
#include "toolkit/Abilities/AbilityBase.h"
#include "toolkit/Effects/EffectBase.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

void RegisterActorWeapon(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    // The weapon's header only forward-declares the effect and ability classes; the includes above
    // complete them.
    reg.Register<ActorWeapon>("Gearkit.Actors.ActorWeapon", kModule)
        .Base<engine::DataAsset>()
        .Field("weaponName", &ActorWeapon::weaponName)
        .Field("templateModel", &ActorWeapon::templateModel)
        .Field("equipEffects", &ActorWeapon::equipEffects)
        .Field("abilitySequence", &ActorWeapon::abilitySequence);
}

}  // namespace Gearkit
