/*
 * Implements the concrete effects, which hold only settings and change state on the subject they
 * are given. Each execution first returns on a null subject, then fetches the part it works on,
 * and those needing an animator, stat provider or damageable warn and return when it is missing.
 * Stat changes and target toggling can be reset; the other kinds inherit the empty reset, so what
 * they did stays. Nothing records whether an effect ran, so callers must pair each reset with an
 * execution.
 */
#include "toolkit/Effects/Effects.h"

#include <algorithm>

#include "engine/animation/Animator.h"
#include "engine/assets/Instantiate.h"
#include "engine/core/Debug.h"
#include "engine/core/Math.h"
#include "runtime/core/Exceptions.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit::Actors {
namespace {

// Passes the subject's object along with the text, so that the warning is tied to the object
// concerned.
void LogMissing(const char* kind, const char* part, const Actor& subject) {
    engine::Debug::LogWarning(std::string("[") + kind + "] " + subject.GetObject().Name() +
                                  " has no " + part + "; the effect is skipped",
                              &subject.GetObject());
}

}  // namespace

void EffectAnimator::ExecuteEffect(Actor* subject) {
    if (!subject) return;
    // Tested before the animator is looked up, so a bad action throws even for a subject without
    // one. With an empty trigger name the action is not used and any value passes.
    if (!triggerName.empty() && triggerAction != TriggerAction::Set &&
        triggerAction != TriggerAction::Reset)
        throw rt::ArgumentOutOfRangeException();
    // An effect with no names set has nothing to do and returns here, before a missing animator
    // could cause a warning.
    if (triggerName.empty() && booleanName.empty() && floatName.empty() && intName.empty()) return;
    engine::Animator* animator = subject->Animator();
    if (!animator) {
        LogMissing("EffectAnimator", "animator", *subject);
        return;
    }
    if (!triggerName.empty()) {
        if (triggerAction == TriggerAction::Set)
            animator->SetTrigger(triggerName);
        else
            animator->ResetTrigger(triggerName);
    }
    if (!booleanName.empty()) animator->SetBool(booleanName, boolState);
    if (!floatName.empty()) animator->SetFloat(floatName, floatValue);
    if (!intName.empty()) animator->SetInteger(intName, intValue);
}

void EffectDash::ExecuteEffect(Actor* subject) {
    if (subject) subject->Dash(duration, strength);
}

void EffectExperience::ExecuteEffect(Actor* subject) {
    if (!subject) return;
    ActorStatProvider* provider = subject->StatProvider();
    if (!provider) {
        LogMissing("EffectExperience", "stat provider", *subject);
        return;
    }
    // The total is changed directly on the provider, so UpdateExperience has to come after the
    // addition to work from the new value.
    provider->experience += amount;
    provider->UpdateExperience();
}

void EffectHealth::ExecuteEffect(Actor* subject) {
    if (!subject) return;
    Damageable* damageable = subject->Damageable();
    if (!damageable) {
        LogMissing("EffectHealth", "damageable", *subject);
        return;
    }
    // The fixed amount wins whenever it is not 0. Otherwise percent is a fraction, not a number
    // out of 100: 0.25 of a maximum health of 90 is 22.5, which rounds to 22, and -0.25 gives -22,
    // a healing.
    int32_t amount = damageAmount;
    if (amount == 0) amount = engine::Mathf::RoundToInt(percent * float(damageable->MaxHealth()));
    damageable->TakeDamage(nullptr, amount, false);
}

namespace {
// The provider's entry for a stat, or null when it has none.
template <class Entries, class Stat>
auto* FindStatEntry(Entries& entries, const Stat& stat) {
    // Returns the first match as a pointer into the provider's own container, so writing through
    // it changes the provider. The pointer must not be kept across anything that adds or removes
    // entries.
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.Stat == stat; });
    return it == entries.end() ? nullptr : &*it;
}
}  // namespace

// Changes accumulate: executing twice applies everything twice and takes two resets to undo. With
// an addition of 3 and a multiplier of 1.5, entries of 5 and 1 become 8 and 1.5, and after a
// second execution 11 and 2.25.
void EffectModifyStats::ExecuteEffect(Actor* subject) {
    if (!subject) return;
    ActorStatProvider* provider = subject->StatProvider();
    if (!provider) {
        LogMissing("EffectModifyStats", "stat provider", *subject);
        return;
    }
    for (const auto& add : additions) {
        if (auto* e = FindStatEntry(provider->StatAdditions(), add.Stat))
            e->Additional += add.Additional;
    }
    for (const auto& mul : multipliers) {
        if (auto* e = FindStatEntry(provider->StatMultipliers(), mul.Stat)) e->Mult *= mul.Mult;
    }
    // Called once after both loops, so the current stats are worked out from the complete set of
    // changes and not from a half-applied one.
    provider->UpdateActorCurrentStats();
}

// Undone on the provider the execution changed, so that the two always meet.
void EffectModifyStats::ResetEffect(Actor* subject) {
    if (!subject) return;
    ActorStatProvider* provider = subject->StatProvider();
    if (!provider) {
        LogMissing("EffectModifyStats", "stat provider", *subject);
        return;
    }
    // Subtracts the asset's present values, not remembered ones, so the lists must not be edited
    // between execution and reset. Entries of 8 and 1.5 go back to 5 and 1 for an addition of 3
    // and a multiplier of 1.5.
    for (const auto& add : additions) {
        if (auto* e = FindStatEntry(provider->StatAdditions(), add.Stat))
            e->Additional -= add.Additional;
    }
    for (const auto& mul : multipliers) {
        auto* entry = FindStatEntry(provider->StatMultipliers(), mul.Stat);
        if (!entry) continue;
        // A zero factor cannot be taken back; dividing by it would leave the
        // stat not-a-number.
        if (mul.Mult == 0.0f) {
            engine::Debug::LogWarning("[EffectModifyStats] " + Name() +
                                      ": a multiplier of 0 cannot be undone");
            // Skips just this multiplier; the remaining ones are still divided out and the stats
            // updated below.
            continue;
        }
        entry->Mult /= mul.Mult;
    }
    provider->UpdateActorCurrentStats();
}

void EffectSpawn::ExecuteEffect(Actor* subject) {
    if (!subject) return;
    for (const auto& entry : spawns) {
        engine::Transform* point = subject->FindEffectTargetWithName(entry.SpawnerName);
        // An entry without a matching target or without a template is passed over silently, and
        // the entries after it still spawn.
        if (!point || !entry.Template) continue;
        engine::Instantiate(*entry.Template, point->Position(), point->Rotation());
    }
}

namespace {
// Walks the subject's targets rather than the names, so every target sharing a listed name is
// switched, and a name that matches no target has no effect.
void SetTargetsActive(const Actor& subject, const std::vector<std::string>& names, bool active) {
    for (engine::Transform* t : subject.EffectTargets())
        if (std::find(names.begin(), names.end(), t->GetObject().Name()) != names.end())
            t->GetObject().SetActive(active);
}
}  // namespace

void EffectToggleActive::ExecuteEffect(Actor* subject) {
    if (subject) SetTargetsActive(*subject, names, state);
}

// Applies a configured state instead of restoring the previous one: a target that was already off
// before the execution is turned on if resetState is true.
void EffectToggleActive::ResetEffect(Actor* subject) {
    if (subject) SetTargetsActive(*subject, names, resetState);
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterEffects(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    // The nested enum goes in before the class whose field has that type. Its names and numbers
    // are written out by hand here and must be kept in step with the enum's declaration.
    reg.Register<EffectAnimator::TriggerAction>("Gearkit.Actors.EffectAnimator+TriggerAction",
                                                kModule)
        .Values({{"Set", 0}, {"Reset", 1}});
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
    // The element type is registered ahead of EffectSpawn, whose spawns field is a vector of it.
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
}

}  // namespace Gearkit
