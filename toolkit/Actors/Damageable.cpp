/*
 * Keeps an integer health within its bounds and turns its changes into death and revival. Damage,
 * regeneration, restoring and killing all end in SetHealth, which clamps the value, mirrors it and
 * flips the alive flag together with its event. Start has to run first, because it evaluates the
 * maximum that SetHealth clamps to and the parameter ids that the animator calls use. Later
 * changes of the owner's stats come in through OnActorStatsUpdate.
 */
#include "toolkit/Actors/Damageable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/animation/Animator.h"
#include "engine/core/Time.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Variables/Variables.h"

namespace Gearkit::Actors {
namespace {

// Callers add in double, which holds any 32-bit sum exactly, and clamp before the cast, since
// casting an out-of-range double to int is undefined.
int32_t ClampToInt(double v) {
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

void Damageable::Start() {
    animID_Death = engine::Animator::StringToHash(deathBoolParam);
    animID_Damage = engine::Animator::StringToHash(hitTriggerParam);
    hasAnimator = bool(animator);
    // Has to come before RestoreHealth, which fills health up to this value.
    maxHealth.Evaluate(Owner());
    // Not alive yet, so restoring announces a revival once.
    RestoreHealth();
    // With a maximum of 0, SetHealth takes neither branch and leaves the flag false, so it is set
    // here as well.
    isAlive_ = true;
}

void Damageable::Update() {
    // A paused game (no frame time) neither heals nor wastes away.
    if (engine::Time::DeltaTime() <= 0.0f) return;
    // Gathers fractions until a whole point is due: at 0.3 a frame the fourth frame reaches about
    // 1.2, heals 1 and carries 0.2 on.
    healthRegenFloat += healthRegeneration.Value;
    if (healthRegenFloat >= 1.0f || healthRegenFloat <= -1.0f) {
        // Floor also rounds negative sums down: -1.5 takes 2 points and leaves +0.5, so the total
        // stays right over time.
        float whole = std::floor(healthRegenFloat);
        SetHealth(ClampToInt(double(health) + double(whole)));
        healthRegenFloat -= whole;
    }
}

// Only the scaled values change here. Health keeps its number and meets a new maximum at the next
// SetHealth.
void Damageable::OnActorStatsUpdate() {
    Actor* owner = Owner();
    maxHealth.Evaluate(owner);
    healthReduction.Evaluate(owner);
    healthRegeneration.Evaluate(owner);
    UpdateSOVariables();
}

void Damageable::UpdateSOVariables() {
    if (healthVariable) healthVariable->SetValue(health);
    if (healthPercentVariable) {
        int32_t max = maxHealth.Value;
        // A maximum of 0 would make the percentage infinite or not a number.
        healthPercentVariable->SetValue(max != 0 ? float(health) * 100.0f / float(max) : 0.0f);
    }
}

void Damageable::SetHealth(int32_t value) {
    health = value < 0 ? 0 : std::min(value, maxHealth.Value);
    UpdateSOVariables();
    if (health > 0) {
        // The flag changes before the event, so listeners already see the new state and a nested
        // SetHealth does not announce it twice.
        if (!isAlive_) {
            isAlive_ = true;
            damageableEvents.onRevive.Invoke();
        }
    } else if (health == 0 && isAlive_) {
        isAlive_ = false;
        if (auto* anim = LinkedAnimator()) anim->SetBool(animID_Death, true);
        damageableEvents.onDeath.Invoke();
        // Death listeners may have changed health or the maximum, so the variables are written
        // once more.
        UpdateSOVariables();
    }
}

void Damageable::TakeDamage(OwnableBehaviour* source, int32_t amount, bool damageAnim) {
    if (!isAlive_ || invincible) return;
    // Stored before SetHealth so that death listeners can already ask for the attacker. Without a
    // source the previous attacker stays.
    if (source) lastAttacker_ = source->Owner();
    SetHealth(ClampToInt(double(health) - double(amount)));
    // A fatal blow raises onDeath, inside SetHealth, before onDamage. An amount of 0 raises no
    // onDamage but can still raise onHit below.
    if (amount != 0) damageableEvents.onDamage.Invoke(amount);
    if (auto* hitBox = dynamic_cast<HitBox*>(source)) {
        damageableEvents.onHit.Invoke(hitBox);
        if (damageAnim)
            if (auto* anim = LinkedAnimator()) anim->SetTrigger(animID_Damage);
    }
}

void Damageable::RestoreHealth() {
    SetHealth(maxHealth.Value);
}

// Goes straight to SetHealth, so invincibility does not prevent it.
void Damageable::Kill() {
    SetHealth(0);
}

void Damageable::DeathDisable() {
    GetObject().SetActive(false);
}

// The flag is taken in Start, where the parameter ids are hashed too, so no animator is driven
// with ids that are still 0.
engine::Animator* Damageable::LinkedAnimator() const {
    return hasAnimator ? animator.Get() : nullptr;
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterDamageable(rt::TypeRegistry& reg) {
    using namespace Actors;
    using namespace Variables;
    constexpr const char* kModule = "Gearkit";
    reg.Register<Damageable::DamageableEvents>("Gearkit.Actors.Damageable+DamageableEvents",
                                               kModule)
        .Field("onDamage", &Damageable::DamageableEvents::onDamage)
        .Field("onHit", &Damageable::DamageableEvents::onHit)
        .Field("onDeath", &Damageable::DamageableEvents::onDeath)
        .Field("onRevive", &Damageable::DamageableEvents::onRevive);
    // "OnActorStatsUpdate" must keep this spelling, as the stat provider tells the object tree by
    // that name.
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
}

}  // namespace Gearkit
