#pragma once
// The toolkit's type registration: each class registers itself beside its own
// code, and RegisterToolkitTypes calls them in one fixed order (a base before
// what builds on it).

#include "engine/core/RegisterTypes.h"
#include "runtime/core/TypeRegistry.h"

namespace Gearkit {

// Every toolkit type under its dotted name ("Gearkit.Actors.Actor",
// "Gearkit.Variables.IntVariable", ...), module "Gearkit", and the actor's
// animator parameter identifiers. Call after the engine's registrations
// (core, assets, animation, navigation, 3D physics).
void RegisterToolkitTypes();

void RegisterOwnable(rt::TypeRegistry& reg);
void RegisterActorFaction(rt::TypeRegistry& reg);
void RegisterActorAttribute(rt::TypeRegistry& reg);
void RegisterValueCurve(rt::TypeRegistry& reg);
void RegisterActorResource(rt::TypeRegistry& reg);
void RegisterActorData(rt::TypeRegistry& reg);
void RegisterActorStatProvider(rt::TypeRegistry& reg);
void RegisterStatScale(rt::TypeRegistry& reg);
void RegisterActor(rt::TypeRegistry& reg);
void RegisterActorResourceContainer(rt::TypeRegistry& reg);
void RegisterDamageable(rt::TypeRegistry& reg);
void RegisterHitBox(rt::TypeRegistry& reg);
void RegisterVoid(rt::TypeRegistry& reg);
void RegisterVariables(rt::TypeRegistry& reg);
void RegisterVariableEventListener(rt::TypeRegistry& reg);
void RegisterEffectBase(rt::TypeRegistry& reg);
void RegisterEffects(rt::TypeRegistry& reg);
void RegisterEffectShootProjectile(rt::TypeRegistry& reg);
void RegisterActorBuff(rt::TypeRegistry& reg);
void RegisterAnimationEvents(rt::TypeRegistry& reg);
void RegisterAbilityBase(rt::TypeRegistry& reg);
void RegisterActorAbilityCaster(rt::TypeRegistry& reg);
void RegisterProjectile(rt::TypeRegistry& reg);
void RegisterProjectileLauncher(rt::TypeRegistry& reg);
void RegisterActorWeapon(rt::TypeRegistry& reg);
void RegisterWeapons(rt::TypeRegistry& reg);
void RegisterScanners(rt::TypeRegistry& reg);
void RegisterAgents(rt::TypeRegistry& reg);
void RegisterStateMachine(rt::TypeRegistry& reg);

}  // namespace Gearkit
