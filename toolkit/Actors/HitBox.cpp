/*
 * Turns contacts into damage. Trigger and collision callbacks both lead to ColliderEnteredTrigger,
 * where OtherEntered checks the other party and deals the first hit, and position event and
 * knockback follow. A routine begun in Start repeats hits on the listed victims while periodicHits
 * is on. Both paths go through DealDamage, so they share one hit count and stop together once it
 * is used up. Alongside this, the box listens to its owner's stat provider and re-evaluates power
 * and knockback when the stats change.
 */
#include "toolkit/Actors/HitBox.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics3d/Collider.h"
#include "engine/physics3d/Collision.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/ActorStatProvider.h"

namespace Gearkit::Actors {

void HitBox::Awake() {
    Actor* owner = Owner();
    // A set previousOwner means OnOwnerChanged has already subscribed; following again would
    // overwrite the handle of the first listener, which could then not be removed.
    if (!owner || previousOwner) return;
    FollowStatsOf(owner);
    previousOwner = owner;
    EvaluateWhenStatsKnown(owner);
}

void HitBox::Start() {
    periodicDamageRoutine = StartRoutine(PeriodicHits());
}

void HitBox::OnDestroy() {
    // PeriodicHits never returns by itself, so it is ended here.
    StopAllRoutines();
    StopFollowingStats();
}

void HitBox::OnTriggerEnter(engine::Collider& other) {
    ColliderEnteredTrigger(other);
}
void HitBox::OnTriggerExit(engine::Collider& other) {
    ColliderExited(other);
}
void HitBox::OnCollisionEnter(engine::Collision& collision) {
    if (engine::Collider* other = collision.Collider()) ColliderEnteredTrigger(*other);
}
void HitBox::OnCollisionExit(engine::Collision& collision) {
    if (engine::Collider* other = collision.Collider()) ColliderExited(*other);
}

void HitBox::OnOwnerChanged(Actor* newOwner) {
    // Setting the same owner again runs this hook too, and must not renew the subscription.
    if (newOwner == previousOwner.Get()) return;
    // Must precede FollowStatsOf, which overwrites the provider and the handle needed for removal.
    StopFollowingStats();
    Actor* owner = Owner();
    FollowStatsOf(owner);
    previousOwner = owner;
    EvaluateWhenStatsKnown(owner);
}

void HitBox::EvaluateWhenStatsKnown(Actor* owner) {
    // Stat names are known once the owner's current stats exist; until then
    // its first stats update evaluates.
    ActorStatProvider* p = owner ? owner->StatProvider() : nullptr;
    // Without a provider no update will ever come, so evaluation happens at once.
    if (!p || !p->ActorCurrentStats().empty()) EvaluateAll();
}

void HitBox::FollowStatsOf(Actor* owner) {
    // An owner without stats (or none at all) leaves nothing to follow.
    ActorStatProvider* provider = owner ? owner->StatProvider() : nullptr;
    if (!provider) return;
    followedProvider_ = provider;
    // The listener holds a Ref instead of a bare this, so a call after the box is gone does
    // nothing.
    engine::Ref<HitBox> self(this);
    statsListener_ = provider->ActorStatsUpdated.AddListener([self] {
        if (HitBox* h = self.Get()) h->EvaluateAll();
    });
}

void HitBox::StopFollowingStats() {
    // The provider may have been destroyed first; then only the local state is cleared.
    if (ActorStatProvider* provider = followedProvider_.Get())
        provider->ActorStatsUpdated.RemoveListener(statsListener_);
    followedProvider_.Reset();
    statsListener_ = {};
}

void HitBox::EvaluateAll() {
    Actor* owner = Owner();
    power.Evaluate(owner);
    knockback.Evaluate(owner);
}

bool HitBox::IsValidTarget(const Damageable* damageable) const {
    Actor* owner = Owner();
    if (!damageable || !owner) return false;
    if (damageable->Owner() == owner) return false;
    if (!damageable->IsAlive()) return false;
    // Sides are compared by pointer: two parties without a faction count as the same side, while
    // one with and one without are opponents.
    return damageable->Faction() != owner->Faction();
}

bool HitBox::IsValidDamageable(engine::Object& other, Damageable*& damageable) {
    damageable = other.GetComponent<Damageable>();
    return IsValidTarget(damageable);
}

bool HitBox::OtherEntered(engine::Object& other, engine::Ref<Damageable>& target) {
    // Contacts can still arrive while the object waits to be destroyed.
    if (HitsUsedUp()) return false;
    Damageable* damageable = nullptr;
    bool valid = IsValidDamageable(other, damageable);
    // Also records a rejected damageable, or null when the object has none.
    detectedDamageable = damageable;
    if (!valid) return false;
    target = engine::Ref<Damageable>(damageable);
    // Counted before the event and the damage, so that an exit they cause finds its entry.
    if (periodicHits && &other != &GetObject()) AddInside(*damageable);
    onDamageableEnter.Invoke(target);
    // A listener may have destroyed the target, so the Ref is tested again.
    if (target) DealDamage(*target);
    return true;
}

void HitBox::OtherExited(engine::Object& other) {
    if (auto* damageable = other.GetComponent<Damageable>()) RemoveInside(*damageable);
}

void HitBox::ColliderEnteredTrigger(engine::Collider& other) {
    engine::Ref<Damageable> target;
    if (!OtherEntered(other.GetObject(), target)) return;
    // The point on the other collider nearest to this box's position; it also sets the direction
    // of the push.
    glm::vec3 hitPoint = other.ClosestPoint(GetTransform().Position());
    onHitPosition.Invoke(hitPoint);
    if (knockback.Value > 0.0f) {
        Damageable* d = target.Get();
        if (Actor* victim = d ? d->Owner() : nullptr) ApplyKnockBack(hitPoint, victim);
    }
}

void HitBox::ColliderExited(engine::Collider& other) {
    OtherExited(other.GetObject());
}

// A victim with two colliders counts 1, then 2, but is listed once. The first exit brings it back
// to 1, the second to 0, and only then does RemoveInside drop it.
void HitBox::AddInside(Damageable& damageable) {
    engine::Ref<Damageable> ref(&damageable);
    for (auto& [entry, count] : colliderCounts_)
        if (entry == ref) {
            ++count;
            return;
        }
    colliderCounts_.emplace_back(ref, 1);
    insideDamageables.push_back(ref);
}

void HitBox::RemoveInside(Damageable& damageable) {
    engine::Ref<Damageable> ref(&damageable);
    auto count = std::find_if(colliderCounts_.begin(), colliderCounts_.end(),
                              [&](const auto& e) { return e.first == ref; });
    // Exits also come from parties that were never counted, such as invalid targets.
    if (count == colliderCounts_.end()) return;
    if (--count->second > 0) return;
    colliderCounts_.erase(count);
    auto it = std::find(insideDamageables.begin(), insideDamageables.end(),
                        engine::Ref<Damageable>(&damageable));
    if (it != insideDamageables.end()) insideDamageables.erase(it);
}

void HitBox::DealDamage(Damageable& damageable) {
    if (HitsUsedUp()) return;
    damageable.TakeDamage(this, power.Value, false);
    // Counts the hit even if TakeDamage ignored it, for example on an invincible victim.
    CheckMaxHits();
}

void HitBox::CheckMaxHits() {
    // Zero or a negative maximum means unlimited hits, and hits is not counted then.
    if (maxHits <= 0) return;
    ++hits;
    if (hits >= maxHits) {
        SetEnabled(false);
        engine::Destroy(GetObject(), 0.02f);
    }
}

void HitBox::ApplyKnockBack(glm::vec3 hitPoint, Actor* target) {
    if (!target) return;
    glm::vec3 d = hitPoint - GetTransform().Position();
    float length = glm::length(d);
    // When the hit point coincides with the box's position there is no direction; dividing would
    // give NaN, so the push becomes zero.
    d = length > 1e-5f ? d / length : glm::vec3(0.0f);
    float strength = knockback.Value;
    // Height is dropped after normalizing, so a steep contact pushes less: an offset of (3, 4, 0)
    // has length 5, and strength 10 gives a dash of 6 along x.
    target->Dash(glm::vec3(d.x * strength, 0.0f, d.z * strength), knockbackDuration, false);
}

engine::Routine HitBox::PeriodicHits() {
    for (;;) {
        if (periodicHits) {
            // Hits can change the list (a death that deactivates, a leave).
            std::vector<engine::Ref<Damageable>> pass = insideDamageables;
            for (const auto& entry : pass) {
                if (HitsUsedUp()) break;
                Damageable* d = entry.Get();
                // Dead or inactive victims are skipped but stay listed, so they are hit again once
                // revived or reactivated.
                if (d && d->IsAlive() && d->GetObject().ActiveSelf()) DealDamage(*d);
            }
            // Destroyed victims leave both lists in the same pass, which keeps the lists in step.
            std::erase_if(insideDamageables, [](const auto& r) { return !r; });
            std::erase_if(colliderCounts_, [](const auto& e) { return !e.first; });
        }
        // Waits outside the if, so the loop also yields while periodicHits is off and notices when
        // it is switched on.
        co_await engine::WaitSeconds{periodicHitsInterval};
    }
}

}  // namespace Gearkit::Actors
