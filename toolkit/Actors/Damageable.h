#pragma once
// The health of anything that can be hurt: a clamped health under a
// stat-scaled maximum, invincibility, alive and dead with events,
// regeneration per frame, and mirror variables for the interface.

#include <cstdint>
#include <string>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Ref.h"
#include "toolkit/Actors/ActorFaction.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/StatScale.h"

namespace engine {
class Animator;
}

namespace Gearkit::Variables {
class IntVariable;
class FloatVariable;
}  // namespace Gearkit::Variables

namespace Gearkit::Actors {

class HitBox;

class Damageable : public OwnableBehaviour {
public:
    struct DamageableEvents {
        engine::PersistentEvent<int32_t> onDamage;
        engine::PersistentEvent<engine::Ref<HitBox>> onHit;
        engine::PersistentEvent<> onDeath;
        engine::PersistentEvent<> onRevive;

        engine::PersistentEvent<int32_t>& OnDamage() { return onDamage; }
        engine::PersistentEvent<engine::Ref<HitBox>>& OnHit() { return onHit; }
        engine::PersistentEvent<>& OnDeath() { return onDeath; }
        engine::PersistentEvent<>& OnRevive() { return onRevive; }
    };

    void Start() override;
    void Update() override;

    // Evaluates the scaled values against the owner, then mirrors health.
    virtual void OnActorStatsUpdate();
    virtual void UpdateSOVariables();
    // Ignored while dead or invincible. A negative amount heals.
    virtual void TakeDamage(OwnableBehaviour* source, int32_t amount, bool damageAnim);

    int32_t Health() const { return health; }
    // Clamps to [0, maximum]; reaching 0 kills, anything above 0 revives.
    void SetHealth(int32_t value);
    int32_t MaxHealth() const { return maxHealth.Value; }
    void RestoreHealth();
    void Kill();
    // Deactivates the object; meant to be bound to the death event.
    void DeathDisable();

    ActorFaction* Faction() const { return faction; }
    void SetFaction(ActorFaction* f) { faction = f; }
    bool Invincible() const { return invincible; }
    void SetInvincible(bool v) { invincible = v; }
    bool IsAlive() const { return isAlive_; }
    void SetIsAlive(bool v) { isAlive_ = v; }
    Actor* LastAttacker() const { return lastAttacker_.Get(); }
    void SetLastAttacker(Actor* a) { lastAttacker_ = a; }
    DamageableEvents& Events() { return damageableEvents; }

    ActorFaction* faction = nullptr;
    bool sameActorFaction = false;
    engine::Ref<engine::Animator> animator;
    std::string deathBoolParam = "Dead";
    std::string hitTriggerParam = "Hit";
    IntStatScale maxHealth;
    FloatStatScale healthReduction;
    FloatStatScale healthRegeneration;
    int32_t health = 0;
    bool invincible = false;
    Variables::IntVariable* healthVariable = nullptr;
    Variables::FloatVariable* healthPercentVariable = nullptr;
    DamageableEvents damageableEvents;

    float healthRegenFloat = 0.0f;
    bool hasAnimator = false;
    int32_t animID_Death = 0;
    int32_t animID_Damage = 0;

private:
    engine::Animator* LinkedAnimator() const;

    engine::Ref<Actor> lastAttacker_;
    bool isAlive_ = false;
};

}  // namespace Gearkit::Actors
