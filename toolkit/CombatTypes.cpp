/*
 * Describes the combat side of the toolkit to the type registry, tying a full type name to a C++
 * type, its base and the members that can be reached by name. RegisterCombatTypes is the entry
 * point and runs one helper each for effects, abilities, weapons and scanners. Data assets and
 * plain records are registered on the registry passed in, while components go through
 * engine::RegisterComponent, which takes no registry. The name strings are written by hand and
 * apart from the members they stand for, so renaming a C++ member leaves its registered name
 * unchanged.
 */
#include "toolkit/CombatTypes.h"

#include "engine/assets/DataAsset.h"
#include "engine/core/Registration.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Abilities/AbilityBase.h"
#include "toolkit/Abilities/ActorAbilityCaster.h"
#include "toolkit/Abilities/ActorAnimationEventListener.h"
#include "toolkit/Abilities/AnimationEventSO.h"
#include "toolkit/Actors/ActorResource.h"
#include "toolkit/Actors/ActorResourceContainer.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Effects/ActorBuff.h"
#include "toolkit/Effects/EffectShootProjectile.h"
#include "toolkit/Effects/Effects.h"
#include "toolkit/Scanners/ScannerRegistration.h"
#include "toolkit/Scanners/Scanners.h"
#include "toolkit/Variables/Variables.h"
#include "toolkit/Weapons/ActorWeapon.h"
#include "toolkit/Weapons/Projectile.h"
#include "toolkit/Weapons/ProjectileLauncher.h"
#include "toolkit/Weapons/WeaponContainer.h"
#include "toolkit/Weapons/WeaponModel.h"

namespace Gearkit {
namespace {

using namespace Actors;

// Shared by the registrations written out in this source; the scanner helper is not given it.
constexpr const char* kModule = "Gearkit";

// EffectBase comes first and the effects after it name it as their base. Its _effectName is
// therefore listed once, there, and not again for each effect. A new effect needs its own entry
// with its own fields.
void RegisterEffects(rt::TypeRegistry& reg) {
    reg.Register<EffectBase>("Gearkit.Actors.EffectBase", kModule)
        .Base<engine::DataAsset>()
        .Field("_effectName", &EffectBase::_effectName);
    // A nested type is named with a plus sign between the outer and the inner name. The pairs are
    // typed in by hand, not read from the enum, so if TriggerAction gains or renumbers a value,
    // this list has to change with it.
    reg.Register<EffectAnimator::TriggerAction>("Gearkit.Actors.EffectAnimator+TriggerAction",
                                                kModule)
        .Values({{"Set", 0}, {"Reset", 1}});
    // One asset has room for four kinds of parameter, each a name with its value: a trigger with
    // its action, a boolean with its state, a float and an int.
    reg.Register<EffectAnimator>("Gearkit.Actors.EffectAnimator", kModule)
        .Base<EffectBase>()
        .Field("triggerAction", &EffectAnimator::triggerAction)
        .Field("triggerName", &EffectAnimator::triggerName)
        .Field("booleanName", &EffectAnimator::booleanName)
        .Field("boolState", &EffectAnimator::boolState)
        .Field("floatName", &EffectAnimator::floatName)
        .Field("floatValue", &EffectAnimator::floatValue)
        .Field("intName", &EffectAnimator::intName)
        .Field("intValue", &EffectAnimator::intValue);
    reg.Register<EffectDash>("Gearkit.Actors.EffectDash", kModule)
        .Base<EffectBase>()
        .Field("duration", &EffectDash::duration)
        .Field("strength", &EffectDash::strength);
    reg.Register<EffectExperience>("Gearkit.Actors.EffectExperience", kModule)
        .Base<EffectBase>()
        .Field("amount", &EffectExperience::amount);
    reg.Register<EffectHealth>("Gearkit.Actors.EffectHealth", kModule)
        .Base<EffectBase>()
        .Field("damageAmount", &EffectHealth::damageAmount)
        .Field("percent", &EffectHealth::percent);
    reg.Register<EffectModifyStats>("Gearkit.Actors.EffectModifyStats", kModule)
        .Base<EffectBase>()
        .Field("additions", &EffectModifyStats::additions)
        .Field("multipliers", &EffectModifyStats::multipliers);
    reg.Register<EffectShootProjectile>("Gearkit.Actors.EffectShootProjectile", kModule)
        .Base<EffectBase>()
        .Field("launcherTemplate", &EffectShootProjectile::launcherTemplate)
        .Field("launcherName", &EffectShootProjectile::launcherName)
        .Field("projectileTemplate", &EffectShootProjectile::projectileTemplate)
        .Field("speed", &EffectShootProjectile::speed)
        .Field("burst", &EffectShootProjectile::burst)
        .Field("burstInterval", &EffectShootProjectile::burstInterval);
    // A plain record: it has no base, and it is registered just before EffectSpawn, the effect it
    // is nested in.
    reg.Register<EffectSpawn::EffectSpawnData>("Gearkit.Actors.EffectSpawn+EffectSpawnData",
                                               kModule)
        .Field("SpawnerName", &EffectSpawn::EffectSpawnData::SpawnerName)
        .Field("Template", &EffectSpawn::EffectSpawnData::Template);
    reg.Register<EffectSpawn>("Gearkit.Actors.EffectSpawn", kModule)
        .Base<EffectBase>()
        .Field("spawns", &EffectSpawn::spawns);
    reg.Register<EffectToggleActive>("Gearkit.Actors.EffectToggleActive", kModule)
        .Base<EffectBase>()
        .Field("state", &EffectToggleActive::state)
        .Field("resetState", &EffectToggleActive::resetState)
        .Field("names", &EffectToggleActive::names);
    // A buff is a data asset of its own and not an effect, so its base is DataAsset and not
    // EffectBase. RegisterActorBuff lists the same name and the same two fields, so a change to
    // the fields of ActorBuff belongs in both places.
    reg.Register<ActorBuff>("Gearkit.Actors.ActorBuff", kModule)
        .Base<engine::DataAsset>()
        .Field("_buffName", &ActorBuff::_buffName)
        .Field("_effectsToApply", &ActorBuff::_effectsToApply);
}

// Goes from the small records to the types built around them: the cost and event records come
// before AbilityBase, and the caster's event group comes before the caster.
void RegisterAbilities(rt::TypeRegistry& reg) {
    reg.Register<AnimationEventSO>("Gearkit.Actors.AnimationEventSO", kModule)
        .Base<engine::DataAsset>()
        .Field("eventName", &AnimationEventSO::eventName);
    reg.Register<ResourceCost>("Gearkit.Actors.ResourceCost", kModule)
        .Field("Resource", &ResourceCost::Resource)
        .Field("Amount", &ResourceCost::Amount);
    reg.Register<AbilityBase::EventEffect>("Gearkit.Actors.AbilityBase+EventEffect", kModule)
        .Field("EventName", &AbilityBase::EventEffect::EventName)
        .Field("Event", &AbilityBase::EventEffect::Event)
        .Field("Effect", &AbilityBase::EventEffect::Effect);
    // A wrapper with a single field. It has a registered name of its own, separate from the
    // EventEffect record above.
    reg.Register<AbilityBase::EventEffectList>("Gearkit.Actors.AbilityBase+EventEffectList",
                                               kModule)
        .Field("EventEffects", &AbilityBase::EventEffectList::EventEffects);
    // Of these settings, whether the subject can move matters outside the ability too:
    // SimpleActorEngine asks SubjectCanMove() when a cast starts and sets its movement and
    // rotation flags from the answer.
    reg.Register<AbilityBase>("Gearkit.Actors.AbilityBase", kModule)
        .Base<engine::DataAsset>()
        .Field("abilityName", &AbilityBase::abilityName)
        .Field("cooldown", &AbilityBase::cooldown)
        .Field("initialAnimatorEffect", &AbilityBase::initialAnimatorEffect)
        .Field("subjectCanMove", &AbilityBase::subjectCanMove)
        .Field("resourceCosts", &AbilityBase::resourceCosts)
        .Field("eventEffects", &AbilityBase::eventEffects);

    // The first component here, registered through engine::RegisterComponent with Behaviour as its
    // base. OnEvent is a field and Event is a method; the two names are close but separate
    // entries.
    engine::RegisterComponent<ActorAnimationEventListener>(
        "Gearkit.Actors.ActorAnimationEventListener", kModule)
        .Base<engine::Behaviour>()
        .Field("OnEvent", &ActorAnimationEventListener::OnEvent)
        .Method("Event", &ActorAnimationEventListener::Event);

    // The caster holds this group in its actorCombatEvents field. SimpleActorEngine adds its
    // listeners to onActorCastAbility and onActorEndCast, so those two members are used from C++
    // code as well as by name.
    reg.Register<ActorAbilityCaster::CombatEvents>("Gearkit.Actors.ActorAbilityCaster+CombatEvents",
                                                   kModule)
        .Field("onActorCastAbility", &ActorAbilityCaster::CombatEvents::onActorCastAbility)
        .Field("onActorEndCast", &ActorAbilityCaster::CombatEvents::onActorEndCast)
        .Field("onActorCastInterrupt", &ActorAbilityCaster::CombatEvents::onActorCastInterrupt);
    // The base is OwnableBehaviour, so the members that come with ownership are not repeated here.
    // The four methods are registered next to the fields so that they can be found by name; a
    // method that is not listed can still be called from C++ but has no entry.
    engine::RegisterComponent<ActorAbilityCaster>("Gearkit.Actors.ActorAbilityCaster", kModule)
        .Base<OwnableBehaviour>()
        .Field("defaultAbility", &ActorAbilityCaster::defaultAbility)
        .Field("eventListener", &ActorAbilityCaster::eventListener)
        .Field("resourceContainers", &ActorAbilityCaster::resourceContainers)
        .Field("actorCombatEvents", &ActorAbilityCaster::actorCombatEvents)
        .Field("cooldownVariable", &ActorAbilityCaster::cooldownVariable)
        .Method("CastAbility", &ActorAbilityCaster::CastAbility)
        .Method("OnAbilityEvent", &ActorAbilityCaster::OnAbilityEvent)
        .Method("EndAbilityCast", &ActorAbilityCaster::EndAbilityCast)
        .Method("InterruptAbility", &ActorAbilityCaster::InterruptAbility);
}

// Mixes two kinds of type. Projectile, ProjectileLauncher, WeaponModel and WeaponContainer are
// components that sit on objects, while ActorWeapon is a data asset and so goes through reg.
void RegisterWeapons(rt::TypeRegistry& reg) {
    // The 2D body ("rb2d") is registered by the 2D projectiles, which know its type.
    engine::RegisterComponent<Projectile>("Gearkit.Actors.Projectile", kModule)
        .Base<OwnableBehaviour>()
        .Field("hitBox", &Projectile::hitBox)
        .Field("rb", &Projectile::rb)
        .Field("distributor", &Projectile::distributor)
        .Field("timeToLive", &Projectile::timeToLive)
        .Field("destroyAgainstLayers", &Projectile::destroyAgainstLayers)
        .Field("forwardAccel", &Projectile::forwardAccel)
        .Field("maxSpeed", &Projectile::maxSpeed)
        .Field("spawnOnDestroy", &Projectile::spawnOnDestroy)
        .Field("Destroyed", &Projectile::Destroyed);
    // Three separate events are registered for the launch, OnPreLaunch, OnLaunch and OnPostLaunch,
    // beside the one method LaunchProjectiles.
    engine::RegisterComponent<ProjectileLauncher>("Gearkit.Actors.ProjectileLauncher", kModule)
        .Base<OwnableBehaviour>()
        .Field("projectileTemplate", &ProjectileLauncher::projectileTemplate)
        .Field("launchPos", &ProjectileLauncher::launchPos)
        .Field("target", &ProjectileLauncher::target)
        .Field("burstAmount", &ProjectileLauncher::burstAmount)
        .Field("burstPeriod", &ProjectileLauncher::burstPeriod)
        .Field("launchImpulseFSS", &ProjectileLauncher::launchImpulseFSS)
        .Field("subLaunchers", &ProjectileLauncher::subLaunchers)
        .Field("OnPreLaunch", &ProjectileLauncher::OnPreLaunch)
        .Field("OnLaunch", &ProjectileLauncher::OnLaunch)
        .Field("OnPostLaunch", &ProjectileLauncher::OnPostLaunch)
        .Method("LaunchProjectiles", &ProjectileLauncher::LaunchProjectiles);

    // The weapon's data is kept apart from its presence in the world: this asset has the name, the
    // model template, the effects and the abilities, while WeaponModel and WeaponContainer below
    // are the components.
    reg.Register<ActorWeapon>("Gearkit.Actors.ActorWeapon", kModule)
        .Base<engine::DataAsset>()
        .Field("weaponName", &ActorWeapon::weaponName)
        .Field("templateModel", &ActorWeapon::templateModel)
        .Field("equipEffects", &ActorWeapon::equipEffects)
        .Field("abilitySequence", &ActorWeapon::abilitySequence);
    // Based on Behaviour and not OwnableBehaviour, unlike the other components in this function.
    engine::RegisterComponent<WeaponModel>("Gearkit.Actors.WeaponModel", kModule)
        .Base<engine::Behaviour>()
        .Field("_hitBox", &WeaponModel::_hitBox);
    engine::RegisterComponent<WeaponContainer>("Gearkit.Actors.WeaponContainer", kModule)
        .Base<OwnableBehaviour>()
        .Field("weaponData", &WeaponContainer::weaponData)
        .Field("abilityCaster", &WeaponContainer::abilityCaster)
        .Field("equipTransform", &WeaponContainer::equipTransform)
        .Method("UseWeapon", &WeaponContainer::UseWeapon)
        .Method("SetWeaponData", &WeaponContainer::SetWeaponData)
        .Method("UpdateWeaponModel", &WeaponContainer::UpdateWeaponModel);
}

// Takes no registry, since RegisterScannerKind is given only the type and its name. The call
// returns a builder that further fields can be chained to, which only DamageableScanner needs, for
// aliveOnly.
void RegisterScanners() {
    RegisterScannerKind<ActorScanner>("Gearkit.Actors.ActorScanner");
    RegisterScannerKind<DamageableScanner>("Gearkit.Actors.DamageableScanner")
        .Field("aliveOnly", &DamageableScanner::aliveOnly);
    RegisterScannerKind<TransformScanner>("Gearkit.Actors.TransformScanner");
}

}  // namespace

void RegisterCombatTypes() {
    // Bound by reference so that the helpers add to the shared instance itself and not to a copy.
    auto& reg = rt::TypeRegistry::Instance();
    // The effects go first, so EffectBase is registered before the abilities and weapons that work
    // with effects.
    RegisterEffects(reg);
    RegisterAbilities(reg);
    RegisterWeapons(reg);
    RegisterScanners();
}

}  // namespace Gearkit
