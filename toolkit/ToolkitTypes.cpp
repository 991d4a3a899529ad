/*
 * Describes the toolkit's actor, stat, damage and variable types to the type registry, each under
 * a full name. RegisterToolkitTypes is the entry point: it takes the single registry instance
 * through the actor and variable steps, then sets up the actor's animation parameters and hands
 * over to the combat types. In the actor step, toolkit bases are registered before the kinds that
 * name them. Each name string is written by hand beside its member pointer; the compiler checks
 * the pointer, not the string, so a rename in C++ leaves the registered name as it was.
 */
#include "toolkit/ToolkitTypes.h"

#include "engine/animation/Animator.h"
#include "engine/core/Registration.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics3d/CharacterController.h"
#include "engine/physics3d/Rigidbody.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/ActorAttribute.h"
#include "toolkit/Actors/ActorData.h"
#include "toolkit/Actors/ActorFaction.h"
#include "toolkit/Actors/ActorResource.h"
#include "toolkit/Actors/ActorResourceContainer.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/ValueCurve.h"
#include "toolkit/CombatTypes.h"
#include "toolkit/Types/Void.h"
#include "toolkit/Variables/VariableEventListener.h"
#include "toolkit/Variables/VariableRegistration.h"
#include "toolkit/Variables/Variables.h"

namespace Gearkit {
namespace {

using namespace Actors;
using namespace Variables;

// Module given to the types registered directly in this file; the variable helpers below are
// called without it.
constexpr const char* kModule = "Gearkit";

// One body serves the int and the float scale: S must have these four members, but their types may
// differ from one S to the other, since each is taken by member pointer.
template <class S>
void RegisterStatScale(rt::TypeRegistry& reg, std::string name) {
    reg.Register<S>(std::move(name), kModule)
        .Flags(rt::TypeFlags::Struct)
        .Field("BaseValue", &S::BaseValue)
        .Field("Expression", &S::Expression)
        .Field("Value", &S::Value)
        .Field("Multiplier", &S::Multiplier);
}

// Plain types go through reg, components through engine::RegisterComponent, which is not handed
// reg: a different registry passed in would redirect only the former.
void RegisterActors(rt::TypeRegistry& reg) {
    // Marked as an interface, and placed ahead of OwnableBehaviour, which names it in Interface.
    reg.Register<IOwnable>("Gearkit.Actors.IOwnable", kModule).AsInterface();
    // _owner is listed here once. The components below that give OwnableBehaviour as their base do
    // not list it again.
    engine::RegisterComponent<OwnableBehaviour>("Gearkit.Actors.OwnableBehaviour", kModule)
        .Base<engine::Behaviour>()
        .Interface<IOwnable>()
        .Field("_owner", &OwnableBehaviour::_owner);
    engine::RegisterComponent<OwnableDistributor>("Gearkit.Actors.OwnableDistributor", kModule)
        .Base<OwnableBehaviour>()
        .Field("distributeOnStart", &OwnableDistributor::distributeOnStart)
        .Field("ownables", &OwnableDistributor::ownables)
        .Method("DistributeOwnership", &OwnableDistributor::DistributeOwnership)
        .Method("FindAllOwnables", &OwnableDistributor::FindAllOwnables);

    reg.Register<ActorFaction>("Gearkit.Actors.ActorFaction", kModule)
        .Base<engine::DataAsset>()
        .Field("factionName", &ActorFaction::factionName);
    reg.Register<ActorAttribute>("Gearkit.Actors.ActorAttribute", kModule)
        .Base<engine::DataAsset>()
        .Field("definedName", &ActorAttribute::definedName)
        .Field("variableName", &ActorAttribute::variableName)
        .Field("suggestVariableName", &ActorAttribute::suggestVariableName);
    // Keep each string with its own pointer: if scaleX and scaleY are of one type, swapping their
    // pointers would still compile and exchange the two values.
    reg.Register<ValueCurve>("Gearkit.Actors.ValueCurve", kModule)
        .Base<engine::DataAsset>()
        .Field("scaleX", &ValueCurve::scaleX)
        .Field("scaleY", &ValueCurve::scaleY)
        .Field("curve", &ValueCurve::curve)
        .Field("eval", &ValueCurve::eval)
        .Field("roundToInt", &ValueCurve::roundToInt)
        .Field("result", &ValueCurve::result);
    reg.Register<ActorResource>("Gearkit.Actors.ActorResource", kModule)
        .Base<engine::DataAsset>()
        .Field("resourceName", &ActorResource::resourceName);

    // The plus sign joins an outer type and its nested type, the way .NET reflection names them,
    // where C++ writes ActorData::ActorStat. The other nested types below are named the same way.
    reg.Register<ActorData::ActorStat>("Gearkit.Actors.ActorData+ActorStat", kModule)
        .Field("ActorAttribute", &ActorData::ActorStat::ActorAttribute)
        .Field("Value", &ActorData::ActorStat::Value);
    // Registered after its nested ActorStat, the order that nested types and their outer types
    // follow all through this function.
    reg.Register<ActorData>("Gearkit.Actors.ActorData", kModule)
        .Base<engine::DataAsset>()
        .Field("rotationSmoothTime", &ActorData::rotationSmoothTime)
        .Field("movementAccel", &ActorData::movementAccel)
        .Field("jumpHeight", &ActorData::jumpHeight)
        .Field("gravity", &ActorData::gravity)
        .Field("jumpTimeout", &ActorData::jumpTimeout)
        .Field("fallTimeout", &ActorData::fallTimeout)
        .Field("terminalVelocity", &ActorData::terminalVelocity)
        .Field("actorBaseStats", &ActorData::actorBaseStats);

    // Two separate instantiations, so a field added in RegisterStatScale has to exist in both
    // structs.
    RegisterStatScale<IntStatScale>(reg, "Gearkit.Actors.IntStatScale");
    RegisterStatScale<FloatStatScale>(reg, "Gearkit.Actors.FloatStatScale");

    // The numbers are typed out rather than taken from the enumerators. If ActorInitMode is
    // reordered or extended, this table must change too; at present 2 is named WhenEnabled.
    reg.Register<Actor::ActorInitMode>("Gearkit.Actors.Actor+ActorInitMode", kModule)
        .Values({{"AtCreation", 0}, {"AtFirstFrame", 1}, {"WhenEnabled", 2}});
    reg.Register<Actor::ActorEvents>("Gearkit.Actors.Actor+ActorEvents", kModule)
        .Field("onActorCreated", &Actor::ActorEvents::onActorCreated)
        .Field("onActorDisabled", &Actor::ActorEvents::onActorDisabled)
        .Field("onActorDestroyed", &Actor::ActorEvents::onActorDestroyed);
    // Actor derives from engine::Behaviour directly, so unlike the ownable components it gets no
    // _owner; it is the type that Owner() yields for them.
    engine::RegisterComponent<Actor>("Gearkit.Actors.Actor", kModule)
        .Base<engine::Behaviour>()
        .Field("initMode", &Actor::initMode)
        .Field("statProvider", &Actor::statProvider)
        .Field("damageable", &Actor::damageable)
        .Field("animator", &Actor::animator)
        .Field("characterController", &Actor::characterController)
        .Field("rigidBody", &Actor::rigidBody)
        .Field("navMeshAgent", &Actor::navMeshAgent)
        .Field("actorData", &Actor::actorData)
        .Field("faction", &Actor::faction)
        .Field("maxMovementSpeed", &Actor::maxMovementSpeed)
        .Field("whatIsCollision", &Actor::whatIsCollision)
        .Field("actorEventCallbacks", &Actor::actorEventCallbacks)
        .Method("OnActorStatsUpdate", &Actor::OnActorStatsUpdate)
        .Method("DestroyActor", &Actor::DestroyActor)
        .Method("UpdateEffectTargets", &Actor::UpdateEffectTargets);

    // This record and the two after it share the field name Stat, but each is a separate type with
    // its own second field: Curve, Mult or Additional.
    reg.Register<ActorStatProvider::StatsLevelCurve>(
           "Gearkit.Actors.ActorStatProvider+StatsLevelCurve", kModule)
        .Field("Stat", &ActorStatProvider::StatsLevelCurve::Stat)
        .Field("Curve", &ActorStatProvider::StatsLevelCurve::Curve);
    reg.Register<ActorStatProvider::StatMultiplier>(
           "Gearkit.Actors.ActorStatProvider+StatMultiplier", kModule)
        .Field("Stat", &ActorStatProvider::StatMultiplier::Stat)
        .Field("Mult", &ActorStatProvider::StatMultiplier::Mult);
    reg.Register<ActorStatProvider::StatAddition>("Gearkit.Actors.ActorStatProvider+StatAddition",
                                                  kModule)
        .Field("Stat", &ActorStatProvider::StatAddition::Stat)
        .Field("Additional", &ActorStatProvider::StatAddition::Additional);
    // ActorStatsUpdated is registered with Field, not Method: it is a data member of the provider,
    // unlike the similarly named UpdateActorCurrentStats.
    engine::RegisterComponent<ActorStatProvider>("Gearkit.Actors.ActorStatProvider", kModule)
        .Base<OwnableBehaviour>()
        .Field("initialLevel", &ActorStatProvider::initialLevel)
        .Field("level", &ActorStatProvider::level)
        .Field("levelVariable", &ActorStatProvider::levelVariable)
        .Field("experience", &ActorStatProvider::experience)
        .Field("expLevelCurve", &ActorStatProvider::expLevelCurve)
        .Field("expNextLevel", &ActorStatProvider::expNextLevel)
        .Field("expVariable", &ActorStatProvider::expVariable)
        .Field("expPctVariable", &ActorStatProvider::expPctVariable)
        .Field("actorCurrentStats", &ActorStatProvider::actorCurrentStats)
        .Field("actorStatsLevelCurves", &ActorStatProvider::actorStatsLevelCurves)
        .Field("statMultipliers", &ActorStatProvider::statMultipliers)
        .Field("statAdditions", &ActorStatProvider::statAdditions)
        .Field("ActorStatsUpdated", &ActorStatProvider::ActorStatsUpdated)
        .Method("UpdateActorCurrentStats", &ActorStatProvider::UpdateActorCurrentStats)
        .Method("UpdateExperience", &ActorStatProvider::UpdateExperience);

    engine::RegisterComponent<ActorResourceContainer>("Gearkit.Actors.ActorResourceContainer",
                                                      kModule)
        .Base<OwnableBehaviour>()
        .Field("resource", &ActorResourceContainer::resource)
        .Field("maxAmount", &ActorResourceContainer::maxAmount)
        .Field("resourceAmountVariable", &ActorResourceContainer::resourceAmountVariable)
        .Field("resourcePctVariable", &ActorResourceContainer::resourcePctVariable)
        .Field("amount", &ActorResourceContainer::amount)
        .Method("Restore", &ActorResourceContainer::Restore);

    // onHit is the event the enemy state machine subscribes to; its listeners receive a reference
    // to the HitBox.
    reg.Register<Damageable::DamageableEvents>("Gearkit.Actors.Damageable+DamageableEvents",
                                               kModule)
        .Field("onDamage", &Damageable::DamageableEvents::onDamage)
        .Field("onHit", &Damageable::DamageableEvents::onHit)
        .Field("onDeath", &Damageable::DamageableEvents::onDeath)
        .Field("onRevive", &Damageable::DamageableEvents::onRevive);
    // faction here is Damageable's own member, apart from the field of that name on Actor.
    // EnemyActorFSM::DetectTarget compares what Faction() returns on each to decide who is a
    // target.
    engine::RegisterComponent<Damageable>("Gearkit.Actors.Damageable", kModule)
        .Base<OwnableBehaviour>()
        .Field("faction", &Damageable::faction)
        .Field("sameActorFaction", &Damageable::sameActorFaction)
        .Field("animator", &Damageable::animator)
        .Field("deathBoolParam", &Damageable::deathBoolParam)
        .Field("hitTriggerParam", &Damageable::hitTriggerParam)
        .Field("maxHealth", &Damageable::maxHealth)
        .Field("healthReduction", &Damageable::healthReduction)
        .Field("healthRegeneration", &Damageable::healthRegeneration)
        .Field("health", &Damageable::health)
        .Field("invincible", &Damageable::invincible)
        .Field("healthVariable", &Damageable::healthVariable)
        .Field("healthPercentVariable", &Damageable::healthPercentVariable)
        .Field("damageableEvents", &Damageable::damageableEvents)
        .Method("OnActorStatsUpdate", &Damageable::OnActorStatsUpdate)
        .Method("RestoreHealth", &Damageable::RestoreHealth)
        .Method("Kill", &Damageable::Kill)
        .Method("DeathDisable", &Damageable::DeathDisable)
        .Method("UpdateSOVariables", &Damageable::UpdateSOVariables);

    engine::RegisterComponent<HitBox>("Gearkit.Actors.HitBox", kModule)
        .Base<OwnableBehaviour>()
        .Field("power", &HitBox::power)
        .Field("knockback", &HitBox::knockback)
        .Field("knockbackDuration", &HitBox::knockbackDuration)
        .Field("maxHits", &HitBox::maxHits)
        .Field("periodicHits", &HitBox::periodicHits)
        .Field("periodicHitsInterval", &HitBox::periodicHitsInterval)
        .Field("onDamageableEnter", &HitBox::onDamageableEnter)
        .Field("onHitPosition", &HitBox::onHitPosition)
        .Method("EvaluateAll", &HitBox::EvaluateAll)
        .Method("CheckMaxHits", &HitBox::CheckMaxHits);
}

// RegisterVariableKind and RegisterVariableListenerKind take just the full name here and return
// the builder, so a kind with more to list than the shared part chains it on.
void RegisterVariables(rt::TypeRegistry& reg) {
    // Registered with no fields or base, ahead of VoidVariable below.
    reg.Register<Types::Void>("Gearkit.Types.Void", kModule);
    RegisterVariableKind<IntVariable>("Gearkit.Variables.IntVariable");
    RegisterVariableKind<FloatVariable>("Gearkit.Variables.FloatVariable");
    RegisterVariableKind<StringVariable>("Gearkit.Variables.StringVariable");
    RegisterVariableKind<ActorVariable>("Gearkit.Variables.ActorVariable");
    RegisterVariableKind<VoidVariable>("Gearkit.Variables.VoidVariable")
        .Field("emptyVoid", &VoidVariable::emptyVoid);

    // Lists five fields beyond what the helper registers; the other two listeners below add none.
    RegisterVariableListenerKind<IntVariableListener>("Gearkit.Variables.IntVariableListener")
        .Field("allValues", &IntVariableListener::allValues)
        .Field("valueToListen", &IntVariableListener::valueToListen)
        .Field("OnValueEqual", &IntVariableListener::OnValueEqual)
        .Field("OnValueGreaterThan", &IntVariableListener::OnValueGreaterThan)
        .Field("OnValueLessThan", &IntVariableListener::OnValueLessThan);
    // Listeners are registered for int, actor and void; float and string variables get none in
    // this function.
    RegisterVariableListenerKind<ActorVariableListener>("Gearkit.Variables.ActorVariableListener");
    RegisterVariableListenerKind<VoidVariableListener>("Gearkit.Variables.VoidVariableListener");
}

}  // namespace

// The two steps it runs first are local to this file, so this function is the only way to reach
// them from elsewhere.
void RegisterToolkitTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    RegisterActors(reg);
    RegisterVariables(reg);
    // A static call, so no Actor needs to exist yet; it runs after Actor is registered and before
    // the combat types.
    Actor::SetupAnimParams();
    RegisterCombatTypes();
}

}  // namespace Gearkit
