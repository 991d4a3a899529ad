/*
 * Fills the shared type registry by running the toolkit's registration functions one after
 * another. A new type's call belongs after those of its base and of the types it builds on.
 */
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

void RegisterToolkitTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    RegisterOwnable(reg);
    RegisterActorFaction(reg);
    RegisterActorAttribute(reg);
    RegisterValueCurve(reg);
    RegisterActorResource(reg);
    RegisterActorData(reg);
    RegisterActorStatProvider(reg);
    RegisterStatScale(reg);
    RegisterActor(reg);
    RegisterActorResourceContainer(reg);
    RegisterDamageable(reg);
    RegisterHitBox(reg);
    RegisterVoid(reg);
    RegisterVariables(reg);
    RegisterVariableEventListener(reg);
    // Must stay ahead of the two calls below, whose effect types name EffectBase as their base.
    RegisterEffectBase(reg);
    RegisterEffects(reg);
    RegisterEffectShootProjectile(reg);
    RegisterActorBuff(reg);
    RegisterAnimationEvents(reg);
    RegisterAbilityBase(reg);
    RegisterActorAbilityCaster(reg);
    RegisterProjectile(reg);
    RegisterProjectileLauncher(reg);
    RegisterActorWeapon(reg);
    RegisterWeapons(reg);
    RegisterScanners(reg);
    RegisterAgents(reg);
    RegisterStateMachine(reg);
}

}  // namespace Gearkit
