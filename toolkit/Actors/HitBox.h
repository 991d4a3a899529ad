#pragma once
// Hurts on contact: checks that the other party is a living damageable of
// another owner and another side, deals the stat-scaled power, optionally
// pushes the victim back, counts its hits and can keep hitting whoever stays
// inside.

#include <cstdint>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/physics3d/ContactReceiver.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/StatScale.h"

namespace engine {
class Collider;
class Collision;
}  // namespace engine

namespace Gearkit::Actors {

class ActorStatProvider;

class HitBox : public OwnableBehaviour, public engine::ContactReceiver {
public:
    // An owner written by the data (no setter call) is followed from here,
    // as an editor evaluates when the owner is set in it.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnCollisionEnter(engine::Collision& collision) override;
    void OnCollisionExit(engine::Collision& collision) override;

    // Follows the new owner's stat updates and re-evaluates.
    void OnOwnerChanged(Actor* newOwner) override;

    virtual void ApplyKnockBack(glm::vec3 hitPoint, Actor* target);
    // Base: the other party's object has a damageable that IsValidTarget takes.
    virtual bool IsValidDamageable(engine::Object& other, Damageable*& damageable);
    // The validity rules on a damageable already found: this hit box has an
    // owner, the damageable lives, belongs to another owner and another side.
    bool IsValidTarget(const Damageable* damageable) const;

    // Counted entry and exit for victims that touch by several colliders:
    // listed once, and inside until its last collider has left.
    void AddInside(Damageable& damageable);
    void RemoveInside(Damageable& damageable);

    // The contact logic of every kind of collider, against the other party's
    // object: checks, counts it inside, tells and hurts it. True when it was
    // a valid target (then `target` names it); the caller reports where.
    bool OtherEntered(engine::Object& other, engine::Ref<Damageable>& target);
    void OtherExited(engine::Object& other);
    void ColliderEnteredTrigger(engine::Collider& other);
    void ColliderExited(engine::Collider& other);
    void EvaluateAll();
    // Deals the power to it and counts the hit.
    void DealDamage(Damageable& damageable);
    void CheckMaxHits();
    // True once maxHits hits have been dealt; such a hit box hits nothing more.
    bool HitsUsedUp() const { return maxHits > 0 && hits >= maxHits; }

    engine::PersistentEvent<engine::Ref<Damageable>>& OnDamageableEnter() {
        return onDamageableEnter;
    }

    IntStatScale power;
    FloatStatScale knockback;
    float knockbackDuration = 0.1f;
    int32_t maxHits = -1;
    bool periodicHits = false;
    float periodicHitsInterval = 0.0f;
    engine::PersistentEvent<engine::Ref<Damageable>> onDamageableEnter;
    engine::PersistentEvent<glm::vec3> onHitPosition;

    engine::Ref<Damageable> detectedDamageable;
    int32_t hits = 0;
    engine::Ref<Actor> previousOwner;
    std::vector<engine::Ref<Damageable>> insideDamageables;
    engine::RoutineHandle periodicDamageRoutine;

private:
    engine::Routine PeriodicHits();
    void FollowStatsOf(Actor* owner);
    void EvaluateWhenStatsKnown(Actor* owner);
    void StopFollowingStats();

    engine::Ref<ActorStatProvider> followedProvider_;
    std::vector<std::pair<engine::Ref<Damageable>, int32_t>> colliderCounts_;
    rt::Subscription statsListener_;
};

}  // namespace Gearkit::Actors
