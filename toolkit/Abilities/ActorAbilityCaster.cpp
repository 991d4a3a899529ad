/*
 * Runs the life of a cast as a small state machine around casting_, castingAbility_ and cooldown_.
 * CastAbility checks and spends, then raises casting_; from there the animation listener feeds
 * OnAbilityEvent, which runs effects until "End" arrives. EndAbilityCast is the shared way out,
 * reached from "End", from InterruptAbility or from outside, and it may set the cooldown that
 * Update counts down.
 */
#include "toolkit/Abilities/ActorAbilityCaster.h"

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "toolkit/Abilities/AbilityBase.h"
#include "toolkit/Abilities/ActorAnimationEventListener.h"
#include "toolkit/Abilities/AnimationEventSO.h"
#include "toolkit/Actors/ActorResourceContainer.h"
#include "toolkit/Effects/Effects.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Variables/Variables.h"

namespace Gearkit::Actors {

void ActorAbilityCaster::Start() {
    // castingAbility_ can be set while nothing is being cast, as here; casting_ is what tells
    // whether a cast is under way.
    castingAbility_ = defaultAbility;
}

void ActorAbilityCaster::OnEnable() {
    ActorAnimationEventListener* listener = eventListener.Get();
    if (!listener) return;
    // The callback holds a Ref instead of a bare pointer, so an event that comes after this
    // component is gone finds nothing and does nothing.
    engine::Ref<ActorAbilityCaster> self(this);
    eventSubscription_ = listener->OnEvent.AddListener([self](AnimationEventSO* e) {
        if (ActorAbilityCaster* c = self.Get()) c->OnAbilityEvent(e);
    });
    // Remembers which listener was used, since the public eventListener field may point elsewhere
    // by the time OnDisable runs.
    subscribedListener_ = listener;
}

void ActorAbilityCaster::OnDisable() {
    if (ActorAnimationEventListener* listener = subscribedListener_.Get())
        listener->OnEvent.RemoveListener(eventSubscription_);
    subscribedListener_.Reset();
    eventSubscription_ = {};
}

void ActorAbilityCaster::Update() {
    // The last step may end slightly below zero: 0.010 left minus a 0.016 frame gives -0.006.
    // CastAbility tests for more than zero, so that already allows a cast, and the next frame sets
    // exactly 0.
    if (cooldown_ > 0.0f)
        cooldown_ -= engine::Time::DeltaTime();
    else
        cooldown_ = 0.0f;
    if (cooldownVariable) cooldownVariable->SetValue(cooldown_);
}

void ActorAbilityCaster::CastAbility(AbilityBase* ability) {
    if (cooldown_ > 0.0f || casting_) return;
    if (!ability) ability = defaultAbility;
    if (!ability) {
        engine::Debug::LogWarning("[ActorAbilityCaster] no ability to cast and no default ability",
                                  &GetObject());
        return;
    }
    castingAbility_ = ability;
    // All costs are checked before the first is spent, so a refusal here costs nothing.
    if (!HasResourcesForAbility(ability)) {
        engine::Debug::Log(
            "[ActorAbilityCaster] tried to cast an Ability without the required resources",
            &GetObject());
        return;
    }
    for (const ResourceCost& cost : ability->ResourceCosts()) {
        ActorResourceContainer* holder = nullptr;
        for (const auto& ref : resourceContainers) {
            ActorResourceContainer* c = ref.Get();
            if (c && c->Resource() == cost.Resource) {
                holder = c;
                break;
            }
        }
        // The check above found a container for every cost, so a miss here means the containers
        // changed in between.
        if (!holder) {
            engine::Debug::LogError(
                "[ActorAbilityCaster] Something went wrong here, there is supposed to be a valid "
                "container...",
                &GetObject());
            return;
        }
        holder->SetAmount(holder->amount - cost.Amount);
    }
    // A missing start effect is logged but does not stop the cast, which then lasts until "End" or
    // an interruption.
    if (EffectAnimator* start = ability->InitialAnimatorEffect())
        start->ExecuteEffect(Owner());
    else
        engine::Debug::LogError("[ActorAbilityCaster] the ability " + ability->Name() +
                                    " has no initial animator effect",
                                &GetObject());
    casting_ = true;
    actorCombatEvents.onActorCastAbility.Invoke(ability);
}

void ActorAbilityCaster::OnAbilityEvent(AnimationEventSO* animationEvent) {
    AbilityBase* ability = castingAbility_;
    if (!ability || !animationEvent) return;
    // "End" is recognised by its name, the other events by asset identity. The first entry with
    // the same asset wins, and later entries for it are not run.
    if (animationEvent->EventName() != "End") {
        for (const auto& entry : ability->EventEffects()) {
            if (entry.Event != animationEvent) continue;
            if (entry.Effect) entry.Effect->ExecuteEffect(Owner());
            break;
        }
        return;
    }
    if (casting_) EndAbilityCast(true);
}

void ActorAbilityCaster::EndAbilityCast(bool startCooldown) {
    AbilityBase* ability = castingAbility_;
    // Makes a second call, or an "End" after an interruption, do nothing.
    if (!casting_ || !ability) return;
    // Cleared before the listeners run, so one that calls back into this method returns at the
    // guard above. castingAbility_ is still readable during the event.
    casting_ = false;
    if (startCooldown) cooldown_ = ability->Cooldown();
    actorCombatEvents.onActorEndCast.Invoke(ability);
    castingAbility_ = nullptr;
}

void ActorAbilityCaster::InterruptAbility(bool startCooldown) {
    if (casting_ && castingAbility_) {
        AbilityBase* ability = castingAbility_;
        // Resets the effects of all entries, whether or not their event had already come.
        for (const auto& entry : ability->EventEffects())
            if (entry.Effect) entry.Effect->ResetEffect(Owner());
        actorCombatEvents.onActorCastInterrupt.Invoke(ability);
    }
    // An interrupted cast therefore raises the interrupt event first and the end event after it.
    // Outside a cast this call does nothing.
    EndAbilityCast(startCooldown);
}

// One container must cover a cost alone: two holding 3 each do not pay for 5. An ability without
// costs passes, a null one does not.
bool ActorAbilityCaster::HasResourcesForAbility(const AbilityBase* ability) const {
    if (!ability) return false;
    for (const ResourceCost& cost : ability->ResourceCosts()) {
        bool covered = false;
        for (const auto& ref : resourceContainers) {
            const ActorResourceContainer* c = ref.Get();
            if (c && c->Resource() == cost.Resource && c->Amount() >= cost.Amount) {
                covered = true;
                break;
            }
        }
        if (!covered) return false;
    }
    return true;
}

}  // namespace Gearkit::Actors

namespace Gearkit {

// Registers the designer fields and the four cast methods by name; the running state, such as
// cooldown_ and casting_, is not registered.
void RegisterActorAbilityCaster(rt::TypeRegistry& reg) {
    using namespace Actors;
    using namespace Variables;
    constexpr const char* kModule = "Gearkit";
    reg.Register<ActorAbilityCaster::CombatEvents>("Gearkit.Actors.ActorAbilityCaster+CombatEvents",
                                                   kModule)
        .Field("onActorCastAbility", &ActorAbilityCaster::CombatEvents::onActorCastAbility)
        .Field("onActorEndCast", &ActorAbilityCaster::CombatEvents::onActorEndCast)
        .Field("onActorCastInterrupt", &ActorAbilityCaster::CombatEvents::onActorCastInterrupt);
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

}  // namespace Gearkit
