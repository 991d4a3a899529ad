#pragma once
// The toolkit's effect kinds. Each acts on what the subject carries (its
// animator, stat provider, damageable, effect targets); a subject without
// that part is left alone with a warning.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Effects/EffectBase.h"

namespace Gearkit::Actors {

class EffectAnimator : public EffectBase {
public:
    enum class TriggerAction : int32_t { Set = 0, Reset = 1 };

    // Each parameter only when its name is set. An unknown trigger action
    // with a trigger name throws out-of-range before anything is set.
    void ExecuteEffect(Actor* subject) override;

    TriggerAction triggerAction = TriggerAction::Set;
    std::string triggerName;
    std::string booleanName;
    bool boolState = false;
    std::string floatName;
    float floatValue = 0.0f;
    std::string intName;
    int32_t intValue = 0;
};

class EffectDash : public EffectBase {
public:
    void ExecuteEffect(Actor* subject) override;

    float duration = 0.0f;
    float strength = 0.0f;
};

class EffectExperience : public EffectBase {
public:
    void ExecuteEffect(Actor* subject) override;

    int32_t amount = 0;
};

// Damage (or, negative, healing): a fixed amount, or when that is 0 a share
// of the maximum health rounded half to even.
class EffectHealth : public EffectBase {
public:
    void ExecuteEffect(Actor* subject) override;

    int32_t damageAmount = 0;
    float percent = 0.0f;
};

// Adds to and multiplies the provider's own addition and multiplier entries
// (stats the provider has no entry for are not changed); the reset takes the
// same amounts back out.
class EffectModifyStats : public EffectBase {
public:
    void ExecuteEffect(Actor* subject) override;
    void ResetEffect(Actor* subject) override;

    const std::vector<ActorStatProvider::StatAddition>& Additions() const { return additions; }
    const std::vector<ActorStatProvider::StatMultiplier>& Multipliers() const {
        return multipliers;
    }

    std::vector<ActorStatProvider::StatAddition> additions;
    std::vector<ActorStatProvider::StatMultiplier> multipliers;
};

// Copies of templates at named effect targets, with no parent and no owner.
class EffectSpawn : public EffectBase {
public:
    struct EffectSpawnData {
        std::string SpawnerName;
        engine::Template* Template = nullptr;
    };

    void ExecuteEffect(Actor* subject) override;

    std::vector<EffectSpawnData> spawns;
};

// Switches the subject's effect targets of the given names on or off.
class EffectToggleActive : public EffectBase {
public:
    void ExecuteEffect(Actor* subject) override;
    void ResetEffect(Actor* subject) override;

    bool state = false;
    bool resetState = false;
    std::vector<std::string> names;
};

}  // namespace Gearkit::Actors
