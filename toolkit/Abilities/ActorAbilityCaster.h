#pragma once
// Casts one ability at a time for its owner: refuses during the cooldown or
// a cast, spends the costs, plays the start effect, then follows the
// animation: each named event runs its effect, and "End" finishes the cast
// and starts the cooldown.

#include <vector>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"

namespace Gearkit::Variables {
class FloatVariable;
}

namespace Gearkit::Actors {

class AbilityBase;
class ActorAnimationEventListener;
class ActorResourceContainer;
class AnimationEventSO;

class ActorAbilityCaster : public OwnableBehaviour {
public:
    struct CombatEvents {
        engine::PersistentEvent<AbilityBase*> onActorCastAbility;
        engine::PersistentEvent<AbilityBase*> onActorEndCast;
        engine::PersistentEvent<AbilityBase*> onActorCastInterrupt;

        engine::PersistentEvent<AbilityBase*>& OnActorCastAbility() { return onActorCastAbility; }
        engine::PersistentEvent<AbilityBase*>& OnActorEndCast() { return onActorEndCast; }
        engine::PersistentEvent<AbilityBase*>& OActorCastInterrupt() {
            return onActorCastInterrupt;
        }
    };

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // None casts the default ability.
    void CastAbility(AbilityBase* ability);
    void OnAbilityEvent(AnimationEventSO* animationEvent);
    void EndAbilityCast(bool startCooldown);
    // Undoes the ability's event effects, then ends the cast.
    void InterruptAbility(bool startCooldown);
    bool HasResourcesForAbility(const AbilityBase* ability) const;

    CombatEvents& ActorCombatEvents() { return actorCombatEvents; }
    float Cooldown() const { return cooldown_; }
    void SetCooldown(float v) { cooldown_ = v; }
    bool IsAiming() const { return isAiming_; }
    void SetIsAiming(bool v) { isAiming_ = v; }
    bool Casting() const { return casting_; }
    void SetCasting(bool v) { casting_ = v; }
    AbilityBase* CastingAbility() const { return castingAbility_; }
    void SetCastingAbility(AbilityBase* a) { castingAbility_ = a; }

    AbilityBase* defaultAbility = nullptr;
    engine::Ref<ActorAnimationEventListener> eventListener;
    std::vector<engine::Ref<ActorResourceContainer>> resourceContainers;
    CombatEvents actorCombatEvents;
    Variables::FloatVariable* cooldownVariable = nullptr;

private:
    float cooldown_ = 0.0f;
    bool isAiming_ = false;
    bool casting_ = false;
    AbilityBase* castingAbility_ = nullptr;
    engine::Ref<ActorAnimationEventListener> subscribedListener_;
    rt::Subscription eventSubscription_;
};

}  // namespace Gearkit::Actors
